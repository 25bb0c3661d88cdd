import { Button, NumberInput, TextArea, TextInput } from '@gantrex/theme/controls';
import type { DocumentContent, Milestone } from '../documents/documentConfig';

export const MAX_MILESTONES = 20;
export const INVOICE_TERMS_NOTE =
  "[days] = the invoice's payment terms. Company template: left empty, new invoices start with the 2 standard terms (payment due, 2% monthly interest).";

/** A list box's text: one item a line. */
export function listText(items: string[]): string {
  return items.join('\n');
}

/** Every line of the box is one item, as typed; an empty box is no items. */
export function listItems(text: string): string[] {
  return text === '' ? [] : text.split('\n');
}

type ListKey = 'included' | 'excluded' | 'terms';

const LISTS: { key: ListKey; label: string }[] = [
  { key: 'included', label: 'Included work' },
  { key: 'excluded', label: 'Not included' },
  { key: 'terms', label: 'Terms' },
];

export interface WordingEditorProps {
  content: DocumentContent;
  onChange: (content: DocumentContent) => void;
  /** Invoices and reports: terms and closing only. */
  invoiceMode: boolean;
  /** A change order prints no introduction or payment schedule, so it offers none. */
  changeOrder?: boolean;
}

/** The wording of a document: introduction, scope lists, terms, payment schedule and closing. */
export function WordingEditor({
  content,
  onChange,
  invoiceMode,
  changeOrder = false,
}: WordingEditorProps) {
  const edit = (patch: Partial<DocumentContent>) => onChange({ ...content, ...patch });
  const editMilestone = (index: number, patch: Partial<Milestone>) =>
    edit({
      milestones: content.milestones.map((milestone, at) =>
        at === index ? { ...milestone, ...patch } : milestone,
      ),
    });

  return (
    <div class="tpl-wording">
      {!invoiceMode && !changeOrder && (
        <TextArea
          label="Introduction (optional)"
          rows={3}
          maxLength={2000}
          value={content.intro}
          onInput={(event) => edit({ intro: event.currentTarget.value })}
        />
      )}
      {LISTS.filter((list) => !invoiceMode || list.key === 'terms').map((list) => (
        <TextArea
          key={list.key}
          label={`${list.label} (one item per line)`}
          rows={4}
          help={invoiceMode ? INVOICE_TERMS_NOTE : undefined}
          value={listText(content[list.key])}
          onInput={(event) => edit({ [list.key]: listItems(event.currentTarget.value) })}
        />
      ))}
      {!invoiceMode && !changeOrder && (
        <fieldset class="tpl-milestones">
          <legend>Proposed payment schedule (optional)</legend>
          {content.milestones.map((milestone, index) => (
            <div
              class="tpl-milestone"
              key={index}
              role="group"
              aria-label={`Payment line ${index + 1}`}
            >
              <TextInput
                label="Label"
                maxLength={100}
                value={milestone.label}
                onInput={(event) => editMilestone(index, { label: event.currentTarget.value })}
              />
              <NumberInput
                label="Percentage"
                min={0.01}
                max={100}
                step={0.01}
                value={milestone.percent}
                onInput={(event) => editMilestone(index, { percent: event.currentTarget.value })}
              />
              <TextInput
                label="Description"
                maxLength={500}
                value={milestone.description}
                onInput={(event) =>
                  editMilestone(index, { description: event.currentTarget.value })
                }
              />
              <Button
                size="small"
                onClick={() =>
                  edit({ milestones: content.milestones.filter((_, at) => at !== index) })
                }
              >
                Remove payment line
              </Button>
            </div>
          ))}
          <div>
            <Button
              size="small"
              disabled={content.milestones.length >= MAX_MILESTONES}
              onClick={() =>
                edit({
                  milestones: [
                    ...content.milestones,
                    { label: 'Payment', description: '', percent: '100' },
                  ],
                })
              }
            >
              Add payment line
            </Button>
          </div>
        </fieldset>
      )}
      <TextArea
        label="Closing (optional)"
        rows={2}
        maxLength={2000}
        value={content.closing}
        onInput={(event) => edit({ closing: event.currentTarget.value })}
      />
    </div>
  );
}

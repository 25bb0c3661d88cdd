import {
  Button,
  DateInput,
  Field,
  MoneyInput,
  NumberInput,
  Panel,
  Select,
  TextArea,
  TextInput,
} from '@gantrex/theme/controls';
import type { ExpenseForm } from './expenseRules';
import { CATEGORIES, NOTE_MAX, RECEIPT_TYPES, VENDOR_MAX } from './expenseRules';
import type { MilestoneChoice } from './expenseApi';

export interface ExpenseFormPanelProps {
  form: ExpenseForm;
  onChange: (form: ExpenseForm) => void;
  milestones: readonly MilestoneChoice[];
  /** The stored expense has a receipt already. */
  hasReceipt: boolean;
  file: File | null;
  /** Changes when the chosen file is dropped, so the file box empties too. */
  fileBoxKey: number;
  onFile: (file: File | null) => void;
  busy: boolean;
  /** The receipt is on its way to the backend. */
  /** The share of the receipt sent so far (0 to 1) while it goes up, else null. */
  uploading: number | null;
  onSave: () => void;
  onCancel: () => void;
}

function sizeText(bytes: number): string {
  if (bytes >= 1024 * 1024) return `${(bytes / (1024 * 1024)).toFixed(1)} MB`;
  return `${Math.max(1, Math.round(bytes / 1024))} KB`;
}

/** The open milestones in their order, plus the chosen one even when it is done. */
function milestoneOptions(milestones: readonly MilestoneChoice[], chosen: string) {
  return [
    { value: '', label: 'None (Unassigned)' },
    ...milestones
      .filter((milestone) => milestone.status === 'open' || milestone.id === chosen)
      .map((milestone) => ({ value: milestone.id, label: milestone.name })),
  ];
}

/** The new-expense and edit-expense form. */
export function ExpenseFormPanel(props: ExpenseFormPanelProps) {
  const { form, onChange, milestones, file, busy } = props;
  const set = (changes: Partial<ExpenseForm>) => onChange({ ...form, ...changes });
  const text = (key: keyof ExpenseForm) => (event: Event) =>
    set({ [key]: (event.currentTarget as HTMLInputElement).value });

  return (
    <Panel title={form.id ? 'Edit expense' : 'New expense'}>
      <form
        class="ex-form"
        noValidate
        onSubmit={(event) => {
          event.preventDefault();
          props.onSave();
        }}
      >
        <div class="ex-form-row">
          <DateInput label="Date" value={form.date} onInput={text('date')} />
          <Select
            label="Category"
            value={form.category}
            options={CATEGORIES}
            onChange={text('category')}
          />
          <TextInput
            label="Vendor"
            fieldClass="ex-wide"
            value={form.vendor}
            maxLength={VENDOR_MAX}
            placeholder="e.g. Fake Lumber Co"
            onInput={text('vendor')}
          />
        </div>
        <div class="ex-form-row">
          <MoneyInput
            label="Amount before tax ($)"
            value={form.amount}
            placeholder="125.50"
            help="This is the cost counted against the project."
            onInput={text('amount')}
          />
          <MoneyInput
            label="PST paid ($)"
            value={form.pst}
            placeholder="optional"
            help="Not recovered: counted in the job's cost."
            onInput={text('pst')}
          />
          <MoneyInput
            label="GST paid ($)"
            value={form.gst}
            placeholder="optional"
            help="Kept for your records; not counted as cost."
            onInput={text('gst')}
          />
          {form.category === 'fuel_km' && (
            <NumberInput
              label="Kilometres"
              value={form.km}
              placeholder="optional"
              onInput={text('km')}
            />
          )}
          {milestones.length > 0 && (
            <Select
              label="Milestone"
              value={form.milestoneId}
              options={milestoneOptions(milestones, form.milestoneId)}
              onChange={text('milestoneId')}
            />
          )}
        </div>
        <TextArea
          label="Note"
          value={form.note}
          maxLength={NOTE_MAX}
          rows={2}
          onInput={text('note')}
        />
        <Field
          label="Receipt (JPG, PNG or PDF, up to 10 MB)"
          help={
            props.hasReceipt && !file
              ? 'A receipt is already attached. Pick a file only to add another one.'
              : undefined
          }
        >
          {(control) => (
            <input
              key={props.fileBoxKey}
              {...control}
              type="file"
              class="ex-file"
              accept={RECEIPT_TYPES.join(',')}
              disabled={busy}
              onChange={(event) => props.onFile(event.currentTarget.files?.[0] ?? null)}
            />
          )}
        </Field>
        {props.uploading !== null && file && (
          <div class="ex-upload" role="status">
            <progress aria-label="Receipt upload" value={props.uploading} max={1} />
            <span>
              Sending the receipt ({sizeText(file.size)})… {Math.round(props.uploading * 100)} %
            </span>
          </div>
        )}
        <div class="ex-form-actions">
          <Button type="submit" variant="primary" busy={busy}>
            {busy ? 'Saving…' : 'Save expense'}
          </Button>
          <Button disabled={busy} onClick={props.onCancel}>
            Cancel
          </Button>
        </div>
      </form>
    </Panel>
  );
}

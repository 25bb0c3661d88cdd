import { Button, Checkbox, StatusBox, TextArea, TextInput } from '@gantrex/theme/controls';
import { useMemo, useState } from 'preact/hooks';
import type { BackendClient } from '../core/api';
import { useUnsavedGuard } from '../core/shell/guard';
import { useAction } from '../core/useAction';
import type { DocumentForm, Kind, LibraryVersion, SectionForm } from './libraryRules';
import {
  ACKNOWLEDGEMENT_MAX,
  EQUIPMENT_MAX,
  KIND_LABEL,
  SECTION_TITLE_MAX,
  TITLE_MAX,
  buildBody,
  documentProblem,
  emptyForm,
  emptySection,
  formFromBody,
  newTemplateKey,
  versionOf,
} from './libraryRules';

export interface DocumentEditorProps {
  client: BackendClient;
  companyId: string;
  kind: Kind;
  /** The version being edited; null for a new document. */
  version: LibraryVersion | null;
  /** Every key of the library, old versions included: a new key must be none of them. */
  keys: string[];
  /** After a publication, with the message to show. */
  onPublished: (message: string) => void;
  onCancel: () => void;
}

/** The editor: a new version of a document, from a form built for its kind. */
export function DocumentEditor(props: DocumentEditorProps) {
  const { client, companyId, kind, version, keys, onPublished, onCancel } = props;
  const start = useMemo(
    () => (version ? formFromBody(kind, version.title, version.body) : emptyForm(kind)),
    [kind, version],
  );
  const [form, setForm] = useState<DocumentForm>(start);
  const { error, busy, run } = useAction();
  const previous = version?.body ?? {};
  const problem = documentProblem(kind, form, previous);
  useUnsavedGuard(form !== start);

  const change = (patch: Partial<DocumentForm>) => setForm((current) => ({ ...current, ...patch }));
  const changeSection = (at: number, patch: Partial<SectionForm>) =>
    setForm((current) => ({
      ...current,
      sections: current.sections.map((section, n) =>
        n === at ? { ...section, ...patch } : section,
      ),
    }));
  const moveUp = (at: number) =>
    setForm((current) => {
      const sections = [...current.sections];
      [sections[at - 1], sections[at]] = [sections[at]!, sections[at - 1]!];
      return { ...current, sections };
    });
  const removeSection = (at: number) =>
    setForm((current) => ({ ...current, sections: current.sections.filter((_, n) => n !== at) }));

  function publish(): void {
    if (documentProblem(kind, form, previous) !== '') return;
    const title = form.title.trim();
    const key = version ? version.template_key : newTemplateKey(kind, title, keys);
    void run(async () => {
      const answer = await client.rpc<unknown>('library_publish', {
        p_tenant_id: companyId,
        p_template_key: key,
        p_record_type: kind,
        p_title: title,
        p_body: buildBody(kind, form, previous),
      });
      onPublished(
        `Published "${title}" version ${versionOf(answer)}. Phones get it at their next sync.`,
      );
    });
  }

  return (
    <section class="lib-page" aria-labelledby="lib-editor-title">
      <h1 id="lib-editor-title">
        {version ? 'Edit: ' : 'New: '}
        {KIND_LABEL[kind]}
      </h1>
      <p class="lib-intro">
        Publishing makes a new version. Old versions are kept: forms already signed point at the
        version that was signed. Workers who signed an older orientation or SWP see the new one as
        "to sign" (it does not lock their phone).
      </p>
      {error && <StatusBox tone="error">{error}</StatusBox>}
      <form
        class="lib-form"
        onSubmit={(event) => {
          event.preventDefault();
          publish();
        }}
      >
        <TextInput
          label="Title"
          value={form.title}
          maxLength={TITLE_MAX}
          onInput={(event) => change({ title: event.currentTarget.value })}
        />
        {kind === 'inspection' ? (
          <>
            <TextInput
              label="Equipment type"
              help="E.g. Ladder, Scaffold, Harness."
              value={form.equipmentType}
              maxLength={EQUIPMENT_MAX}
              onInput={(event) => change({ equipmentType: event.currentTarget.value })}
            />
            <TextArea
              label="Checklist items"
              help="One per line, 1 to 50. Each starts unanswered on the phone (pass / fail)."
              rows={10}
              value={form.items}
              onInput={(event) => change({ items: event.currentTarget.value })}
            />
          </>
        ) : (
          <>
            {kind === 'swp' && (
              <div class="lib-audience">
                <Checkbox
                  label=" Every worker must sign it"
                  checked={form.everyWorker}
                  onChange={(event) => change({ everyWorker: event.currentTarget.checked })}
                />
                <TextInput
                  label="Trades (if not every worker)"
                  help="Comma separated, e.g. Framer, Labourer. Matches the trade on the Crew page."
                  value={form.trades}
                  onInput={(event) => change({ trades: event.currentTarget.value })}
                />
              </div>
            )}
            {form.sections.map((section, at) => (
              <fieldset key={at} class="lib-section" aria-label={`Section ${at + 1}`}>
                <TextInput
                  label={`Section ${at + 1} title`}
                  value={section.title}
                  maxLength={SECTION_TITLE_MAX}
                  onInput={(event) => changeSection(at, { title: event.currentTarget.value })}
                />
                <TextArea
                  label="Text"
                  help="Plain text, shown as a paragraph."
                  rows={4}
                  value={section.text}
                  onInput={(event) => changeSection(at, { text: event.currentTarget.value })}
                />
                <TextArea
                  label="List"
                  help="One point per line (optional)."
                  rows={4}
                  value={section.items}
                  onInput={(event) => changeSection(at, { items: event.currentTarget.value })}
                />
                <div class="lib-actions">
                  <Button size="small" disabled={at === 0} onClick={() => moveUp(at)}>
                    Move up
                  </Button>
                  <Button
                    size="small"
                    disabled={form.sections.length <= 1}
                    onClick={() => removeSection(at)}
                  >
                    Remove section
                  </Button>
                </div>
              </fieldset>
            ))}
            <div>
              <Button
                size="small"
                onClick={() => change({ sections: [...form.sections, emptySection()] })}
              >
                + Add section
              </Button>
            </div>
            {kind === 'orientation' && (
              <TextInput
                label="Sentence the worker agrees to"
                help='Optional. E.g. "I have read and understood this orientation."'
                value={form.acknowledgement}
                maxLength={ACKNOWLEDGEMENT_MAX}
                onInput={(event) => change({ acknowledgement: event.currentTarget.value })}
              />
            )}
          </>
        )}
        {problem && <StatusBox tone="warning">{problem}</StatusBox>}
        <div class="lib-actions">
          <Button onClick={onCancel}>Cancel</Button>
          <Button type="submit" variant="primary" busy={busy} disabled={problem !== ''}>
            Publish new version
          </Button>
        </div>
      </form>
    </section>
  );
}

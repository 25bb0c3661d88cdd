import { Button, Checkbox, StatusBox } from '@gantrex/theme/controls';
import { useState } from 'preact/hooks';
import type { BackendClient } from '../core/api';
import { useAction } from '../core/useAction';
import type { ImportEntry } from './libraryFile';
import { KIND_LABEL, previewSections, swpAudience, versionOf } from './libraryRules';

export interface ImportReviewProps {
  client: BackendClient;
  companyId: string;
  entries: ImportEntry[];
  /** After every document was published, with the message to show. */
  onPublished: (message: string) => void;
  onCancel: () => void;
}

const plural = (n: number) => `${n} ${n === 1 ? 'document' : 'documents'}`;

function EntryPreview({ entry }: { entry: ImportEntry }) {
  if (entry.kind === 'inspection') return null;
  return (
    <div class="lib-preview">
      {previewSections(entry.body).map((section, at) => (
        <div key={at}>
          {section.title && <h3>{section.title}</h3>}
          {section.text && <p>{section.text}</p>}
          {section.items.length > 0 && (
            <ul>
              {section.items.map((item, n) => (
                <li key={n}>{item}</li>
              ))}
            </ul>
          )}
        </div>
      ))}
      {entry.kind === 'swp' && (
        <p class="lib-muted">
          {entry.body.required === true ? 'Every worker signs it.' : swpAudience(entry.body)}
        </p>
      )}
    </div>
  );
}

/** The privacy review of an import file, then its publication in file order. */
export function ImportReview({
  client,
  companyId,
  entries,
  onPublished,
  onCancel,
}: ImportReviewProps) {
  const [read, setRead] = useState(false);
  // The versions this review published, by entry: after a refusal they show
  // which documents went out before it.
  const [published, setPublished] = useState<ReadonlyMap<ImportEntry, number | '?'>>(new Map());
  const { error, busy, run } = useAction();
  const warned = entries.some((entry) => entry.warnings.length > 0);
  const good = entries.filter((entry) => entry.problem === '');

  function publish(): void {
    void run(async () => {
      // One after the other: a refusal stops the run there, and what was
      // published before it stays published.
      for (const entry of good) {
        const answer = await client.rpc<unknown>('library_publish', {
          p_tenant_id: companyId,
          p_template_key: entry.key,
          p_record_type: entry.recordType,
          p_title: entry.title,
          p_body: entry.body,
        });
        const version = versionOf(answer);
        setPublished((before) => new Map(before).set(entry, version));
      }
      onPublished(`Published ${plural(good.length)} from the file.`);
    });
  }

  return (
    <section class="lib-page" aria-labelledby="lib-import-title">
      <h1 id="lib-import-title">Import documents</h1>
      <p class="lib-intro">
        Read every document before you publish. It must hold{' '}
        <strong>no names, no phone numbers and no addresses</strong> of people: crews see it on
        their phones. Fix a document in the old app or in the file, then import again. After
        publishing you can still edit each one here (that makes a new version).
      </p>
      {error && <StatusBox tone="error">{error}</StatusBox>}
      {warned && (
        <StatusBox tone="warning">
          Some texts look like a phone number or an email address (marked below). Remove them before
          you publish.
        </StatusBox>
      )}
      {entries.map((entry, at) => (
        <article key={at} class="lib-entry" aria-label={entry.title || '(no title)'}>
          <h2 class="lib-entry-title">
            {entry.title || '(no title)'}{' '}
            <span class="lib-muted">
              · {KIND_LABEL[entry.kind]} · {entry.key}
            </span>
          </h2>
          {entry.problem && <p class="lib-problem">Not imported: {entry.problem}</p>}
          {published.has(entry) && (
            <p class="lib-done">Published as version {published.get(entry)}.</p>
          )}
          {entry.warnings.map((warning, n) => (
            <p key={n} class="lib-warning">
              {warning}
            </p>
          ))}
          <EntryPreview entry={entry} />
        </article>
      ))}
      <Checkbox
        label=" I read every document: no names, phone numbers or addresses of people."
        checked={read}
        disabled={warned}
        onChange={(event) => setRead(event.currentTarget.checked)}
      />
      <div class="lib-actions">
        <Button onClick={onCancel}>Cancel</Button>
        <Button
          variant="primary"
          busy={busy}
          disabled={!read || warned || good.length === 0}
          onClick={publish}
        >
          Publish {plural(good.length)}
        </Button>
      </div>
    </section>
  );
}

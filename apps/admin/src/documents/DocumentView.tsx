import './documents.css';
import type { DocumentProps } from './documentModel';
import { readSnapshot } from './documentModel';
import { LEGACY_NOTE, LegacyDocument } from './LegacyDocument';
import { ReferenceDocument } from './ReferenceDocument';

/**
 * A printed estimate, change order or invoice: the current layout for a draft
 * or a document issued with a snapshot, the legacy one for older documents.
 */
export function DocumentView(props: DocumentProps) {
  // A draft is drawn from itself, whatever copy it was sent as before.
  const snapshot = props.draft ? null : readSnapshot(props.snapshot);
  if (props.draft || snapshot) return <ReferenceDocument {...props} parsedSnapshot={snapshot} />;
  return (
    <>
      <p class="doc-legacy-note">{LEGACY_NOTE}</p>
      <LegacyDocument {...props} />
    </>
  );
}

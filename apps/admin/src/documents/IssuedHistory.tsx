import { useEffect, useState } from 'preact/hooks';
import type { BackendClient } from '../core/api';
import { useCompanyCalendar } from '../core/companyCalendar';
import { dayLabel } from '../core/dates';
import { errorText } from '../core/errorText';
import { DocumentView } from './DocumentView';
import { type IssuedRevision, revisionDocument } from './issuedRevision';

export const HISTORICAL_NOTE =
  "Historical copy at issuance. Payment information here is from that time; use the current invoice for today's balance.";
export const NO_REVISIONS = 'No recorded issued revisions for this older document.';

export interface IssuedHistoryProps {
  client: BackendClient;
  companyId: string;
  family: 'estimate' | 'invoice';
  documentId: string;
  /** The company's own name, for a copy whose business name was left empty. */
  companyName: string;
}

type Loaded = { revisions: IssuedRevision[] | null; error: string };

/** The copies of a sent estimate or invoice as they were issued, newest first. */
export function IssuedHistory({
  client,
  companyId,
  family,
  documentId,
  companyName,
}: IssuedHistoryProps) {
  const calendar = useCompanyCalendar();
  const [loaded, setLoaded] = useState<Loaded>({ revisions: null, error: '' });
  const [chosen, setChosen] = useState('current');

  useEffect(() => {
    let current = true;
    setLoaded({ revisions: null, error: '' });
    setChosen('current');
    const query =
      `select=revision,snapshot,created_at&tenant_id=eq.${encodeURIComponent(companyId)}` +
      `&${family}_id=eq.${encodeURIComponent(documentId)}&order=revision.desc&limit=30`;
    client.select<IssuedRevision>('document_issued_revisions', query).then(
      (rows) =>
        current &&
        setLoaded({ revisions: rows.filter((row) => Number.isInteger(row.revision)), error: '' }),
      (failure) => current && setLoaded({ revisions: null, error: errorText(failure) }),
    );
    return () => {
      current = false;
    };
  }, [client, companyId, family, documentId]);

  const revisions = loaded.revisions ?? [];
  const shown = revisions.find((row) => String(row.revision) === chosen);
  const document = shown ? revisionDocument(shown, family, companyName, calendar.dateOf) : null;
  return (
    <section class="bill-history" aria-label="Issued history">
      {/* Only a chosen copy itself goes on paper. */}
      <h3 class="no-print">Issued history</h3>
      {loaded.error && (
        <p class="no-print" role="alert">
          {loaded.error}
        </p>
      )}
      {loaded.revisions && revisions.length === 0 && <p class="no-print">{NO_REVISIONS}</p>}
      {revisions.length > 0 && (
        <label class="no-print">
          Previous revision{' '}
          <select value={chosen} onChange={(event) => setChosen(event.currentTarget.value)}>
            <option value="current">Current document</option>
            {revisions.map((row) => (
              <option key={row.revision} value={String(row.revision)}>
                Revision {row.revision} — {dayLabel(calendar.dateOf(row.created_at))}
              </option>
            ))}
          </select>
        </label>
      )}
      {document && (
        <>
          <p class="no-print">{HISTORICAL_NOTE}</p>
          {/* This copy goes on paper alone, not after the current one. */}
          <div data-print-only>
            <DocumentView {...document} />
          </div>
        </>
      )}
    </section>
  );
}

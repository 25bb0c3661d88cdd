import { Button, Pill, StatusBox, Table } from '@gantrex/theme/controls';
import { Fragment } from 'preact';
import { useEffect, useState } from 'preact/hooks';
import { errorText } from '../core/errorText';
import type { PageProps } from '../core/shell/pages';
import { useAction } from '../core/useAction';
import { PrintButtons } from '../documents/PrintButtons';
import { ReportFrame } from '../documents/ReportFrame';
import { RecordPhotos } from './RecordPhotos';
import { RecordSignature } from './RecordSignature';
import type { RecordPageData } from './recordReads';
import { loadRecordPage } from './recordReads';
import type { ChecklistItem } from './recordView';
import { deviceTime, footerLine, mediumTime, recordPdfName, recordView } from './recordView';
import { ReviewPanel } from './ReviewPanel';
import { isReviewable, memberName, recordProject } from './safetyRecord';
import { WhatWasSigned } from './WhatWasSigned';
import './safety.css';

export const NOT_HERE = 'This record is not in this company, or your role cannot see it.';
export const NOT_WORKSAFE =
  "This is the company's own record. It does not file a WorkSafeBC report (for example Form 7) — do that the usual way.";

const RESULT_PILL: Record<
  ChecklistItem['result'],
  { text: string; tone: 'ok' | 'bad' | 'neutral' }
> = {
  pass: { text: 'Pass', tone: 'ok' },
  fail: { text: 'Fail', tone: 'bad' },
  unanswered: { text: 'Not answered', tone: 'neutral' },
};

type RecordPageProps = Pick<PageProps, 'client' | 'companyId' | 'go' | 'notify' | 'route'>;

/** One safety record in full, as the printable report of the company, with its review. */
export function SafetyRecordPage({ client, companyId, go, notify, route }: RecordPageProps) {
  const id = route.id ?? '';
  const [data, setData] = useState<RecordPageData | null>(null);
  const [loadError, setLoadError] = useState('');
  const [reloads, setReloads] = useState(0);
  const { error, busy, run } = useAction();

  useEffect(() => {
    let current = true;
    setLoadError('');
    loadRecordPage(client, companyId, id).then(
      (answer) => current && setData(answer),
      (failure: unknown) => current && setLoadError(errorText(failure)),
    );
    return () => {
      current = false;
    };
  }, [client, companyId, id, reloads]);

  const back = (
    <Button variant="quiet" onClick={() => go({ page: 'records' })}>
      ← Safety records
    </Button>
  );

  if (!data) {
    return (
      <section class="shell-page sfy-page">
        {back}
        {loadError ? (
          <StatusBox tone="error">{loadError}</StatusBox>
        ) : (
          <p class="shell-loading">Loading…</p>
        )}
      </section>
    );
  }

  const { record, people, projects, photos, doc, docFailed } = data;
  if (!record) {
    return (
      <section class="shell-page sfy-page">
        <p>{NOT_HERE}</p>
        {back}
      </section>
    );
  }

  const view = recordView(record, doc, people);
  const project = recordProject(record.project_id, projects);
  const signs = record.record_type === 'toolbox' || record.record_type === 'doc_ack';
  const reviewable = isReviewable(record.record_type);
  const review = (
    <ReviewPanel
      client={client}
      companyId={companyId}
      record={record}
      title={view.title}
      people={people}
      onReviewed={(message) => {
        notify(message);
        setReloads((n) => n + 1);
      }}
    />
  );

  return (
    <section class="shell-page sfy-page sfy-record">
      {back}
      <div class="sfy-head">
        <h1 class="shell-page-title">{view.title}</h1>
        <PrintButtons
          fileName={recordPdfName(view.title, project, record)}
          run={run}
          busy={busy}
          notify={notify}
        />
      </div>
      {(error || loadError) && <StatusBox tone="error">{error || loadError}</StatusBox>}

      <ReportFrame client={client} companyId={companyId} family="safety_report" title={view.title}>
        {record.record_type === 'incident' && <p class="sfy-notice">{NOT_WORKSAFE}</p>}
        <dl class="sfy-facts">
          <dt>By</dt>
          <dd>{memberName(record.author_member_id, people)}</dd>
          <dt>Project</dt>
          <dd>{project}</dd>
          <dt>Made on the phone</dt>
          <dd>{deviceTime(record)}</dd>
          <dt>Received</dt>
          <dd>{mediumTime(record.received_at)}</dd>
          {view.lines.map((line, index) => (
            <Fragment key={index}>
              <dt>{line.label}</dt>
              <dd class={line.tone ? `sfy-${line.tone}` : undefined}>{line.value}</dd>
            </Fragment>
          ))}
        </dl>

        {signs && <WhatWasSigned record={record} doc={doc} failed={docFailed} />}

        {view.checklist.length > 0 && (
          <Table label="Checklist" class="sfy-checklist">
            <thead>
              <tr>
                <th scope="col">Item</th>
                <th scope="col">Result</th>
                <th scope="col">Note</th>
              </tr>
            </thead>
            <tbody>
              {view.checklist.map((item, index) => {
                const pill = RESULT_PILL[item.result];
                return (
                  <tr key={index}>
                    <td>{item.label}</td>
                    <td>
                      <Pill tone={pill.tone}>{pill.text}</Pill>
                    </td>
                    <td>{item.note}</td>
                  </tr>
                );
              })}
            </tbody>
          </Table>
        )}

        {photos.length > 0 && <RecordPhotos photos={photos} />}

        {view.signatures.length > 0 && (
          <section class="sfy-panel" aria-label="Signatures">
            <h3>Signatures</h3>
            <div class="sfy-signatures">
              {view.signatures.map((slot, index) => (
                <RecordSignature key={index} slot={slot} />
              ))}
            </div>
          </section>
        )}

        {reviewable && record.review && review}

        <p class="sfy-mono sfy-footer-line">{footerLine(record)}</p>
      </ReportFrame>
      {/* Until it is reviewed, the panel is a form of the page, never printed. */}
      {reviewable && !record.review && review}
    </section>
  );
}

export default SafetyRecordPage;

// A page that draws one sample document of each family inside a stand-in of
// the app's frame (a menu beside the content), for the browser test that
// prints them. Built by documents.test.ts; the sample is chosen by the
// address fragment (#estimate, #invoice, …).
import '@gantrex/theme/office.css';
import { render } from 'preact';
import { useState } from 'preact/hooks';
import { initBridge, installPrintListeners } from '../../src/core/bridge';
import { useAction } from '../../src/core/useAction';
import { DocumentView } from '../../src/documents/DocumentView';
import type { DocumentProps } from '../../src/documents/documentModel';
import { PreviewPane } from '../../src/documents/PreviewPane';
import { PrintButtons, printName } from '../../src/documents/PrintButtons';
import { ReportDocument } from '../../src/documents/ReportFrame';
import {
  draftEstimate,
  legacyInvoice,
  longInvoice,
  SAMPLE_BRANDING,
  sentChangeOrder,
  sentInvoice,
} from '../../src/documents/testing/samples';

initBridge(window as unknown as Parameters<typeof initBridge>[0]);
installPrintListeners(window);

const documents: Record<string, () => DocumentProps> = {
  estimate: draftEstimate,
  'change-order': sentChangeOrder,
  invoice: sentInvoice,
  legacy: legacyInvoice,
  long: longInvoice,
};

function HoursBody() {
  return (
    <table>
      <thead>
        <tr>
          <th>Crew member</th>
          <th>Day</th>
          <th>Hours</th>
        </tr>
      </thead>
      <tbody>
        <tr>
          <td>Sam Carpenter</td>
          <td>Mon, Oct 5</td>
          <td>8.00</td>
        </tr>
        <tr>
          <td>Riley Framer</td>
          <td>Mon, Oct 5</td>
          <td>7.50</td>
        </tr>
      </tbody>
    </table>
  );
}

function Sample({ sample }: { sample: string }) {
  if (sample === 'hours-report' || sample === 'safety-report') {
    const hours = sample === 'hours-report';
    return (
      <ReportDocument
        branding={SAMPLE_BRANDING}
        failed={false}
        title={hours ? 'Approved hours' : 'Safety record'}
        generated="2026-10-31"
      >
        {hours ? <HoursBody /> : <p>Field level hazard assessment: tie-off points checked.</p>}
      </ReportDocument>
    );
  }
  const props = (documents[sample] ?? draftEstimate)();
  return <DocumentView {...props} />;
}

function SamplePage() {
  const sample = location.hash.slice(1) || 'estimate';
  const { run, busy, error } = useAction();
  const [message, setMessage] = useState('');
  return (
    <div style={{ display: 'grid', gridTemplateColumns: '220px 1fr', minHeight: '100vh' }}>
      <nav aria-label="Main menu">Main menu chrome</nav>
      <main>
        <h1>Sample {sample}</h1>
        <PrintButtons
          fileName={printName(['Invoice', 'INV-1001', 'Birch Homes'])}
          run={run}
          busy={busy}
          notify={setMessage}
        />
        {error && <p role="alert">{error}</p>}
        {message && <p role="status">{message}</p>}
        <PreviewPane>
          <Sample sample={sample} />
        </PreviewPane>
      </main>
    </div>
  );
}

const app = document.getElementById('app');
if (app) render(<SamplePage />, app);

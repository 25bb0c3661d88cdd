import { Button, Panel, StatusBox } from '@gantrex/theme/controls';
import { useEffect, useRef, useState } from 'preact/hooks';
import type { BackendClient } from '../core/api';
import { resultSentence, startZipSave } from '../core/bridge';
import { useCompanyCalendar } from '../core/companyCalendar';
import { errorText } from '../core/errorText';
import { exportCompany, exportFileName } from './companyExport';

export interface ExportPanelProps {
  client: BackendClient;
  companyId: string;
  tenantName: string;
}

/** For the owner: the whole of the company's data in one file. */
export function ExportPanel({ client, companyId, tenantName }: ExportPanelProps) {
  const calendar = useCompanyCalendar();
  const [progress, setProgress] = useState<number | null>(null);
  const [result, setResult] = useState('');
  const [error, setError] = useState('');
  // A result that arrives after the page (or the company) is gone is dropped.
  const current = useRef(0);
  useEffect(() => {
    current.current += 1;
    return () => {
      current.current += 1;
    };
  }, [companyId]);

  async function run(): Promise<void> {
    const mine = current.current;
    const live = () => current.current === mine;
    setError('');
    setResult('');
    try {
      const save = await startZipSave(exportFileName(tenantName, calendar.today()));
      if (!save) {
        if (live()) setResult(resultSentence({ how: 'cancelled' }, 'The export'));
        return;
      }
      setProgress(0);
      const saved = await exportCompany(client, companyId, save, (share) => {
        if (live()) setProgress(share);
      });
      if (live()) setResult(resultSentence(saved, 'The export'));
    } catch (failure) {
      if (live()) setError(errorText(failure));
    } finally {
      if (live()) setProgress(null);
    }
  }

  const busy = progress !== null;
  return (
    <div class="co-export">
      <Panel title="All company data">
        <p class="ppl-note">
          One ZIP file with everything of {tenantName}: a CSV file for every table (it opens in
          Excel), the stored receipts and photos, each sent estimate, change order and invoice as it
          was sent, and a README that lists every file and column. Keep it as a backup, or take the
          company to another system.
        </p>
        {error && <StatusBox tone="error">{error}</StatusBox>}
        <div class="co-export-actions">
          <Button variant="primary" disabled={busy} onClick={() => void run()}>
            {busy ? 'Exporting…' : 'Export all company data'}
          </Button>
          {busy && (
            <div class="co-export-progress" role="status">
              <progress aria-label="Export progress" value={progress} max={1} />
              <span>Exporting… {Math.floor(progress * 100)} %</span>
            </div>
          )}
        </div>
        {result && <p role="status">{result}</p>}
      </Panel>
    </div>
  );
}

import type { BackendClient } from '../core/api';
import type { FileSave, SaveResult } from '../core/bridge';
import { FrameReader } from './exportFrames';

export const BROKE_OFF = 'The export broke off before its end. Nothing was saved; try again.';

/** The file name of a company's export on a day of its calendar. */
export function exportFileName(companyName: string, today: string): string {
  return `${companyName.trim() || 'Company'} data ${today}`;
}

/**
 * Streams the company's export into `save` as it arrives, reporting how far
 * it is (0 to 1). The file is kept only when the backend said it is whole;
 * on any failure what was written is thrown away.
 */
export async function exportCompany(
  client: BackendClient,
  companyId: string,
  save: FileSave,
  onProgress: (share: number) => void,
): Promise<SaveResult> {
  const reader = new FrameReader();
  let ended: number | null = null;
  let written = 0;
  let failure: string | null = null;
  try {
    await client.invokeStream('export-company', { tenant_id: companyId }, async (piece) => {
      for (const frame of reader.push(piece)) {
        switch (frame.type) {
          case 'data':
            written += frame.bytes.length;
            await save.write(frame.bytes);
            break;
          case 'progress':
            if (frame.total > 0) onProgress(Math.min(1, frame.done / frame.total));
            break;
          case 'failed':
            failure = frame.message;
            break;
          case 'end':
            ended = frame.bytes;
            break;
        }
      }
    });
    if (failure) throw new Error(failure);
    if (ended === null || ended !== written || reader.partial) throw new Error(BROKE_OFF);
  } catch (reason) {
    await save.finish(false).catch(() => undefined);
    throw reason;
  }
  onProgress(1);
  return save.finish(true);
}

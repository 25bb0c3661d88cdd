import { Table } from '@gantrex/theme/controls';
import type { PageProps } from '../core/shell/pages';
import type { FieldData } from './fieldData';
import { FieldFrame } from './FieldFrame';
import { waitingPhotos } from './fieldView';

export const ALL_ARRIVED = '✓ Every declared photo has arrived and was checked.';

export function MissingPhotos({ data }: { data: FieldData }) {
  const waiting = waitingPhotos(data);
  return (
    <>
      <h1 class="shell-page-title">Missing or failed photos</h1>
      <p class="sfy-intro">
        Photos the form declared but the office has not checked yet. <strong>Missing</strong> = the
        file has not arrived (phone offline, or the photo was lost on the phone).{' '}
        <strong>Failed</strong> = it arrived but the fingerprint did not match and was thrown away.
        The server re-checks every 5 minutes; after 15 minutes a line turns red.
      </p>
      {waiting.length === 0 ? (
        <p class="sfy-all-in">{ALL_ARRIVED}</p>
      ) : (
        <Table label="Missing or failed photos">
          <thead>
            <tr>
              <th>Waiting</th>
              <th>Problem</th>
              <th>Form</th>
              <th>Worker</th>
              <th>Photo ID · Form ID</th>
            </tr>
          </thead>
          <tbody>
            {waiting.map((photo) => (
              <tr key={photo.attachment.id} class={photo.late ? 'sfy-late' : undefined}>
                <td>{photo.waiting}</td>
                <td>{photo.problem}</td>
                <td>{photo.title}</td>
                <td>{photo.worker}</td>
                <td class="sfy-mono">
                  {photo.attachment.id}
                  <br />
                  {photo.attachment.op_id}
                </td>
              </tr>
            ))}
          </tbody>
        </Table>
      )}
    </>
  );
}

export default function MissingPhotosPage({ client, companyId }: PageProps) {
  return (
    <FieldFrame client={client} company={companyId}>
      {(data) => <MissingPhotos data={data} />}
    </FieldFrame>
  );
}

import { EmptyRow, Pill, Table } from '@gantrex/theme/controls';
import { timeStamp } from '../core/dates';
import type { PageProps } from '../core/shell/pages';
import type { FieldData } from './fieldData';
import { FieldFrame } from './FieldFrame';
import {
  fixesLine,
  formPill,
  personName,
  photoCount,
  projectName,
  shortFingerprint,
  typedFormTitle,
} from './fieldView';

export function FormsReceived({ data }: { data: FieldData }) {
  return (
    <>
      <h1 class="shell-page-title">Forms received</h1>
      <p class="sfy-intro">
        Compare with the phone: the <strong>fingerprint</strong> and <strong>form ID</strong> here
        must be the same as on the phone’s form screen. Rejected forms never reach the office — they
        stay on the worker’s phone under “Needs attention”. When the worker fixes one, the new copy
        shows “fixes form …”.
      </p>
      <Table label="Forms received">
        <thead>
          <tr>
            <th>Received</th>
            <th>Form</th>
            <th>Worker</th>
            <th>Project</th>
            <th>Photos</th>
            <th>Fingerprint · Form ID</th>
            <th>Device time</th>
          </tr>
        </thead>
        <tbody>
          {data.records.length === 0 && <EmptyRow columns={7}>No forms yet.</EmptyRow>}
          {data.records.map((record) => {
            const pill = formPill(record.status);
            const fixes = fixesLine(record);
            return (
              <tr key={record.id}>
                <td>{timeStamp(record.received_at)}</td>
                <td>
                  <a href={`#/records/${record.id}`}>
                    {typedFormTitle(record.record_type, record.payload)}
                  </a>{' '}
                  <Pill tone={pill.tone}>{pill.text}</Pill>
                  {fixes && <div class="sfy-small">{fixes}</div>}
                </td>
                <td>{personName(record.author_id, data.profiles)}</td>
                <td>{projectName(record.project_id, data.projects)}</td>
                <td>{photoCount(record.id, data.attachments)}</td>
                <td class="sfy-mono">
                  {shortFingerprint(record.submission_hash)}
                  <br />
                  {record.id}
                </td>
                <td>
                  {timeStamp(record.created_at_device)}
                  <div class="sfy-small">
                    {record.device_time_verified ? 'checked' : 'not checked'}
                  </div>
                </td>
              </tr>
            );
          })}
        </tbody>
      </Table>
    </>
  );
}

export default function FormsReceivedPage({ client, companyId }: PageProps) {
  return (
    <FieldFrame client={client} company={companyId}>
      {(data) => <FormsReceived data={data} />}
    </FieldFrame>
  );
}

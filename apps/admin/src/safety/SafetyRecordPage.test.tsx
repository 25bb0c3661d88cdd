import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/preact';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { PageProps } from '../core/shell/pages';
import SafetyRecordPage, { NOT_HERE } from './SafetyRecordPage';
import SafetyRecordsPage from './SafetyRecordsPage';
import { COMPANY, fieldBackend } from './testing/fieldBackend';

afterEach(cleanup);

const RECORD = 'f1000000-0000-4000-8000-000000000001';
const TEMPLATE = 'a9000000-0000-4000-8000-000000000001';
const FERN = 'a2000000-0000-4000-8000-000000000003';
const OSCAR = 'a2000000-0000-4000-8000-000000000002';

const incident = (over: object = {}) => ({
  id: RECORD,
  tenant_id: COMPANY,
  project_id: 'a3000000-0000-4000-8000-000000000001',
  author_member_id: FERN,
  record_type: 'incident',
  schema_version: 1,
  payload: {
    kind: 'incident',
    injury: true,
    injury_details: 'Cut on the palm',
    signature: {
      kind: 'drawn',
      name: 'Fern Foreman',
      width: 300,
      height: 100,
      strokes: ['M10 50 C40 10 60 90 90 50', 'M100 60 L140 40'],
    },
  },
  created_at_device: '2026-12-15T10:00:00Z',
  device_time_verified: false,
  received_at: '2026-12-15T10:01:00Z',
  submission_hash: '0123456789abcdef'.repeat(4),
  field_reviews: null,
  ...over,
});

const photos = [
  {
    id: 'p1',
    op_id: RECORD,
    state: 'complete',
    mime: 'image/jpeg',
    storage_path: `${COMPANY}/${RECORD}/a0000000-0000-4000-8000-0000000000f1`,
  },
  {
    id: 'p2',
    op_id: RECORD,
    state: 'pending',
    mime: 'image/jpeg',
    storage_path: `${COMPANY}/${RECORD}/a0000000-0000-4000-8000-0000000000f2`,
  },
];

async function openRecord(
  records: () => unknown[],
  call?: (name: string, body: unknown) => object,
  attachments: unknown[] = [],
) {
  const backend = await fieldBackend((table) => {
    if (table === 'field_records') return { body: records() };
    if (table === 'profiles') {
      return {
        body: [
          { member_id: FERN, display_name: 'Fern Foreman' },
          { member_id: OSCAR, display_name: 'Oscar Office' },
        ],
      };
    }
    if (table === 'field_attachments') return { body: attachments };
    if (table.startsWith('/storage/v1/object/sign/field/')) {
      return { body: { signedURL: `${table.replace('/storage/v1', '')}?token=t` } };
    }
    return { body: [] };
  }, call);
  const notify = vi.fn();
  render(
    <SafetyRecordPage
      {...({
        client: backend.client,
        companyId: COMPANY,
        go: vi.fn(),
        notify,
        route: { page: 'record', id: RECORD },
      } as unknown as PageProps)}
    />,
  );
  return { backend, notify };
}

describe('the record page', () => {
  it('shows an incident with its drawn signature built from its strokes, and its photos', async () => {
    await openRecord(() => [incident()], undefined, photos);
    expect(await screen.findByRole('heading', { level: 1, name: 'Incident' })).toBeTruthy();
    expect(screen.getByText(/does not file a WorkSafeBC report/)).toBeTruthy();
    expect(screen.getByText(/\(phone time, not checked\)$/)).toBeTruthy();
    expect(screen.getByText('Yes — Cut on the palm').className).toBe('sfy-bad');
    const drawing = screen.getByRole('img', { name: 'Signature of Fern Foreman' });
    expect(drawing.getAttribute('viewBox')).toBe('0 0 300 100');
    expect([...drawing.querySelectorAll('path')].map((p) => p.getAttribute('d'))).toEqual([
      'M10 50 C40 10 60 90 90 50',
      'M100 60 L140 40',
    ]);
    // The checked photo comes through its link; the other is still on the phone.
    await waitFor(() =>
      expect(screen.getByRole('img', { name: 'Photo from the form' }).getAttribute('src')).toMatch(
        /^http:\/\/127\.0\.0\.1:54321\/storage\/v1\/object\/sign\/field\//,
      ),
    );
    expect(screen.getByText('Photo not arrived yet (still on the phone)')).toBeTruthy();
    expect(screen.getByText(`Form ID ${RECORD} · fingerprint 0123456789abcdef…`)).toBeTruthy();
  });

  it('marks a record reviewed with the trimmed note, says so and reads it again', async () => {
    let reviewed = false;
    const { backend, notify } = await openRecord(
      () => [
        incident(
          reviewed
            ? {
                field_reviews: [
                  {
                    note: 'Talked to the crew.',
                    reviewer_member_id: OSCAR,
                    reviewed_at: '2026-12-16T09:00:00Z',
                  },
                ],
              }
            : {},
        ),
      ],
      () => {
        reviewed = true;
        return { body: {} };
      },
    );
    const note = await screen.findByLabelText('Note (optional)');
    fireEvent.input(note, { target: { value: 'x'.repeat(1001) } });
    expect(screen.getByText('The note is too long (1000 characters at most).')).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Mark reviewed' })).toHaveProperty('disabled', true);

    fireEvent.input(note, { target: { value: '  Talked to the crew.  ' } });
    fireEvent.click(screen.getByRole('button', { name: 'Mark reviewed' }));
    await screen.findByText('Note: Talked to the crew.');
    // Once reviewed, the review is part of the printed record.
    const review = within(screen.getByRole('article')).getByRole('region', { name: 'Review' });
    expect(review.textContent).toContain('Reviewed by Oscar Office,');
    expect(within(review).queryByRole('button')).toBeNull();
    expect(notify).toHaveBeenCalledWith('Incident marked reviewed.');
    expect(backend.calls()).toEqual([
      [
        'review_field_record',
        { p_tenant_id: COMPANY, p_op_id: RECORD, p_note: 'Talked to the crew.' },
      ],
    ]);
  });

  it('a toolbox talk without its document says the text could not be loaded', async () => {
    await openRecord(() => [
      incident({ record_type: 'toolbox', template_id: null, payload: { attendees: [] } }),
    ]);
    expect((await screen.findByText(/^The document text could not be loaded/)).textContent).toBe(
      'The document text could not be loaded (document ID —, version ?). Refresh the page.',
    );
  });

  it('a record of another company is not shown', async () => {
    await openRecord(() => []);
    expect(await screen.findByText(NOT_HERE)).toBeTruthy();
  });
});

describe('the records list', () => {
  it('blocks the load while a filter check fails, and shows sign-offs as signed', async () => {
    const backend = await fieldBackend((table) => ({
      body:
        table === 'field_records'
          ? [
              incident(),
              incident({
                id: 'f1000000-0000-4000-8000-000000000002',
                record_type: 'doc_ack',
                project_id: null,
                payload: { template_key: 'orientation' },
              }),
            ]
          : [],
    }));
    render(
      <SafetyRecordsPage
        {...({
          client: backend.client,
          companyId: COMPANY,
          go: vi.fn(),
          route: { page: 'records' },
        } as unknown as PageProps)}
      />,
    );
    const table = await screen.findByRole('table', { name: 'Safety records' });
    await within(table).findByText('Signed');
    expect(within(table).getByText('Not reviewed').className).toContain('gx-tone-bad');
    expect(within(table).getByText('No project (sign-off)')).toBeTruthy();
    const reads = backend.loads();

    fireEvent.input(screen.getByLabelText('From'), { target: { value: '2026-12-20' } });
    fireEvent.input(screen.getByLabelText('To'), { target: { value: '2026-12-01' } });
    expect(await screen.findByText('The start date is after the end date.')).toBeTruthy();
    expect(backend.loads()).toBe(reads + 1);
    fireEvent.click(screen.getByRole('button', { name: 'Clear filters' }));
    await waitFor(() => expect(backend.loads()).toBe(reads + 2));
  });
});

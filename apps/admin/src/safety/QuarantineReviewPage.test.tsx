import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/preact';
import { afterEach, describe, expect, it } from 'vitest';
import { timeStamp } from '../core/dates';
import type { PageProps } from '../core/shell/pages';
import QuarantineReviewPage from './QuarantineReviewPage';
import { COMPANY, fieldBackend, held } from './testing/fieldBackend';

afterEach(cleanup);

const AUTHOR = 'e0000000-0000-4000-8000-000000000001';
const OFFICE = 'a0000000-0000-4000-8000-000000000002';
const PENDING = 'f1000000-0000-4000-8000-000000000020';

const heldForm = (id: string, over: object = {}) => ({
  id,
  tenant_id: COMPANY,
  author_id: AUTHOR,
  project_id: null,
  envelope: { payload: { task: 'Setting roof trusses', hazards: ['Fall from height'] } },
  created_at_device: '2026-12-15T07:20:00Z',
  received_at: '2026-12-15T07:30:00Z',
  submission_hash: 'ab'.repeat(32),
  review_status: 'pending',
  reviewed_by: null,
  reviewed_at: null,
  ...over,
});

const tables: Record<string, unknown[]> = {
  field_quarantine: [
    heldForm('f1000000-0000-4000-8000-000000000021', {
      review_status: 'accepted',
      reviewed_by: OFFICE,
      reviewed_at: '2026-12-15T09:00:00Z',
    }),
    heldForm(PENDING),
  ],
  profiles: [{ tenant_id: COMPANY, user_id: OFFICE, member_id: 'm2', display_name: 'Olga Office' }],
};

async function openPage(call?: (name: string, body: unknown) => Promise<object> | object) {
  const backend = await fieldBackend((table) => ({ body: tables[table] ?? [] }), call);
  render(
    <QuarantineReviewPage {...({ client: backend.client, companyId: COMPANY } as PageProps)} />,
  );
  const cards = await screen.findAllByRole('article');
  return { backend, cards };
}

/** Presses a decision on the card, then answers its question with the same button. */
function decide(card: HTMLElement, button: 'Accept as evidence' | 'Reject') {
  fireEvent.click(within(card).getByRole('button', { name: button }));
  fireEvent.click(within(screen.getByRole('dialog')).getByRole('button', { name: button }));
}

describe('the decision card', () => {
  it('shows pending forms first, and who decided on the others without buttons', async () => {
    const { cards } = await openPage();
    expect(cards.map((card) => card.className.split(' ').slice(0, 2).join(' '))).toEqual([
      'card pending',
      'card accepted',
    ]);
    const decided = within(cards[1]!);
    expect(decided.getByText(`Olga Office, ${timeStamp('2026-12-15T09:00:00Z')}`)).toBeTruthy();
    expect(decided.queryByRole('button')).toBeNull();
    expect(within(cards[0]!).getByText('(unknown since —)')).toBeTruthy();
  });

  it.each([
    ['', null],
    ['   ', null],
    ['  Checked with Raj.  ', 'Checked with Raj.'],
  ])('note %j is sent as %j, then the success line and a reload', async (typed, sent) => {
    const { backend, cards } = await openPage();
    const card = within(cards[0]!);
    fireEvent.input(card.getByPlaceholderText('Note (optional, fake text only)'), {
      target: { value: typed },
    });
    decide(cards[0]!, 'Accept as evidence');
    expect((await screen.findByRole('status', { name: '' })).textContent).toBe(
      '✓ Form f1000000… accepted',
    );
    expect(backend.calls()).toEqual([
      [
        'review_quarantine',
        { p_tenant_id: COMPANY, p_op_id: PENDING, p_decision: 'accepted', p_note: sent },
      ],
    ]);
    await waitFor(() => expect(backend.loads()).toBe(2));
  });

  it('disables both buttons while the decision runs', async () => {
    const answer = held();
    const { backend, cards } = await openPage(async () => {
      await answer.promise;
      return { status: 204 };
    });
    const card = within(cards[0]!);
    decide(cards[0]!, 'Reject');
    await waitFor(() =>
      expect(card.getByRole('button', { name: 'Accept as evidence' })).toHaveProperty(
        'disabled',
        true,
      ),
    );
    expect(card.getByRole('button', { name: 'Reject' })).toHaveProperty('disabled', true);
    fireEvent.click(card.getByRole('button', { name: 'Accept as evidence' }));
    answer.release();
    await waitFor(() =>
      expect(card.getByRole('button', { name: 'Reject' })).toHaveProperty('disabled', false),
    );
    expect(backend.calls().map(([, body]) => (body as { p_decision: string }).p_decision)).toEqual([
      'rejected',
    ]);
  });

  it('asks first, since a decision is final; Cancel sends nothing', async () => {
    const { backend, cards } = await openPage();
    fireEvent.click(within(cards[0]!).getByRole('button', { name: 'Reject' }));
    const dialog = screen.getByRole('dialog', { name: 'Reject this form?' });
    expect(dialog.textContent).toContain('This decision is final');
    fireEvent.click(within(dialog).getByRole('button', { name: 'Cancel' }));
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(backend.calls()).toEqual([]);
  });

  it('says why the backend held the form', async () => {
    tables.field_quarantine![1] = heldForm(PENDING, {
      reason: 'The project on the form is closed.',
    });
    const { cards } = await openPage();
    expect(within(cards[0]!).getByText('The project on the form is closed.')).toBeTruthy();
  });

  it('shows a refused decision and does not reload', async () => {
    const { backend, cards } = await openPage(() => ({
      status: 400,
      body: {
        code: '22023',
        message: 'this form was already accepted; a decision cannot be changed.',
      },
    }));
    decide(cards[0]!, 'Reject');
    expect((await screen.findByRole('alert')).textContent).toBe(
      'Not possible: this form was already accepted; a decision cannot be changed.',
    );
    expect(backend.loads()).toBe(1);
  });
});

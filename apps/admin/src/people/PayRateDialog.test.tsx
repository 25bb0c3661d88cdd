import { cleanup, render, screen, waitFor } from '@testing-library/preact';
import userEvent from '@testing-library/user-event';
import type { ComponentChildren } from 'preact';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { companyCalendar, CompanyCalendarProvider } from '../core/companyCalendar';
import type { SentRequest } from '../core/testing/fakeFetch';
import { signedInClient, writes } from '../projects/testing/signedInClient';
import { PayRateDialog } from './PayRateDialog';

afterEach(cleanup);

const COMPANY = 'a1000000-0000-4000-8000-000000000000';
const WES = 'a2000000-0000-4000-8000-000000000004';

// The company's day is 2 March 2026, whatever this PC's clock says.
const calendar = companyCalendar('America/Vancouver', Date.UTC(2026, 2, 2, 20) - Date.now());
const OnTheCompanyCalendar = ({ children }: { children: ComponentChildren }) => (
  <CompanyCalendarProvider value={calendar}>{children}</CompanyCalendarProvider>
);

async function open(options: { rates?: unknown[]; hold?: Promise<void>; saved?: unknown }) {
  const { client, requests } = await signedInClient(async (request: SentRequest) => {
    if (request.path.startsWith('/rest/v1/member_pay_rates')) {
      if (options.hold) await options.hold;
      return { body: options.rates ?? [] };
    }
    if (request.path === '/rest/v1/rpc/pay_rate_set') return { body: options.saved };
    return { status: 204 };
  });
  const notify = vi.fn();
  render(
    <PayRateDialog
      client={client}
      companyId={COMPANY}
      memberId={WES}
      name="Wes Worker"
      notify={notify}
      onClose={() => undefined}
    />,
    { wrapper: OnTheCompanyCalendar },
  );
  return { requests, notify, user: userEvent.setup() };
}

const rate = (id: string, from: string, cents: number) => ({
  id,
  member_id: WES,
  effective_from: from,
  rate_cents: cents,
  note: null,
});

describe('the pay rate dialog', () => {
  it('saves nothing before it has read the rates', async () => {
    let release = () => {};
    const hold = new Promise<void>((resolve) => (release = resolve));
    const { requests, user } = await open({ hold, saved: { id: 'r9', corrected: false } });
    await user.type(screen.getByLabelText('Hourly rate ($)'), '35{Enter}');
    expect(screen.getByRole('button', { name: 'Save rate' })).toHaveProperty('disabled', true);
    expect(writes(requests)).toEqual([]);
    release();
    await waitFor(() =>
      expect(screen.getByRole('button', { name: 'Save rate' })).toHaveProperty('disabled', false),
    );
  });

  it('takes a correction from the database, and its Undo puts the replaced rate back', async () => {
    // The dialog's list has no rate on 2 March; the database had one (saved meanwhile).
    const { requests, notify, user } = await open({
      saved: { id: 'r1', corrected: true, previous_rate_cents: 3000, previous_note: 'Start' },
    });
    await screen.findByText('No rate yet');
    await user.type(screen.getByLabelText('Hourly rate ($)'), '35');
    await user.click(screen.getByRole('button', { name: 'Save rate' }));
    await waitFor(() => expect(notify).toHaveBeenCalled());
    expect(notify.mock.calls[0]![0]).toBe('Rate from Mon, Mar 2 corrected for Wes Worker.');
    await (notify.mock.calls[0]![1] as () => Promise<void>)();
    expect(writes(requests).map(([, table, body]) => [table, body])).toEqual([
      [
        'rpc/pay_rate_set',
        {
          p_tenant_id: COMPANY,
          p_member_id: WES,
          p_effective_from: '2026-03-02',
          p_rate_cents: 3500,
          p_note: null,
        },
      ],
      [
        'rpc/pay_rate_set',
        {
          p_tenant_id: COMPANY,
          p_member_id: WES,
          p_effective_from: '2026-03-02',
          p_rate_cents: 3000,
          p_note: 'Start',
        },
      ],
    ]);
  });

  it("reads the rate of the company's today, and what starts after it", async () => {
    await open({ rates: [rate('r2', '2026-03-03', 3600), rate('r1', '2026-03-02', 3400)] });
    await screen.findByText('$34.00 / h', { selector: 'strong' });
    const later = screen.getByText('starts later').closest('tr')!;
    expect(later.textContent).toContain('Tue, Mar 3');
  });
});

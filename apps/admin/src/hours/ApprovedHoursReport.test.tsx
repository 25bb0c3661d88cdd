import { cleanup, render, screen, within } from '@testing-library/preact';
import { afterEach, describe, expect, it } from 'vitest';
import { signedInClient } from '../projects/testing/signedInClient';
import { ApprovedHoursReport } from './ApprovedHoursReport';
import type { PersonSummary } from './payPeriodRules';

afterEach(cleanup);

const person = (over: Partial<PersonSummary>): PersonSummary => ({
  member_id: 'm1',
  name: 'Ana Silva',
  employee_id: '',
  entered: 0,
  approved: 0,
  exported: 3,
  entered_ids: [],
  entered_versions: [],
  approved_ids: [],
  total: 0,
  regular: 0,
  overtime: 0,
  double_time: 0,
  ...over,
});

describe('the approved hours report', () => {
  it('names each person by their employee ID and adds up the period', async () => {
    const { client } = await signedInClient(() => ({ body: [] }));
    render(
      <ApprovedHoursReport
        client={client}
        companyId="a1000000-0000-4000-8000-000000000000"
        summary={{
          period_start: '2026-01-04',
          period_end: '2026-01-17',
          people: [
            person({ employee_id: 'EMP-001', total: 45.25, regular: 40, overtime: 5.25 }),
            person({
              member_id: 'm2',
              name: 'Bo Chen',
              total: 13,
              regular: 8,
              overtime: 4,
              double_time: 1,
            }),
          ],
        }}
        run={async () => true}
        busy={false}
        notify={() => undefined}
      />,
    );
    const rows = screen.getAllByRole('row').map((row) => row.textContent);
    expect(rows).toEqual([
      'PersonEmployee IDRegularOvertimeDouble timeTotal',
      'Ana SilvaEMP-001405.25045.25',
      'Bo Chen—84113',
      'Total489.25158.25',
    ]);
    expect(within(screen.getAllByRole('row').at(-1)!).getByRole('rowheader').textContent).toBe(
      'Total',
    );
  });
});

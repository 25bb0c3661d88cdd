import { Button, NumberInput, Panel, Select, StatusBox, TextInput } from '@gantrex/theme/controls';
import { useState } from 'preact/hooks';
import type { BackendClient } from '../core/api';
import type { Notify } from '../core/shell/useToast';
import type { PanelLeadRow } from './leadPanelData';
import { LOST_REASONS } from './leadValues';
import {
  NEXT_ACTION_MAX,
  salesFormOf,
  salesProblem,
  salesRow,
  type SalesForm,
  type SalesRow,
} from './salesRules';
import { useLeadAction } from './useLeadAction';

export interface SalesPanelProps {
  client: BackendClient;
  companyId: string;
  lead: PanelLeadRow;
  notify: Notify;
  onSaved: () => void;
}

function firstContactText(time: string | null): string {
  if (!time) return 'Not contacted yet';
  const when = new Date(time);
  return Number.isNaN(when.getTime())
    ? 'Not contacted yet'
    : `First contact ${when.toLocaleDateString()}`;
}

/** What happens next, the chance to win, our bid and, for a lost lead, why. */
export function SalesPanel({ client, companyId, lead, notify, onSaved }: SalesPanelProps) {
  const [form, setForm] = useState<SalesForm>(() => salesFormOf(lead));
  const { error, busy, run } = useLeadAction();
  const edit = (patch: Partial<SalesForm>) => setForm({ ...form, ...patch });
  const filter = `id=eq.${encodeURIComponent(lead.id)}&tenant_id=eq.${encodeURIComponent(companyId)}`;

  async function write(row: SalesRow): Promise<void> {
    const changed = await client.update('leads', filter, row);
    if (changed.length === 0) throw new Error('Not allowed: this lead could not be changed.');
  }

  function save(): void {
    void run(async () => {
      const problem = salesProblem(form);
      if (problem) throw new Error(problem);
      const before: SalesRow = {
        next_action: lead.next_action,
        probability_pct: lead.probability_pct,
        bid_cents: lead.bid_cents,
        lost_reason: lead.lost_reason,
      };
      await write(salesRow(form));
      notify('Sales details saved.', async () => {
        await write(before);
        onSaved();
      });
      onSaved();
    });
  }

  return (
    <Panel title="Sales">
      <form
        class="crm-lead-form-grid"
        aria-label="Sales details"
        onSubmit={(event) => {
          event.preventDefault();
          save();
        }}
      >
        <TextInput
          label="Next action"
          help="What happens next, e.g. “Call site super Tuesday”."
          maxLength={NEXT_ACTION_MAX}
          value={form.next_action}
          onInput={(event) => edit({ next_action: event.currentTarget.value })}
        />
        <NumberInput
          label="Chance to win (%)"
          inputMode="numeric"
          value={form.probability}
          onInput={(event) => edit({ probability: event.currentTarget.value })}
        />
        <NumberInput
          label="Our bid ($)"
          inputMode="decimal"
          value={form.bid}
          onInput={(event) => edit({ bid: event.currentTarget.value })}
        />
        {lead.status === 'lost' && (
          <Select
            label="Why lost"
            options={[{ value: '', label: 'Not given' }, ...LOST_REASONS]}
            value={form.lost_reason}
            onChange={(event) => edit({ lost_reason: event.currentTarget.value })}
          />
        )}
        {error && <StatusBox tone="error">{error}</StatusBox>}
        <div class="crm-lead-actions">
          <Button type="submit" busy={busy}>
            Save sales details
          </Button>
          <span class="crm-lead-muted">{firstContactText(lead.first_contact_at)}</span>
        </div>
      </form>
    </Panel>
  );
}

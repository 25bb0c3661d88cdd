import { Checkbox, Panel, StatusBox } from '@gantrex/theme/controls';
import type { BackendClient } from '../core/api';
import type { Notify } from '../core/shell/useToast';
import { useAction } from '../core/useAction';

export interface Usage {
  used: number;
  cap: number | null;
  resets_on: string | null;
  auto_enrich: boolean;
}

/** The contact search usage, checked; null when it is not readable. */
export function readUsage(value: unknown): Usage | null {
  if (!value || typeof value !== 'object') return null;
  const row = value as Record<string, unknown>;
  if (typeof row.used !== 'number') return null;
  return {
    used: row.used,
    cap: typeof row.cap === 'number' ? row.cap : null,
    resets_on: typeof row.resets_on === 'string' ? row.resets_on : null,
    auto_enrich: row.auto_enrich === true,
  };
}

const MONTHS = ['Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun', 'Jul', 'Aug', 'Sep', 'Oct', 'Nov', 'Dec'];

/** "Jan 5" of an ISO date; empty for anything else. */
export function shortResetDate(iso: string | null): string {
  const match = iso ? /^(\d{4})-(\d{2})-(\d{2})$/.exec(iso) : null;
  const month = match ? MONTHS[Number(match[2]) - 1] : undefined;
  return match && month ? `${month} ${Number(match[3])}` : '';
}

/** The share of the cap used, as the meter draws it. */
export function usedShare(used: number, cap: number): number {
  if (cap <= 0) return 100;
  return Math.min(100, Math.round((used / cap) * 100));
}

interface ContactSearchPanelProps {
  client: BackendClient;
  companyId: string;
  notify: Notify;
  usage: Usage;
  onChanged: () => void;
}

/** Whether contact searches start by themselves, and this month's searches. */
export function ContactSearchPanel({
  client,
  companyId,
  notify,
  usage,
  onChanged,
}: ContactSearchPanelProps) {
  const { error, busy, run } = useAction();

  function toggle(on: boolean): void {
    void run(async () => {
      await client.rpc('crm_set_auto_enrich', { p_tenant_id: companyId, p_on: on });
      notify(
        on
          ? 'Contacts are now found automatically when you save a lead.'
          : 'Automatic contact search is off. Use “Find contact” on a lead.',
      );
      onChanged();
    });
  }

  return (
    <Panel title="Contact search">
      {error && <StatusBox tone="error">{error}</StatusBox>}
      <p>
        When you save a permit as a lead, we look for the builder’s email and phone on their own
        website and Google, and keep proof of where each one was found (Canada’s anti-spam law).
      </p>
      <Checkbox
        label="Find contacts automatically when I save a lead"
        checked={usage.auto_enrich}
        disabled={busy}
        onChange={(event) => toggle(event.currentTarget.checked)}
      />
      <p>
        <strong>
          {usage.cap === null
            ? `${usage.used} this month (no monthly limit)`
            : `${usage.used} of ${usage.cap} this month`}
        </strong>
        {usage.cap !== null && usage.resets_on && ` · resets ${shortResetDate(usage.resets_on)}`}
      </p>
      {usage.cap !== null && (
        <meter
          class="le-meter"
          aria-label="Contact searches used this month"
          min={0}
          max={100}
          value={usedShare(usage.used, usage.cap)}
        />
      )}
      <p class="le-note">Builders another search already found are free and do not count.</p>
    </Panel>
  );
}

import { Skeleton, StatusBox } from '@gantrex/theme/controls';
import { SETTINGS_LOADING, settingsFailed, type LookupsState } from './lookups';

/** In place of a preview or sums while the company's settings are not read: never made-up rates. */
export function LookupsPending({ state }: { state: LookupsState }) {
  if (state.status === 'failed') {
    return <StatusBox tone="error">{settingsFailed(state.error)}</StatusBox>;
  }
  return (
    <div class="bill-pending">
      <p class="bill-sub" aria-hidden="true">
        {SETTINGS_LOADING}
      </p>
      <Skeleton lines={6} label={SETTINGS_LOADING} />
    </div>
  );
}

import { Button, Checkbox, StatusBox } from '@gantrex/theme/controls';
import type { ComponentChildren } from 'preact';
import type { BackendClient } from '../core/api';
import type { FieldData } from './fieldData';
import './safety.css';
import { useFieldData } from './useFieldData';

export type Act = (label: string, action: () => Promise<unknown>) => Promise<boolean>;

export interface FieldFrameProps {
  client: BackendClient;
  company: string;
  /** The page's own section, once the first load is in. */
  children: (data: FieldData, act: Act) => ComponentChildren;
}

export const MODULE_OFF =
  'Field Safety is turned OFF for this company: its forms are hidden (not deleted).';

/** What the field pages share: the toolbar, the module warning, the error and success lines. */
export function FieldFrame({ client, company, children }: FieldFrameProps) {
  const { data, error, success, auto, setAuto, refresh, act } = useFieldData(client, company);
  return (
    <section class="shell-page sfy-page">
      <div class="sfy-toolbar">
        <span class="sfy-updated">Updated {data ? data.loadedAt.toLocaleTimeString() : '…'}</span>
        <Checkbox
          label="refresh every 10 s"
          checked={auto}
          onChange={(event) => setAuto(event.currentTarget.checked)}
        />
        <Button size="small" onClick={refresh}>
          Refresh now
        </Button>
      </div>
      {data?.fieldSafetyOn === false && <StatusBox tone="warning">{MODULE_OFF}</StatusBox>}
      {error && (
        <p class="sfy-error" role="alert">
          {error}
        </p>
      )}
      {success && (
        <p class="sfy-success" role="status">
          {success}
        </p>
      )}
      {data ? children(data, act) : !error && <p class="shell-loading">Loading…</p>}
    </section>
  );
}

import { companyColour } from '@gantrex/theme';
import { Button, Checkbox, Panel } from '@gantrex/theme/controls';
import { useRef, useState } from 'preact/hooks';
import type { BackendClient } from '../core/api';
import type { ActionRunner } from '../core/useAction';
import type { Notify } from '../core/shell/useToast';
import { CLEAR_OPTION, LOGO_TYPES, makeLogo } from './logoImage';

export interface LogoPanelProps {
  client: BackendClient;
  companyId: string;
  tenantName: string;
  isOwner: boolean;
  /** The logo as a data URL, or null. */
  logo: string | null;
  onLogo: (png: string | null) => void;
  notify: Notify;
  action: ActionRunner;
}

const DATA_URL_PREFIX = 'data:image/png;base64,';

/** The stored base64 text of a shown logo. */
function storedText(logo: string | null): string | null {
  return logo && logo.startsWith(DATA_URL_PREFIX) ? logo.slice(DATA_URL_PREFIX.length) : null;
}

function PreviewBar({
  mode,
  logo,
  tenantName,
  companyId,
}: {
  mode: 'light' | 'dark';
  logo: string | null;
  tenantName: string;
  companyId: string;
}) {
  return (
    <figure class={`co-preview gx-theme-${mode}`}>
      <div class="co-preview-bar">
        {logo ? (
          <img class="co-logo" src={logo} alt={mode === 'light' ? `${tenantName} logo` : ''} />
        ) : (
          <>
            <span
              class="topbar-dot"
              style={{ backgroundColor: companyColour(companyId) }}
              aria-hidden="true"
            />
            <strong>{tenantName}</strong>
          </>
        )}
      </div>
      <figcaption>{mode === 'light' ? 'Light mode' : 'Dark mode'}</figcaption>
    </figure>
  );
}

/** The company logo: its preview in both colour modes, and for the owner the controls to change it. */
export function LogoPanel({
  client,
  companyId,
  tenantName,
  isOwner,
  logo,
  onLogo,
  notify,
  action,
}: LogoPanelProps) {
  const [clear, setClear] = useState(true);
  const input = useRef<HTMLInputElement>(null);
  const { busy, run } = action;

  const setLogo = async (png: string | null) => {
    await client.rpc('admin_set_logo', { p_tenant_id: companyId, p_png_base64: png });
    onLogo(png);
  };

  function change(file: File | null): void {
    void run(async () => {
      const previous = storedText(logo);
      const png = file ? await makeLogo(file, clear) : null;
      await setLogo(png);
      notify(file ? 'Logo saved.' : 'Logo removed.', () => setLogo(previous));
    });
  }

  return (
    <Panel title="Logo">
      <p class="ppl-note">
        Shown in the top bar for everyone in {tenantName}, with no box behind it. Best: a wide logo
        with a clear (transparent) or plain white background. PNG, JPG or WebP. It is made smaller
        automatically.
      </p>
      <div class="co-previews" role="group" aria-label="Preview of the top bar">
        <PreviewBar mode="light" logo={logo} tenantName={tenantName} companyId={companyId} />
        <PreviewBar mode="dark" logo={logo} tenantName={tenantName} companyId={companyId} />
      </div>
      {isOwner ? (
        <div class="co-logo-actions">
          <input
            ref={input}
            type="file"
            hidden
            accept={LOGO_TYPES.join(',')}
            aria-label="Logo picture"
            onChange={(event) => {
              const file = event.currentTarget.files?.[0] ?? null;
              // Emptied at once, so choosing the same file again is a new choice.
              event.currentTarget.value = '';
              if (file) change(file);
            }}
          />
          <Button variant="primary" disabled={busy} onClick={() => input.current?.click()}>
            {busy ? 'Saving…' : logo ? 'Change logo…' : 'Choose logo…'}
          </Button>
          {logo && (
            <Button disabled={busy} onClick={() => change(null)}>
              Remove logo
            </Button>
          )}
          <Checkbox
            label={` ${CLEAR_OPTION} (for the next upload)`}
            checked={clear}
            onChange={(event) => setClear(event.currentTarget.checked)}
          />
        </div>
      ) : (
        <p>Only the company owner can change the logo.</p>
      )}
    </Panel>
  );
}

import type { ComponentType } from 'preact';
import { useEffect, useState } from 'preact/hooks';
import { errorText } from '../core/errorText';
import type { LeadPanelKey, LeadPanelProps } from '../core/shell/leadPanels';
import { leadPanelLoaders } from '../core/shell/leadPanels';

/** A panel of the lead page whose view lives in another feature folder; nothing while no folder offers it. */
export function FolderPanel({ panel, props }: { panel: LeadPanelKey; props: LeadPanelProps }) {
  const [view, setView] = useState<ComponentType<LeadPanelProps> | null>(null);
  const [failure, setFailure] = useState('');
  useEffect(() => {
    const loader = leadPanelLoaders[panel];
    if (!loader) return;
    let current = true;
    loader().then(
      (module) => current && setView(() => module.default),
      (error: unknown) => current && setFailure(errorText(error)),
    );
    return () => {
      current = false;
    };
  }, [panel]);
  if (!leadPanelLoaders[panel]) return null;
  if (failure) return <p role="alert">{failure}</p>;
  if (!view) return <p class="crm-lead-muted">Loading…</p>;
  const View = view;
  return <View {...props} />;
}

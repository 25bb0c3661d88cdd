import { StatusBox } from '@gantrex/theme/controls';
import type { ComponentType } from 'preact';
import { useEffect, useState } from 'preact/hooks';
import type { BackendClient } from '../core/api';
import type { Notify } from '../core/shell/useToast';
import { useAction } from '../core/useAction';
import { BurdenPanel } from './BurdenPanel';
import { ExportPanel } from './ExportPanel';
import { LogoPanel } from './LogoPanel';
import './people.css';

/** What the documents panel of the billing area takes. */
export interface DocumentsPanelProps {
  client: BackendClient;
  companyId: string;
  isOwner: boolean;
  notify: Notify;
  logo: string | null;
}

// The documents panel belongs to the documents area and may not be in this
// build; the page shows it when it is, loaded on first use.
const documentsPanel = import.meta.glob<{ default: ComponentType<DocumentsPanelProps> }>(
  '../templates/DocumentsPanel.tsx',
);

function useDocumentsPanel(): ComponentType<DocumentsPanelProps> | null {
  const [panel, setPanel] = useState<ComponentType<DocumentsPanelProps> | null>(null);
  useEffect(() => {
    const load = Object.values(documentsPanel)[0];
    if (!load) return;
    let alive = true;
    void load().then((module) => {
      if (alive) setPanel(() => module.default);
    });
    return () => {
      alive = false;
    };
  }, []);
  return panel;
}

export interface CompanyPageProps {
  client: BackendClient;
  companyId: string;
  tenantName: string;
  isOwner: boolean;
  hoursOn: boolean;
  logo: string | null;
  onLogo: (png: string | null) => void;
  notify: Notify;
}

/** The Company page: the logo, the labour burden, the documents' settings and the export. */
export default function CompanyPage(props: CompanyPageProps) {
  const { client, companyId, isOwner, hoursOn, logo, notify } = props;
  const action = useAction();
  const DocumentsPanel = useDocumentsPanel();
  return (
    <section class="ppl-page co-page">
      <h1>Company</h1>
      {action.error && <StatusBox tone="error">{action.error}</StatusBox>}
      <LogoPanel {...props} action={action} />
      {isOwner && hoursOn && <BurdenPanel client={client} companyId={companyId} notify={notify} />}
      {DocumentsPanel && (
        <DocumentsPanel
          client={client}
          companyId={companyId}
          isOwner={isOwner}
          notify={notify}
          logo={logo}
        />
      )}
      {isOwner && (
        <ExportPanel client={client} companyId={companyId} tenantName={props.tenantName} />
      )}
    </section>
  );
}

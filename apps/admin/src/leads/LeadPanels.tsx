import { StatusBox } from '@gantrex/theme/controls';
import { useEffect, useRef, useState } from 'preact/hooks';
import type { BackendClient } from '../core/api';
import type { Role } from '../core/companies';
import type { LeadPanelProps, PanelCustomer } from '../core/shell/leadPanels';
import type { Notify } from '../core/shell/useToast';
import { FolderPanel } from './FolderPanel';
import { leadErrorText } from './leadErrorText';
import { loadPanelData, type PanelData } from './leadPanelData';
import { PermitPanel } from './PermitPanel';
import { SalesPanel } from './SalesPanel';
import { TimelinePanel } from './TimelinePanel';

export interface LeadPanelsProps {
  client: BackendClient;
  companyId: string;
  leadId: string;
  customer: PanelCustomer | null;
  names: Map<string, string>;
  myRole: Role;
  notify: Notify;
  formChanged: boolean;
  reloads: number;
  onLeadChanged: () => void;
}

/** Under the lead form: the contact search, the permit, the sales details, the contact panel and the timeline. */
export function LeadPanels(props: LeadPanelsProps) {
  const { client, companyId, leadId, reloads } = props;
  const [data, setData] = useState<PanelData | null>(null);
  const [failure, setFailure] = useState('');
  // The sales details and the timeline change only what these panels show.
  const [own, setOwn] = useState(0);
  const latest = useRef(0);
  const panelsChanged = () => setOwn((count) => count + 1);

  useEffect(() => {
    const ticket = ++latest.current;
    loadPanelData(client, companyId, leadId)
      .then((answer) => {
        if (ticket !== latest.current) return;
        setData(answer);
        setFailure('');
      })
      .catch((error: unknown) => {
        if (ticket === latest.current) setFailure(leadErrorText(error));
      });
    return () => {
      latest.current += 1;
    };
  }, [client, companyId, leadId, reloads, own]);

  if (failure) return <StatusBox tone="error">{failure}</StatusBox>;
  const lead = data?.lead;
  if (!data || !lead) return null;

  const panelProps: LeadPanelProps = {
    client,
    companyId,
    lead,
    customer: props.customer,
    myRole: props.myRole,
    notify: props.notify,
    formChanged: props.formChanged,
    reloads: reloads + own,
    onLeadChanged: props.onLeadChanged,
  };
  const salesKey = [
    reloads + own,
    lead.next_action,
    lead.probability_pct,
    lead.bid_cents,
    lead.lost_reason,
    lead.status,
  ].join('|');

  return (
    <div class="crm-lead-panels">
      <FolderPanel panel="contacts" props={panelProps} />
      {lead.permit_snapshot && <PermitPanel snapshot={lead.permit_snapshot} />}
      <SalesPanel
        key={salesKey}
        client={client}
        companyId={companyId}
        lead={lead}
        notify={props.notify}
        onSaved={panelsChanged}
      />
      <FolderPanel panel="email" props={panelProps} />
      <TimelinePanel
        client={client}
        companyId={companyId}
        leadId={leadId}
        activities={data.activities}
        names={props.names}
        notify={props.notify}
        onAdded={panelsChanged}
      />
    </div>
  );
}

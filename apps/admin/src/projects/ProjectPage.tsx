import { Button, Pill, StatusBox, Tabs } from '@gantrex/theme/controls';
import { useCallback, useEffect, useMemo, useRef, useState } from 'preact/hooks';
import { useCompanyCalendar } from '../core/companyCalendar';
import { loadDefaultProvince } from '../core/defaultProvince';
import { errorText } from '../core/errorText';
import type { PageProps } from '../core/shell/pages';
import { routeHash } from '../core/shell/routes';
import { useAction } from '../core/useAction';
import { HoldbackPanel } from '../billing/HoldbackPanel';
import { contractCardHoldback, type HoldbackLedger, loadLedger } from '../billing/holdbackLedger';
import { CrewTab } from './CrewTab';
import { EditProjectDialog } from './EditProjectDialog';
import { FolderTab, tabOffered } from './FolderTab';
import { HoursTab } from './HoursTab';
import { InvoicesTab } from './InvoicesTab';
import { MilestonesTab } from './MilestonesTab';
import { orderMilestones } from './milestoneRules';
import { changeProject, type ProjectChange } from './projectChange';
import { ProjectDot } from './ProjectDot';
import { projectDates } from './projectDates';
import { ProjectName } from './ProjectName';
import type { ProjectPageData } from './projectPageData';
import { loadProjectPage, NOT_FOUND } from './projectPageData';
import { ProjectReport } from './ProjectReport';
import { projectStatus } from './projectRules';
import type { ProjectSummary, ProjectTab } from './projectSummary';
import { missingRateWarning, noBurdenWarning, projectTabs, readSummary } from './projectSummary';
import './projects.css';
import { SummaryCards } from './SummaryCards';

export type ProjectPageProps = Pick<
  PageProps,
  'id' | 'client' | 'companyId' | 'go' | 'notify' | 'fieldOn' | 'crmOn' | 'myRole'
>;

const TAB_LABELS: Record<Exclude<ProjectTab, 'crew'>, string> = {
  hours: 'Hours',
  milestones: 'Milestones',
  invoices: 'Invoices',
  expenses: 'Expenses',
  jobsite: 'Jobsite check',
};

/** The project page: header, facts, figures, warnings and tabs; the report on request. */
export function ProjectPage({
  id,
  client,
  companyId,
  go,
  notify,
  crmOn,
  myRole,
}: ProjectPageProps) {
  const calendar = useCompanyCalendar();
  const [data, setData] = useState<ProjectPageData | null>(null);
  const [summary, setSummary] = useState<ProjectSummary | null>(null);
  // The holdback, for the Contract card; a project that keeps none says nothing of it.
  const [holdback, setHoldback] = useState<HoldbackLedger | null>(null);
  const [notFound, setNotFound] = useState(false);
  const [reloads, setReloads] = useState(0);
  const [tab, setTab] = useState<ProjectTab>('hours');
  const [editing, setEditing] = useState<{ province: string } | null>(null);
  const [reportOpen, setReportOpen] = useState(false);
  const [startNewSignal, setStartNewSignal] = useState(0);
  const { error, setError, busy, run } = useAction();
  // Answers of an older load are dropped: a later change has asked again.
  const latest = useRef(0);

  const reload = useCallback(() => setReloads((n) => n + 1), []);

  useEffect(() => {
    const ticket = ++latest.current;
    const fresh = () => ticket === latest.current;
    loadProjectPage(client, companyId, id, crmOn).then(
      (loaded) => {
        if (!fresh()) return;
        setData(loaded);
        setNotFound(false);
      },
      (failure: unknown) => {
        if (!fresh()) return;
        if (failure instanceof Error && failure.message === NOT_FOUND) setNotFound(true);
        setError(errorText(failure));
      },
    );
    client.rpc('project_summary', { p_tenant_id: companyId, p_project_id: id }).then(
      (answer) => fresh() && setSummary(readSummary(answer, calendar.today())),
      (failure: unknown) => {
        if (!fresh()) return;
        setSummary(null);
        setError(errorText(failure));
      },
    );
    loadLedger(client, companyId, id).then(
      (ledger) => fresh() && setHoldback(ledger),
      () => fresh() && setHoldback(null),
    );
    return () => {
      latest.current += 1;
    };
  }, [client, companyId, id, crmOn, reloads]);

  const offered = useMemo(
    () => ({ expenses: tabOffered('expenses'), jobsite: tabOffered('jobsite') }),
    [],
  );
  const tabs = projectTabs(summary, myRole, offered);
  const shownTab = tabs.includes(tab) ? tab : (tabs[0] ?? 'crew');

  if (!data) {
    return (
      <section class="pj-page">
        {notFound ? (
          <>
            <StatusBox tone="error">{NOT_FOUND}</StatusBox>
            <div>
              <Button onClick={() => go({ page: 'projects' })}>← Back to projects</Button>
            </div>
          </>
        ) : (
          <>
            <p>Loading…</p>
            {error && <StatusBox tone="error">{error}</StatusBox>}
          </>
        )}
      </section>
    );
  }

  const { project, site, lead } = data;
  const status = projectStatus(project);
  const active = project.status === 'active';
  const customerName = data.customers.find((c) => c.id === project.customer_id)?.name ?? '';
  const siteAddress = site?.site_address?.trim() ?? '';
  const milestones = orderMilestones(data.milestones);
  const today = summary?.as_of ?? calendar.today();

  const change = (next: ProjectChange) =>
    void run(() => changeProject(client, companyId, project, next, notify, reload));

  const openEdit = () =>
    void run(async () => {
      setEditing({ province: await loadDefaultProvince(client, companyId) });
    });

  const tabProps = {
    client,
    companyId,
    projectId: project.id,
    myRole,
    notify,
    milestones: milestones.map((m) => ({ id: m.id, name: m.name })),
    startNewSignal,
    onChanged: reload,
  };

  const missing = summary ? missingRateWarning(summary) : '';
  const noBurden = summary ? noBurdenWarning(summary) : '';

  return (
    <section class="pj-page pj-detail">
      <a class="pj-back" href={routeHash({ page: 'projects' })}>
        ← Projects
      </a>
      <header class="pj-head">
        <ProjectDot colour={project.color} />
        <h1 class="pj-title">
          <ProjectName
            name={project.name}
            setError={setError}
            disabled={busy}
            onRename={(name) => change({ name })}
          />
        </h1>
        <Pill tone={status.tone}>{status.label}</Pill>
      </header>

      <div class="pj-actions">
        <Button disabled={busy} onClick={openEdit}>
          Edit
        </Button>
        {summary?.invoices && (
          <Button
            disabled={busy}
            onClick={() => go({ page: 'invoices', project: project.id, create: true })}
          >
            New invoice
          </Button>
        )}
        {summary?.expenses && offered.expenses && (
          <Button
            disabled={busy}
            onClick={() => {
              setTab('expenses');
              setStartNewSignal((n) => n + 1);
            }}
          >
            Add expense
          </Button>
        )}
        {summary && (
          <Button disabled={busy} onClick={() => setReportOpen(true)}>
            Report (PDF)
          </Button>
        )}
        {active ? (
          <Button variant="danger" disabled={busy} onClick={() => change({ status: 'closed' })}>
            Close project
          </Button>
        ) : (
          <Button disabled={busy} onClick={() => change({ status: 'active' })}>
            Open again
          </Button>
        )}
      </div>

      <p class="pj-facts">
        {customerName && <span>Customer: {customerName}</span>}
        {(project.start_date || project.end_date) && (
          <span>Dates: {projectDates(project, calendar.dayLabel)}</span>
        )}
        {project.permit_number && <span>Permit: {project.permit_number}</span>}
        <span class="pj-address">
          {siteAddress ? (
            `Site: ${siteAddress}`
          ) : active ? (
            <span class="pj-warning">⚠ no address (use Edit)</span>
          ) : (
            '—'
          )}
        </span>
      </p>
      {project.notes && <p class="pj-notes">{project.notes}</p>}
      {error && <StatusBox tone="error">{error}</StatusBox>}

      {crmOn && lead && (
        <p class="pj-lead">
          From lead <a href={routeHash({ page: 'lead', id: lead.id })}>{lead.name}</a>
          {lead.customerId && (
            <>
              {' · Customer '}
              <a href={routeHash({ page: 'customer', id: lead.customerId })}>{lead.customerName}</a>
            </>
          )}
        </p>
      )}

      {reportOpen && summary && (
        <ProjectReport
          client={client}
          companyId={companyId}
          project={project}
          customerName={customerName}
          siteAddress={siteAddress}
          summary={summary}
          notify={(message) => notify(message)}
          onClose={() => setReportOpen(false)}
        />
      )}

      {summary && <SummaryCards summary={summary} holdback={contractCardHoldback(holdback)} />}

      {missing && (
        <StatusBox
          tone="warning"
          action={<Button onClick={() => go({ page: 'crew' })}>Open Crew to set pay rates</Button>}
        >
          {missing}
        </StatusBox>
      )}
      {noBurden && (
        <StatusBox
          tone="warning"
          action={<Button onClick={() => go({ page: 'company' })}>Open Company settings</Button>}
        >
          {noBurden}
        </StatusBox>
      )}

      <Tabs
        label="Project sections"
        tabs={tabs.map((key) => ({
          value: key,
          label: key === 'crew' ? `Crew (${data.crew.length})` : TAB_LABELS[key],
        }))}
        value={shownTab}
        onChange={(next) => {
          // A press of "Add expense" is taken once: a later visit to the tab
          // opens it as it is, not with a new form.
          setStartNewSignal(0);
          setTab(next);
        }}
      />
      <div class="pj-tab-body">
        {shownTab === 'hours' && summary && <HoursTab summary={summary} />}
        {shownTab === 'milestones' && summary && (
          <MilestonesTab
            client={client}
            companyId={companyId}
            projectId={project.id}
            summary={summary}
            milestones={data.milestones}
            myRole={myRole}
            notify={notify}
            onChanged={reload}
          />
        )}
        {shownTab === 'invoices' && (
          <>
            <HoldbackPanel
              client={client}
              companyId={companyId}
              projectId={project.id}
              notify={notify}
              go={go}
              onChanged={reload}
            />
            <InvoicesTab
              client={client}
              companyId={companyId}
              projectId={project.id}
              today={today}
            />
          </>
        )}
        {shownTab === 'expenses' && <FolderTab tab="expenses" props={tabProps} />}
        {shownTab === 'jobsite' && <FolderTab tab="jobsite" props={tabProps} />}
        {shownTab === 'crew' && (
          <CrewTab
            client={client}
            companyId={companyId}
            project={project}
            members={data.members}
            crew={data.crew}
            notify={notify}
            busy={busy}
            run={run}
            reload={reload}
          />
        )}
      </div>

      {editing && (
        <EditProjectDialog
          client={client}
          companyId={companyId}
          project={project}
          site={site}
          customers={data.customers}
          defaultProvince={editing.province}
          notify={notify}
          onClose={() => setEditing(null)}
          onSaved={reload}
        />
      )}
    </section>
  );
}

export default ProjectPage;

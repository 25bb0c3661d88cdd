// A stand-in frame for the browser tests of the projects area: the real
// client, page and dialog, with a message line and Undo in place of the app
// shell's. The tests call window.gxProjects.start.

import '@gantrex/theme/office.css';
import { render } from 'preact';
import { useCallback, useEffect, useState } from 'preact/hooks';
import type { BackendClient } from '../../core/api';
import { createClient } from '../../core/api';
import { errorText } from '../../core/errorText';
import { routeHash } from '../../core/shell/routes';
import { EditProjectDialog } from '../EditProjectDialog';
import { ProjectsPage } from '../ProjectsPage';
import type { CustomerChoice, Notify, ProjectRow, Route, SiteRow } from '../types';

interface Toast {
  message: string;
  undo?: () => Promise<unknown>;
}

const PROJECT_COLUMNS =
  'id,tenant_id,name,status,created_at,customer_id,start_date,end_date,notes,color,permit_number,on_hold';
const SITE_COLUMNS =
  'id,tenant_id,project_id,name,address_parts,site_address,contact_name,contact_phone,site_contact,known_hazards';

function ProjectHeading(props: {
  client: BackendClient;
  companyId: string;
  id: string;
  notify: Notify;
}) {
  const { client, companyId, id, notify } = props;
  const [project, setProject] = useState<ProjectRow | null>(null);
  const [site, setSite] = useState<SiteRow | null>(null);
  const [customers, setCustomers] = useState<CustomerChoice[]>([]);
  const [editing, setEditing] = useState(false);
  const [loads, setLoads] = useState(0);
  useEffect(() => {
    const company = `tenant_id=eq.${companyId}`;
    void Promise.all([
      client.select<ProjectRow>('projects', `select=${PROJECT_COLUMNS}&id=eq.${id}&${company}`),
      client.select<SiteRow>(
        'project_sites',
        `select=${SITE_COLUMNS}&project_id=eq.${id}&${company}`,
      ),
      client
        .select<CustomerChoice>('customers', `select=id,name&${company}&order=name.asc&limit=1000`)
        .catch(() => []),
    ]).then(([projects, sites, found]) => {
      setProject(projects[0] ?? null);
      setSite(sites.at(-1) ?? null);
      setCustomers(found);
    });
  }, [id, loads]);
  if (!project) return <p>Loading…</p>;
  return (
    <section>
      <h1>{project.name}</h1>
      <p class="e2e-site">{site?.site_address ?? ''}</p>
      <button type="button" onClick={() => setEditing(true)}>
        Edit project
      </button>
      {editing && (
        <EditProjectDialog
          client={client}
          companyId={companyId}
          project={project}
          site={site}
          customers={customers}
          defaultProvince="BC"
          notify={notify}
          onClose={() => setEditing(false)}
          onSaved={() => setLoads((count) => count + 1)}
        />
      )}
    </section>
  );
}

function Frame(props: { client: BackendClient; companyId: string }) {
  const { client, companyId } = props;
  const [route, setRoute] = useState<Route>({ page: 'projects' });
  const [toast, setToast] = useState<Toast | null>(null);
  const [failure, setFailure] = useState('');
  const go = useCallback((next: Route) => {
    location.hash = routeHash(next);
    setRoute(next);
  }, []);
  const notify = useCallback<Notify>((message, undo) => setToast({ message, undo }), []);
  return (
    <div>
      <nav>
        <button type="button" onClick={() => go({ page: 'projects' })}>
          All projects
        </button>
      </nav>
      {failure && <p class="e2e-failure">{failure}</p>}
      <main>
        {route.page === 'project' && route.id ? (
          <ProjectHeading client={client} companyId={companyId} id={route.id} notify={notify} />
        ) : (
          <ProjectsPage client={client} companyId={companyId} go={go} notify={notify} fieldOn />
        )}
      </main>
      {toast && (
        <div class="e2e-toast" role="status">
          <span>{toast.message}</span>
          {toast.undo && (
            <button
              type="button"
              onClick={() => {
                const undo = toast.undo!;
                setToast(null);
                undo().then(
                  () => setToast({ message: 'Undone.' }),
                  (error: unknown) => setFailure(`Undo failed: ${errorText(error)}`),
                );
              }}
            >
              Undo
            </button>
          )}
        </div>
      )}
    </div>
  );
}

interface Start {
  backendUrl: string;
  publishableKey: string;
  email: string;
  password: string;
  companyId: string;
}

(window as unknown as { gxProjects: unknown }).gxProjects = {
  async start(settings: Start) {
    const client = createClient({
      backendUrl: settings.backendUrl,
      publishableKey: settings.publishableKey,
      mode: 'test',
    });
    await client.signIn(settings.email, settings.password);
    render(
      <Frame client={client} companyId={settings.companyId} />,
      document.getElementById('app')!,
    );
  },
};

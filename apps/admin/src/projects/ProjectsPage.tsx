import {
  Button,
  EmptyRow,
  LoadingRows,
  Pill,
  RowActions,
  SearchInput,
  StatusBox,
  Table,
  Tabs,
  TextInput,
} from '@gantrex/theme/controls';
import { useCallback, useEffect, useRef, useState } from 'preact/hooks';
import { errorText } from '../core/errorText';
import { Pager } from '../core/Pager';
import { useAction } from '../core/useAction';
import { newId } from './newId';
import { changeProject } from './projectChange';
import type { ListedProject, ProjectsTab } from './projectList';
import { loadProjects, TABS } from './projectList';
import { ProjectName } from './ProjectName';
import { NAME_MAX, nameProblem } from './projectRules';
import './projects.css';
import type { ProjectsPageProps } from './types';

/** The list waits this long after the last key before it searches. */
export const SEARCH_WAIT_MS = 300;

export const EMPTY_COMPANY = 'No projects here yet.';
export const NO_MATCH = 'No project matches that search.';

const TAB_CHOICES = TABS.map((choice) => ({ value: choice.tab, label: choice.label }));

function createdMessage(name: string): string {
  return `Project “${name}” created. Add the site address and put crew on it.`;
}

/** The Projects page: tabs, search, one page of projects, create, rename, close and reopen. */
export function ProjectsPage({
  client,
  companyId,
  go,
  notify,
  fieldOn,
  refreshShared,
}: ProjectsPageProps) {
  const [tab, setTab] = useState<ProjectsTab>('active');
  const [page, setPage] = useState(0);
  const [search, setSearch] = useState('');
  const [rows, setRows] = useState<ListedProject[]>([]);
  const [hasNext, setHasNext] = useState(false);
  const [loaded, setLoaded] = useState(false);
  const [loading, setLoading] = useState(false);
  const [reloads, setReloads] = useState(0);
  const [newName, setNewName] = useState('');
  const { error, setError, busy, run } = useAction();
  // A good load clears the line only when it shows an earlier load's failure,
  // never the message of something the person did meanwhile.
  const loadFailure = useRef('');
  const shown = useRef(error);
  shown.current = error;
  // Answers of an older load (another tab, page or search) are dropped.
  const latest = useRef(0);

  const pendingCreate = useRef<{ name: string; projectId: string; siteId: string } | null>(null);

  const reload = useCallback(() => setReloads((count) => count + 1), []);
  // The shell's list of active projects follows every change made here.
  const changed = useCallback(() => {
    reload();
    refreshShared?.('projects');
  }, [reload, refreshShared]);

  useEffect(() => {
    const ticket = ++latest.current;
    const start = () => {
      setLoading(true);
      loadProjects(client, companyId, tab, page, search, fieldOn)
        .then((data) => {
          if (ticket !== latest.current) return;
          setRows(data.rows);
          setHasNext(data.hasNext);
          setLoaded(true);
          if (loadFailure.current !== '' && shown.current === loadFailure.current) setError('');
          loadFailure.current = '';
        })
        .catch((failure: unknown) => {
          if (ticket !== latest.current) return;
          loadFailure.current = errorText(failure);
          setError(loadFailure.current);
        })
        .finally(() => {
          if (ticket === latest.current) setLoading(false);
        });
    };
    if (search.trim() === '') {
      start();
      return () => {
        latest.current += 1;
      };
    }
    const timer = setTimeout(start, SEARCH_WAIT_MS);
    return () => {
      clearTimeout(timer);
      latest.current += 1;
    };
  }, [client, companyId, tab, page, search, fieldOn, reloads]);

  function create(): void {
    void run(async () => {
      const problem = nameProblem(newName);
      if (problem) throw new Error(problem);
      const name = newName.trim();
      // The same name sent again (its answer lost, say) goes with the same ids, so the database
      // finds the project made instead of making a second one.
      const pending =
        pendingCreate.current?.name === name
          ? pendingCreate.current
          : { name, projectId: newId(), siteId: newId() };
      pendingCreate.current = pending;
      await client.rpc('project_create', {
        p_tenant_id: companyId,
        p_project_id: pending.projectId,
        p_site_id: pending.siteId,
        p_name: name,
      });
      pendingCreate.current = null;
      refreshShared?.('projects');
      setNewName('');
      notify(createdMessage(name));
      go({ page: 'project', id: pending.projectId });
    });
  }

  function change(
    project: ListedProject,
    next: { name: string } | { status: 'active' | 'closed' },
  ) {
    void run(() => changeProject(client, companyId, project, next, notify, changed));
  }

  const searching = search.trim() !== '';
  const columns = fieldOn ? 5 : 4;

  return (
    <section class="pj-page">
      <h1>Projects</h1>
      <form
        class="pj-create"
        onSubmit={(event) => {
          event.preventDefault();
          create();
        }}
      >
        <TextInput
          label="New project name"
          hideLabel
          fieldClass="pj-create-name"
          maxLength={NAME_MAX}
          placeholder={
            // The shared test company holds only made-up names; real offices need no such note.
            import.meta.env.VITE_GX_MODE === 'test'
              ? 'New project name (fake names only)'
              : 'New project name'
          }
          value={newName}
          onInput={(event) => setNewName(event.currentTarget.value)}
        />
        <Button type="submit" variant="primary" busy={busy}>
          Create project
        </Button>
      </form>

      <div class="pj-toolbar">
        <Tabs
          label="Projects shown"
          tabs={TAB_CHOICES}
          value={tab}
          onChange={(choice) => {
            setTab(choice);
            setPage(0);
          }}
        />
        <SearchInput
          label="Search projects"
          fieldClass="pj-search"
          placeholder="Search projects"
          value={search}
          onInput={(event) => {
            setSearch(event.currentTarget.value);
            setPage(0);
          }}
        />
      </div>

      {error && <StatusBox tone="error">{error}</StatusBox>}

      <Table label="Projects" busy={loading}>
        <thead>
          <tr>
            <th scope="col">Project</th>
            <th scope="col">Site address</th>
            <th scope="col" class="gx-num">
              Crew
            </th>
            {fieldOn && <th scope="col">FLHA today</th>}
            <th scope="col">
              <span class="gx-visually-hidden">Actions</span>
            </th>
          </tr>
        </thead>
        <tbody>
          {!loaded && loading ? (
            <LoadingRows columns={columns} />
          ) : loaded && rows.length === 0 && !loading && page === 0 ? (
            <EmptyRow columns={columns}>{searching ? NO_MATCH : EMPTY_COMPANY}</EmptyRow>
          ) : (
            rows.map((project) => (
              <ProjectRowView
                key={project.id}
                project={project}
                fieldOn={fieldOn}
                busy={busy}
                setError={setError}
                onOpen={() => go({ page: 'project', id: project.id })}
                onChange={(next) => change(project, next)}
              />
            ))
          )}
        </tbody>
      </Table>
      <Pager
        page={page}
        shown={rows.length}
        hasNext={hasNext}
        onPage={setPage}
        disabled={loading}
      />
    </section>
  );
}

interface ProjectRowViewProps {
  project: ListedProject;
  fieldOn: boolean;
  busy: boolean;
  setError: (text: string) => void;
  onOpen: () => void;
  onChange: (next: { name: string } | { status: 'active' | 'closed' }) => void;
}

function ProjectRowView({
  project,
  fieldOn,
  busy,
  setError,
  onOpen,
  onChange,
}: ProjectRowViewProps) {
  const active = project.status === 'active';
  const closed = project.status === 'closed';
  const address = project.siteAddress.trim();
  return (
    <tr class={closed ? 'inactive' : undefined}>
      <td>
        <div class="pj-name-cell">
          <ProjectName
            name={project.name}
            setError={setError}
            onRename={(name) => onChange({ name })}
          />
          {closed && <Pill tone="bad">closed</Pill>}
        </div>
      </td>
      <td class="pj-address">
        {address !== '' ? address : active ? <span class="pj-warning">⚠ no address</span> : '—'}
      </td>
      <td class="gx-num">{project.crew}</td>
      {fieldOn && (
        <td>
          {!active || project.crew === 0 ? (
            '—'
          ) : project.flhaToday ? (
            <Pill tone="ok">received</Pill>
          ) : (
            <Pill tone="wait">none yet</Pill>
          )}
        </td>
      )}
      <RowActions>
        <Button size="small" onClick={onOpen}>
          Open
        </Button>
        {closed ? (
          <Button size="small" disabled={busy} onClick={() => onChange({ status: 'active' })}>
            Open again
          </Button>
        ) : (
          <Button
            size="small"
            variant="danger"
            disabled={busy}
            onClick={() => onChange({ status: 'closed' })}
          >
            Close
          </Button>
        )}
      </RowActions>
    </tr>
  );
}

export default ProjectsPage;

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

function createdMessage(name: string): string {
  return `Project “${name}” created. Add the site address and put crew on it.`;
}

/** The Projects page: tabs, search, one page of projects, create, rename, close and reopen. */
export function ProjectsPage({ client, companyId, go, notify, fieldOn }: ProjectsPageProps) {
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

  const reload = useCallback(() => setReloads((count) => count + 1), []);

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
      const id = newId();
      await client.insert('projects', { id, tenant_id: companyId, name });
      await client.insert('project_sites', {
        id: newId(),
        tenant_id: companyId,
        project_id: id,
        name,
        known_hazards: [],
      });
      setNewName('');
      notify(createdMessage(name));
      go({ page: 'project', id });
    });
  }

  function change(
    project: ListedProject,
    next: { name: string } | { status: 'active' | 'closed' },
  ) {
    void run(() => changeProject(client, companyId, project, next, notify, reload));
  }

  const searching = search.trim() !== '';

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
        <input
          type="text"
          maxLength={NAME_MAX}
          placeholder="New project name (fake names only)"
          aria-label="New project name"
          value={newName}
          onInput={(event) => setNewName(event.currentTarget.value)}
        />
        <button type="submit" class="primary" disabled={busy}>
          Create project
        </button>
      </form>

      <div class="pj-toolbar">
        <div class="pj-tabs" role="tablist" aria-label="Projects shown">
          {TABS.map((choice) => (
            <button
              key={choice.tab}
              type="button"
              role="tab"
              aria-selected={tab === choice.tab}
              onClick={() => {
                setTab(choice.tab);
                setPage(0);
              }}
            >
              {choice.label}
            </button>
          ))}
        </div>
        <input
          type="search"
          class="pj-search"
          placeholder="Search projects"
          aria-label="Search projects"
          value={search}
          onInput={(event) => {
            setSearch(event.currentTarget.value);
            setPage(0);
          }}
        />
      </div>

      {error && (
        <p class="pj-error" role="alert">
          {error}
        </p>
      )}

      {loaded && rows.length === 0 && !loading && page === 0 ? (
        <p class="pj-empty">{searching ? NO_MATCH : EMPTY_COMPANY}</p>
      ) : (
        <table class="pj-table" aria-busy={loading}>
          <thead>
            <tr>
              <th scope="col">Project</th>
              <th scope="col">Site address</th>
              <th scope="col" class="gx-num">
                Crew
              </th>
              {fieldOn && <th scope="col">FLHA today</th>}
              <th scope="col">
                <span class="pj-hidden">Actions</span>
              </th>
            </tr>
          </thead>
          <tbody>
            {rows.map((project) => (
              <ProjectRowView
                key={project.id}
                project={project}
                fieldOn={fieldOn}
                busy={busy}
                setError={setError}
                onOpen={() => go({ page: 'project', id: project.id })}
                onChange={(next) => change(project, next)}
              />
            ))}
          </tbody>
        </table>
      )}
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
        <ProjectName
          name={project.name}
          setError={setError}
          onRename={(name) => onChange({ name })}
        />
        {closed && <span class="pj-pill tone-bad">closed</span>}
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
            <span class="pj-pill tone-ok">received</span>
          ) : (
            <span class="pj-pill tone-wait">none yet</span>
          )}
        </td>
      )}
      <td class="pj-actions">
        <button type="button" onClick={onOpen}>
          Open
        </button>
        {closed ? (
          <button type="button" disabled={busy} onClick={() => onChange({ status: 'active' })}>
            Open again
          </button>
        ) : (
          <button
            type="button"
            class="danger"
            disabled={busy}
            onClick={() => onChange({ status: 'closed' })}
          >
            Close
          </button>
        )}
      </td>
    </tr>
  );
}

export default ProjectsPage;

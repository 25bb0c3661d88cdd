// The company's module switches and active projects: what the shell reads for
// every page, once per company and sign-in, and again only when something
// changes them.
import { useCallback, useEffect, useRef, useState } from 'preact/hooks';
import type { BackendClient } from '../api';
import { errorText } from '../errorText';
import type { Modules } from './modules';
import { modulesFrom } from './modules';
import type { ActiveProject } from './pages';

/** What a page tells the shell it changed, so that the shell reads it again. */
export type SharedRead = 'modules' | 'projects';

export interface CompanyReads {
  /** The module switches; null until the first answer arrives. */
  modules: Modules;
  /** The company's active projects, by name. */
  projects: ActiveProject[];
  /** Reads one of them again now (after a page changed it). */
  refresh: (what: SharedRead) => void;
}

function activeProjects(rows: unknown[]): ActiveProject[] {
  const projects: ActiveProject[] = [];
  for (const row of rows) {
    if (typeof row !== 'object' || row === null) continue;
    const { id, tenant_id, name } = row as Record<string, unknown>;
    if (typeof id === 'string' && typeof tenant_id === 'string' && typeof name === 'string') {
      projects.push({ id, tenant_id, name });
    }
  }
  return projects;
}

function sameModules(a: Modules, b: Modules): boolean {
  if (a === null || b === null) return a === b;
  return (Object.keys(a) as (keyof typeof a)[]).every((key) => a[key] === b[key]);
}

function sameProjects(a: ActiveProject[], b: ActiveProject[]): boolean {
  return (
    a.length === b.length &&
    a.every((p, i) => p.id === b[i]!.id && p.name === b[i]!.name && p.tenant_id === b[i]!.tenant_id)
  );
}

/**
 * Reads the modules and active projects when the shell starts, when a page
 * reports a change, when the window comes back into focus (someone on another
 * PC may have changed them) and, while the last read of one failed, at the
 * next page change. An answer that is the same as the one in force changes
 * nothing, so the page is not drawn again; an answer that arrives after a
 * newer read started is dropped.
 */
export function useCompanyReads(
  client: BackendClient,
  companyId: string,
  page: string,
  setError: (text: string) => void,
): CompanyReads {
  const [modules, setModules] = useState<Modules>(null);
  const [projects, setProjects] = useState<ActiveProject[]>([]);
  const [rounds, setRounds] = useState<Record<SharedRead, number>>({ modules: 0, projects: 0 });
  const failed = useRef<Record<SharedRead, boolean>>({ modules: false, projects: false });
  const companyFilter = `tenant_id=eq.${encodeURIComponent(companyId)}`;

  const refresh = useCallback((what: SharedRead) => {
    setRounds((was) => ({ ...was, [what]: was[what] + 1 }));
  }, []);

  useEffect(() => {
    let current = true;
    client.select<unknown>('tenant_modules', `select=module,enabled&${companyFilter}`).then(
      (rows) => {
        if (!current) return;
        failed.current.modules = false;
        const next = modulesFrom(rows);
        setModules((was) => (sameModules(was, next) ? was : next));
      },
      (failure: unknown) => {
        if (!current) return;
        failed.current.modules = true;
        setError(errorText(failure));
      },
    );
    return () => {
      current = false;
    };
  }, [rounds.modules]);

  useEffect(() => {
    let current = true;
    client
      .select<unknown>(
        'projects',
        `select=id,tenant_id,name&${companyFilter}&status=eq.active&order=name&limit=200`,
      )
      .then(
        (rows) => {
          if (!current) return;
          failed.current.projects = false;
          const next = activeProjects(rows);
          setProjects((was) => (sameProjects(was, next) ? was : next));
        },
        (failure: unknown) => {
          if (!current) return;
          failed.current.projects = true;
          setError(errorText(failure));
        },
      );
    return () => {
      current = false;
    };
  }, [rounds.projects]);

  // A read that failed is tried again when the person moves on.
  const firstPage = useRef(true);
  useEffect(() => {
    if (firstPage.current) {
      firstPage.current = false;
      return;
    }
    if (failed.current.modules) refresh('modules');
    if (failed.current.projects) refresh('projects');
  }, [page]);

  useEffect(() => {
    const again = () => {
      refresh('modules');
      refresh('projects');
    };
    window.addEventListener('focus', again);
    return () => window.removeEventListener('focus', again);
  }, []);

  return { modules, projects, refresh };
}

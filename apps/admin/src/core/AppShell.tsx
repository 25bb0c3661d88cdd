import { useCallback, useEffect, useMemo, useRef, useState } from 'preact/hooks';
import { clockOffset, companyCalendar, CompanyCalendarProvider } from './companyCalendar';
import { QuickSearch } from './search/QuickSearch';
import { mayFollowAddress, mayLeave } from './shell/guard';
import { logoDataUrl } from './shell/logo';
import { useCompanyReads } from './shell/companyReads';
import { menuModel } from './shell/menu';
import { isOn, pageAccess } from './shell/modules';
import type { PageProps } from './shell/pages';
import { hoursStart, pageInstanceKey } from './shell/pages';
import { ModuleOffNotice } from './shell/ModuleOffNotice';
import { PageView } from './shell/PageView';
import type { Route, ShellPage } from './shell/routes';
import { listPageOf, parseRoute, routeHash } from './shell/routes';
import { SideMenu } from './shell/SideMenu';
import { ToastLine } from './shell/ToastLine';
import { TopBar } from './shell/TopBar';
import { useToast } from './shell/useToast';
import type { ShellProps } from './shellProps';
import './shell/shell.css';

/**
 * The frame around every page for one company: side menu, top bar, the page
 * for the route, the message line and quick search. The root starts it afresh
 * for every company chosen, so nothing of one company's pages survives a switch.
 */
export function AppShell(props: ShellProps) {
  const { client, company, companies, email, chooseCompany, signOut, clearFirstNotice } = props;
  const role = company.role;
  const isForeman = role === 'foreman';
  const companyId = company.id;
  const companyFilter = `tenant_id=eq.${encodeURIComponent(companyId)}`;

  const [route, setRoute] = useState<Route>(() => parseRoute(location.hash));
  const [logo, setLogo] = useState<string | null>(null);
  const [error, setError] = useState('');
  const [searchOpen, setSearchOpen] = useState(false);
  const [clock, setClock] = useState<{ timeZone: string; offsetMs: number }>({
    timeZone: company.timeZone ?? '',
    offsetMs: 0,
  });
  const calendar = useMemo(() => companyCalendar(clock.timeZone, clock.offsetMs), [clock]);
  const toast = useToast(setError);
  const { notify } = toast;

  // The first notice of the sign-in is the shell's first message.
  const firstNotice = useRef(props.firstNotice);
  useEffect(() => {
    if (firstNotice.current) {
      notify(firstNotice.current);
      clearFirstNotice();
    }
  }, []);

  // The address is the route: links, back and forward all land here, and the
  // guard asks before an address change leaves unsaved edits behind.
  const shownHash = useRef(location.hash);
  useEffect(() => {
    const follow = () => {
      if (!mayFollowAddress(shownHash.current)) return;
      shownHash.current = location.hash;
      setRoute(parseRoute(location.hash));
    };
    window.addEventListener('hashchange', follow);
    return () => window.removeEventListener('hashchange', follow);
  }, []);

  const go = useCallback((next: Route) => {
    const hash = routeHash(next);
    if (!mayLeave(undefined, hash)) return;
    shownHash.current = hash;
    if (location.hash !== hash) location.hash = hash;
    setRoute(parseRoute(hash));
  }, []);

  // Modules and active projects: read once for the company, and again when a
  // page reports that it changed them.
  const {
    modules,
    projects,
    refresh: refreshShared,
  } = useCompanyReads(client, companyId, route.page, setError);

  // The backend's clock and the company's zone, read once: every "today" of
  // the pages is the company's day by the backend's clock. Until it answers
  // (or when it cannot) the PC's clock stands in.
  useEffect(() => {
    let current = true;
    client.rpc<unknown>('admin_company_clock', { p_tenant_id: companyId }).then(
      (answer) => {
        if (!current) return;
        const zone = (answer as { time_zone?: unknown } | null)?.time_zone;
        setClock({
          timeZone: typeof zone === 'string' ? zone : (company.timeZone ?? ''),
          offsetMs: clockOffset(answer, Date.now()),
        });
      },
      () => undefined,
    );
    return () => {
      current = false;
    };
  }, []);

  // The logo is read once; the Company page reports changes.
  useEffect(() => {
    let current = true;
    client.select<unknown>('tenant_branding', `select=logo_png&${companyFilter}`).then(
      (rows) => {
        const first: unknown = Array.isArray(rows) ? rows[0] : undefined;
        const stored =
          typeof first === 'object' && first !== null
            ? (first as { logo_png?: unknown }).logo_png
            : null;
        if (current) setLogo(logoDataUrl(stored));
      },
      () => current && setLogo(null),
    );
    return () => {
      current = false;
    };
  }, []);

  const openSearch = useCallback(() => setSearchOpen(true), []);
  const closeSearch = useCallback(() => setSearchOpen(false), []);

  useEffect(() => {
    if (isForeman) return;
    const shortcut = (event: KeyboardEvent) => {
      if ((event.ctrlKey || event.metaKey) && event.key.toLowerCase() === 'k') {
        event.preventDefault();
        setSearchOpen(true);
      }
    };
    window.addEventListener('keydown', shortcut);
    return () => window.removeEventListener('keydown', shortcut);
  }, [isForeman]);

  const model = useMemo(() => menuModel(role, modules, client.mode), [role, modules, client.mode]);
  const page: ShellPage = isForeman ? 'hours' : route.page;
  const access = pageAccess(page, modules);
  const hidden = page === 'team' && client.mode !== 'test';

  const pageProps: PageProps = {
    client,
    companyId,
    company: companyId,
    tenantName: company.name,
    go,
    notify,
    myRole: role,
    myUserId: client.session()?.userId ?? '',
    isOwner: role === 'owner',
    hoursOn: isOn(modules, 'time_hours'),
    crmOn: isOn(modules, 'crm'),
    billingOn: isOn(modules, 'billing'),
    fieldOn: isOn(modules, 'field_safety'),
    route,
    id: route.id ?? '',
    start: hoursStart(route),
    source: route.source ?? '',
    view: route.view ?? '',
    projectId: route.project ?? '',
    startNew: route.create === true,
    tab: page,
    projects,
    refreshShared,
    logo,
    onLogo: (png) => setLogo(logoDataUrl(png)),
  };

  return (
    <CompanyCalendarProvider value={calendar}>
      <div class="shell">
        <SideMenu model={model} current={listPageOf(page)} />
        <TopBar
          company={company}
          companies={companies}
          logo={logo}
          email={email}
          role={role}
          chooseCompany={chooseCompany}
          signOut={signOut}
          {...(isForeman ? {} : { openSearch })}
        />
        <main class="shell-main">
          {error && (
            <div class="shell-error" role="alert">
              <span class="shell-error-text">{error}</span>
              <button type="button" onClick={() => setError('')}>
                Close
              </button>
            </div>
          )}
          {!hidden &&
            access !== 'waiting' &&
            (access === 'show' ? (
              <PageView key={pageInstanceKey(page, route)} page={page} props={pageProps} />
            ) : (
              <ModuleOffNotice notice={access.notice} />
            ))}
        </main>
        <ToastLine control={toast} />
        {!isForeman && (
          <QuickSearch
            client={client}
            companyId={companyId}
            open={searchOpen}
            close={closeSearch}
            go={go}
            crmOn={pageProps.crmOn}
            billingOn={pageProps.billingOn}
          />
        )}
      </div>
    </CompanyCalendarProvider>
  );
}

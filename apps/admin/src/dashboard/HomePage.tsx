import { densityFor } from '@gantrex/theme';
import { Button, Skeleton, StatusBox } from '@gantrex/theme/controls';
import { useEffect, useMemo, useRef, useState } from 'preact/hooks';
import { useCompanyCalendar } from '../core/companyCalendar';
import type { PageProps } from '../core/shell/pages';
import type { Route } from '../core/shell/routes';
import { loadHoursSettings } from '../hours/hoursReads';
import { DEFAULT_HOURS_SETTINGS, periodContaining, type HoursSettings } from '../hours/payPeriod';
import { AreaCards } from './AreaCards';
import { buildCards, sortedCards } from './attentionCards';
import { attentionItems, itemsShown } from './attentionList';
import { AttentionPanel } from './AttentionPanel';
import { TooltipLayer } from './charts/ChartTooltip';
import { CrewHoursCard } from './charts/CrewHoursCard';
import { GoalCard } from './charts/GoalCard';
import { MeasureCard } from './charts/MeasureCard';
import { PeriodPicker } from './charts/PeriodPicker';
import { rangeOf, type PeriodChoice } from './charts/trendRanges';
import { ChecksPanel } from './ChecksPanel';
import { clockTime } from './companyDay';
import { sharedReads, useShared } from './homeReads';
import { plural, sectionState, type HomeSummary } from './homeSummary';
import { HoursTile } from './HoursTile';
import { LeadSourcesPanel } from './LeadSourcesPanel';
import { OnSitePanel } from './OnSitePanel';
import { operationalChecks } from './operationalChecks';
import { onSiteDay } from './onSite';
import { dayPunches, prefetchPanels } from './panelReads';
import { BalanceTile, SnapshotTiles } from './SnapshotTiles';
import { useHomeSummary } from './useHomeSummary';
import { useWindowSize } from './useMeasure';
import './dashboard.css';

/** The modules whose section is missing, as the footer names them. */
function footerLine(summary: HomeSummary): string {
  const { modules } = summary;
  const parts: string[] = [];
  const add = (name: string, section: unknown, on: boolean) => {
    const state = sectionState(section, on);
    if (state !== 'shown') parts.push(`${name} ${state === 'hidden' ? 'not visible' : 'off'}`);
  };
  add('Field Safety', summary.field, modules.field_safety);
  add('Time & Hours', summary.hours, modules.time_hours);
  add('CRM', summary.crm, modules.crm);
  add('Billing', summary.billing, modules.billing);
  return parts.join(' · ');
}

function Chips({ summary, go }: { summary: HomeSummary; go: (route: Route) => void }) {
  const { crm, people } = summary;
  return (
    <>
      {crm && (
        <button type="button" class="dash-chip" onClick={() => go({ page: 'leads' })}>
          {crm.leads_open} open lead{plural(crm.leads_open)}
        </button>
      )}
      {people && (
        <button type="button" class="dash-chip" onClick={() => go({ page: 'people' })}>
          {people.invites_open} pending invite{plural(people.invites_open)}
        </button>
      )}
    </>
  );
}

/** The placeholder boxes that stand in for the panels until the first load. */
function HomeSkeleton() {
  return (
    <div class="dash-skeleton" aria-hidden="true">
      {Array.from({ length: 6 }, (_, at) => (
        <div key={at} class="dash-skeleton-box" />
      ))}
    </div>
  );
}

// The hours settings last seen for each company: a dashboard opened again
// asks for the running period's hours at once and checks the settings
// meanwhile.
const knownSettings = new Map<string, HoursSettings>();

/** The home page: the company's state on one screen, every figure one click from its page. */
export default function HomePage(props: PageProps) {
  const { client, companyId, go, hoursOn, crmOn, billingOn, fieldOn } = props;
  const calendar = useCompanyCalendar();
  const reads = useMemo(() => sharedReads(), []);
  // Null until read: a period worked out from defaults the company does not
  // use would ask for hours the backend refuses.
  const [settings, setSettings] = useState<HoursSettings | null>(
    () => knownSettings.get(companyId) ?? null,
  );
  const [choice, setChoice] = useState<PeriodChoice>({ kind: 'pay' });
  const windowSize = useWindowSize();

  // Every load sends the panels' reads with the home functions, for the
  // modules the shell knows are on; the panels take them when they draw.
  const asked = useRef({ flags: { hoursOn, crmOn, billingOn, fieldOn }, choice });
  asked.current = { flags: { hoursOn, crmOn, billingOn, fieldOn }, choice };
  const { summary, loadedAt, today, error, busy, refresh } = useHomeSummary(
    client,
    companyId,
    calendar,
    (day) => {
      reads.reset();
      const { flags, choice: chosen } = asked.current;
      prefetchPanels(
        reads,
        client,
        companyId,
        day,
        flags,
        knownSettings.get(companyId) ?? null,
        chosen,
      );
      return { fieldOn: flags.fieldOn, crmOn: flags.crmOn, billingOn: flags.billingOn };
    },
  );

  useEffect(() => {
    let current = true;
    loadHoursSettings(client, companyId).then(
      (loaded) => {
        knownSettings.set(companyId, loaded);
        if (current) setSettings(loaded);
      },
      // Unreadable settings: the periods follow the defaults.
      () => current && setSettings((known) => known ?? DEFAULT_HOURS_SETTINGS),
    );
    return () => {
      current = false;
    };
  }, [client, companyId]);

  // Who is on site feeds both its panel and the people tile's badge.
  const dayRead = dayPunches(client, companyId, today);
  const punches = useShared(reads, summary?.punches ? dayRead.key : null, loadedAt, dayRead.load);
  const onSiteToday = useMemo(
    () =>
      punches.state === 'ready' && loadedAt
        ? onSiteDay(
            punches.value.punches,
            punches.value.names,
            punches.value.projects,
            loadedAt,
            calendar.timeZone,
          )
        : null,
    [punches, loadedAt, calendar.timeZone],
  );

  const cards = useMemo(() => (summary ? buildCards(summary) : []), [summary]);
  const sorted = useMemo(() => sortedCards(cards), [cards]);
  const items = useMemo(() => (summary ? attentionItems(cards, summary) : []), [cards, summary]);

  const updated = loadedAt
    ? `Updated ${clockTime(calendar.timeZone, loadedAt)}`
    : error
      ? 'Not loaded'
      : 'Loading…';
  const limit = itemsShown(
    densityFor(windowSize.width, windowSize.height).step === 'wide',
    windowSize.height,
  );
  const pay = summary?.punches
    ? { start: summary.punches.period_start, end: summary.punches.period_end }
    : settings && periodContaining(today, settings);
  const range = pay ? rangeOf(choice, today, pay) : null;
  const incidents = summary?.safety?.incidents_unreviewed ?? 0;
  // What every panel that reads for itself is given.
  const panel = { client, reads, companyId, today };
  const footer = summary ? footerLine(summary) : '';

  return (
    <TooltipLayer>
      <section class="dash-page" aria-labelledby="dash-title">
        <header class="dash-head">
          <div class="dash-head-title">
            <h1 id="dash-title" class="shell-page-title">
              Dashboard
            </h1>
            <span class="dash-muted" aria-live="polite">
              {updated}
            </span>
            <Button
              size="small"
              variant="quiet"
              aria-label="Refresh the dashboard"
              title="Refresh the dashboard"
              busy={busy}
              onClick={refresh}
            >
              ↻
            </Button>
          </div>
          <div class="dash-head-tools">
            {summary && <Chips summary={summary} go={go} />}
            <PeriodPicker choice={choice} today={today} onChoose={setChoice} />
          </div>
        </header>

        {error && (
          <StatusBox
            tone="error"
            action={
              <Button size="small" onClick={refresh} disabled={busy}>
                Try again
              </Button>
            }
          >
            Could not refresh: {error}
            {summary &&
              loadedAt &&
              ` Showing the numbers from ${clockTime(calendar.timeZone, loadedAt)}.`}
          </StatusBox>
        )}

        {incidents > 0 && (
          <div class="dash-banner" role="status">
            <strong>
              {incidents} incident{plural(incidents)} waiting for review
            </strong>
            <Button
              size="small"
              variant="danger"
              onClick={() => go({ page: 'records', view: 'incidents' })}
            >
              {incidents === 1 ? 'Review incident' : 'Review incidents'}
            </Button>
          </div>
        )}

        {!summary || !loadedAt ? (
          <>
            <Skeleton lines={1} label="Loading the dashboard…" />
            <HomeSkeleton />
          </>
        ) : (
          <>
            <div class="dash-row dash-row-top">
              <SnapshotTiles summary={summary} onSite={onSiteToday?.onSite ?? null} go={go} />
              <BalanceTile summary={summary} go={go} />
              <HoursTile
                {...panel}
                summary={summary}
                loadedAt={loadedAt}
                settings={settings}
                go={go}
              />
            </div>
            <div class="dash-row dash-row-main">
              <AttentionPanel items={items} cards={cards} limit={limit} go={go} />
              <ChecksPanel rows={operationalChecks(summary, today)} go={go} />
            </div>
            {(summary.punches || summary.crm) && (
              <div class="dash-row dash-row-people">
                {summary.punches && (
                  <OnSitePanel
                    day={onSiteToday}
                    error={punches.state === 'failed' ? punches.error : ''}
                    showList={!summary.crm}
                    go={go}
                  />
                )}
                {summary.crm && <LeadSourcesPanel {...panel} loadedAt={loadedAt} go={go} />}
              </div>
            )}
            {!range ? (
              <HomeSkeleton />
            ) : (
              <div class="dash-row dash-row-charts">
                <MeasureCard {...panel} summary={summary} loadedAt={loadedAt} range={range} />
                <GoalCard {...panel} summary={summary} loadedAt={loadedAt} />
                <CrewHoursCard {...panel} summary={summary} loadedAt={loadedAt} range={range} />
              </div>
            )}

            <AreaCards cards={sorted} go={go} />
            {footer && <p class="dash-footer dash-muted">{footer}</p>}
          </>
        )}
      </section>
    </TooltipLayer>
  );
}

import {
  Button,
  Dialog,
  DialogActions,
  EmptyRow,
  NumberInput,
  Pill,
  RowActions,
  Skeleton,
  StatusBox,
  Table,
  TextInput,
} from '@gantrex/theme/controls';
import { useEffect, useRef, useState } from 'preact/hooks';
import type { BackendClient } from '../core/api';
import { useCompanyCalendar } from '../core/companyCalendar';
import { errorText } from '../core/errorText';
import type { ProjectTabProps } from '../core/shell/projectTabs';
import { useAction } from '../core/useAction';
import {
  siteCheckSummary,
  TAG_STATUS,
  tagIdText,
  tagNameProblem,
  type SiteCheckSettings,
  type TagStatus,
} from './siteCheck';
import { siteLocationInput } from './siteLocation';
import { loadSiteCheck } from './siteReads';
import './hours.css';

interface Site {
  id: string;
  site_address: string | null;
  lat: number | null;
  lng: number | null;
  radius_m: number | null;
}

export interface SiteTag {
  id: string;
  label: string;
  status: TagStatus;
  tag_uid: string | null;
  last_used_at: string | null;
  retired_at: string | null;
  created_at: string;
}

interface Loaded {
  settings: SiteCheckSettings;
  site: Site | null;
  tags: SiteTag[];
  taps: Map<string, number>;
}

const STATUS_ORDER: Record<TagStatus, number> = { active: 0, pending: 1, retired: 2 };

/** Active, then pending, then retired; newest first within each. */
export function sortTags(tags: readonly SiteTag[]): SiteTag[] {
  return [...tags].sort(
    (a, b) =>
      (STATUS_ORDER[a.status] ?? 3) - (STATUS_ORDER[b.status] ?? 3) ||
      b.created_at.localeCompare(a.created_at),
  );
}

function mapsLink(query: string): string {
  return `https://www.google.com/maps/search/?api=1&query=${encodeURIComponent(query)}`;
}

function pointText(site: Site): string {
  return site.lat === null || site.lng === null ? '' : `${site.lat}, ${site.lng}`;
}

async function loadTab(
  client: BackendClient,
  companyId: string,
  projectId: string,
): Promise<Loaded> {
  const company = `tenant_id=eq.${companyId}`;
  const [settings, sites] = await Promise.all([
    loadSiteCheck(client, companyId),
    client.select<Site>(
      'project_sites',
      `select=id,site_address,lat,lng,radius_m&${company}&project_id=eq.${projectId}&limit=1`,
    ),
  ]);
  const site = sites[0] ?? null;
  if (!site) return { settings, site, tags: [], taps: new Map() };
  // The tags and their clock-in taps, counted by the database however many there are.
  const [tags, counted] = await Promise.all([
    client.select<SiteTag>(
      'site_tags',
      `select=id,label,status,tag_uid,max_counter,last_used_at,activated_at,retired_at,created_at&${company}&project_site_id=eq.${site.id}&order=created_at.desc&limit=200`,
    ),
    client.rpc<Record<string, unknown>>('site_tag_clock_in_taps', {
      p_tenant_id: companyId,
      p_site_id: site.id,
    }),
  ]);
  const taps = new Map<string, number>();
  for (const [tagId, count] of Object.entries(counted ?? {})) {
    if (typeof count === 'number') taps.set(tagId, count);
  }
  return { settings, site, tags: sortTags(tags), taps };
}

/** The project's jobsite check: the site point and radius, and the site's NFC tags. */
export function JobsiteTab({ client, companyId, projectId, myRole, notify }: ProjectTabProps) {
  const calendar = useCompanyCalendar();
  // A moment as the company's day, with the year when it is not this year.
  const dayOf = (time: string | null) => calendar.dayLabel(calendar.dateOf(time));
  const [loaded, setLoaded] = useState<Loaded | null>(null);
  const [location, setLocation] = useState('');
  const [radius, setRadius] = useState('');
  const [renaming, setRenaming] = useState<{ id: string; name: string } | null>(null);
  const [retiring, setRetiring] = useState<SiteTag | null>(null);
  const [reloads, setReloads] = useState(0);
  const { error, setError, busy, run } = useAction();
  const nameBox = useRef<HTMLInputElement>(null);
  const renamingId = renaming?.id;
  useEffect(() => {
    if (renamingId) nameBox.current?.focus();
  }, [renamingId]);

  useEffect(() => {
    let current = true;
    loadTab(client, companyId, projectId).then(
      (data) => {
        if (!current) return;
        setLoaded(data);
        if (data.site) {
          setLocation(pointText(data.site));
          setRadius(data.site.radius_m === null ? '' : String(data.site.radius_m));
        }
      },
      (failure: unknown) => current && setError(errorText(failure)),
    );
    return () => {
      current = false;
    };
  }, [client, companyId, projectId, reloads]);

  if (myRole !== 'owner' && myRole !== 'office') return null;
  const reload = () => setReloads((n) => n + 1);

  if (!loaded) {
    return (
      <section class="hrs-jobsite">
        <h2>Jobsite check</h2>
        {error ? <StatusBox tone="error">{error}</StatusBox> : <Skeleton />}
      </section>
    );
  }

  const { settings, site, tags, taps } = loaded;
  const heading = (
    <>
      <h2>Jobsite check</h2>
      <p>Company setting: {siteCheckSummary(settings)} (Hours settings)</p>
    </>
  );
  if (!site) {
    return (
      <section class="hrs-jobsite">
        {heading}
        <p>This project has no site yet. Use Edit to add the site address first.</p>
      </section>
    );
  }

  const parsed = siteLocationInput(location, radius);
  const unchanged =
    !parsed.problem &&
    parsed.lat === site.lat &&
    parsed.lng === site.lng &&
    parsed.radius_m === site.radius_m;
  const hasPoint = site.lat !== null && site.lng !== null;
  const address = (site.site_address ?? '').trim();
  const activeCount = tags.filter((t) => t.status === 'active').length;

  function saveLocation(): void {
    if (parsed.problem) {
      setError(parsed.problem);
      return;
    }
    const previous = { lat: site!.lat, lng: site!.lng, radius_m: site!.radius_m };
    const next = { lat: parsed.lat, lng: parsed.lng, radius_m: parsed.radius_m };
    const filter = `id=eq.${site!.id}&tenant_id=eq.${companyId}`;
    void run(async () => {
      await client.update('project_sites', filter, next);
      notify(next.lat === null ? 'Site location cleared.' : 'Site location saved.', async () => {
        await client.update('project_sites', filter, previous);
        reload();
      });
      reload();
    });
  }

  function saveName(): void {
    if (!renaming) return;
    const problem = tagNameProblem(renaming.name);
    if (problem) {
      setError(problem);
      return;
    }
    const tag = tags.find((t) => t.id === renaming.id);
    const label = renaming.name.trim();
    const before = tag?.label ?? '';
    void run(async () => {
      await client.rpc('site_tag_rename', {
        p_tenant_id: companyId,
        p_tag_id: renaming.id,
        p_label: label,
      });
      setRenaming(null);
      notify('Tag renamed.', async () => {
        await client.rpc('site_tag_rename', {
          p_tenant_id: companyId,
          p_tag_id: renaming.id,
          p_label: before,
        });
        reload();
      });
      reload();
    });
  }

  function retire(tag: SiteTag): void {
    void run(async () => {
      await client.rpc('site_tag_retire', { p_tenant_id: companyId, p_tag_id: tag.id });
      setRetiring(null);
      notify(`Tag "${tag.label}" retired. It no longer works for clock-in.`);
      reload();
    });
  }

  return (
    <section class="hrs-jobsite">
      {heading}
      {settings.mode === 'off' && (
        <p>
          The jobsite check is off for your company. You can still set the site location and tags
          now; they are used once it is turned on.
        </p>
      )}
      {error && <StatusBox tone="error">{error}</StatusBox>}
      <h3>Site location</h3>
      <p>
        Open the address in Google Maps, right-click the site gate or trailer, click the numbers at
        the top of the menu to copy them, then paste them here (a Google Maps link also works).
      </p>
      {(settings.mode === 'gps' || settings.mode === 'gps_or_tag') && !hasPoint && (
        <p class="hrs-warning">
          ⚠ No location set: clock-ins here are flagged "Site has no location" (never blocked). Add
          the site location.
        </p>
      )}
      <form
        class="hrs-form"
        onSubmit={(event) => {
          event.preventDefault();
          saveLocation();
        }}
      >
        <TextInput
          label="Location (latitude, longitude)"
          help="Example: 49.1044, -122.8011. Empty = no location."
          placeholder="49.1044, -122.8011"
          aria-invalid={siteLocationInput(location, '').problem ? 'true' : undefined}
          value={location}
          onInput={(event) => setLocation(event.currentTarget.value)}
        />
        <NumberInput
          label="Radius for this site (metres)"
          help={`Empty = company default (${settings.default_radius_m} m).`}
          placeholder={String(settings.default_radius_m)}
          value={radius}
          onInput={(event) => setRadius(event.currentTarget.value)}
        />
        {parsed.problem && <p class="hrs-problem">{parsed.problem}</p>}
        <p class="hrs-links">
          {address && (
            <a href={mapsLink(address)} target="_blank" rel="noreferrer noopener">
              Open the address in Google Maps ↗
            </a>
          )}
          {address && hasPoint && ' · '}
          {hasPoint && (
            <a href={mapsLink(`${site.lat},${site.lng}`)} target="_blank" rel="noreferrer noopener">
              Show the saved point ↗
            </a>
          )}
        </p>
        <div>
          <Button type="submit" variant="primary" disabled={unchanged || !!parsed.problem || busy}>
            {unchanged ? 'Saved' : 'Save location'}
          </Button>
        </div>
      </form>
      {hasPoint && (
        <p>
          A clock-in counts as on site within {site.radius_m ?? settings.default_radius_m} m of this
          point (plus the phone's GPS accuracy, up to 100 m).
        </p>
      )}
      <h3>NFC tags ({activeCount} active)</h3>
      <p>
        Program new tags with the admin phone app (Android): open this project → Jobsite check → Add
        tag. Use NTAG 424 DNA tags only (on-metal or weatherproof for outdoors), at the site
        entrance or trailer, about 1–1.5 m high. Keep a spare.
      </p>
      <Table label="Tags on this site">
        <thead>
          <tr>
            <th scope="col">Name</th>
            <th scope="col">Status</th>
            <th scope="col">Tag ID</th>
            <th scope="col">Last used</th>
            <th scope="col" class="gx-num">
              Clock-in taps
            </th>
            <th scope="col">
              <span class="gx-visually-hidden">Actions</span>
            </th>
          </tr>
        </thead>
        <tbody>
          {tags.length === 0 ? (
            <EmptyRow columns={6}>No tags on this site yet.</EmptyRow>
          ) : (
            tags.map((tag) => {
              const status = TAG_STATUS[tag.status] ?? TAG_STATUS.pending;
              const editing = renaming?.id === tag.id;
              return (
                <tr key={tag.id}>
                  <td>
                    {editing ? (
                      <TextInput
                        label="Tag name"
                        hideLabel
                        maxLength={60}
                        inputRef={nameBox}
                        value={renaming.name}
                        onInput={(event) =>
                          setRenaming({ id: tag.id, name: event.currentTarget.value })
                        }
                        onKeyDown={(event) => {
                          if (event.key === 'Enter') {
                            event.preventDefault();
                            saveName();
                          } else if (event.key === 'Escape') {
                            event.preventDefault();
                            setRenaming(null);
                          }
                        }}
                      />
                    ) : (
                      <strong>{tag.label}</strong>
                    )}
                  </td>
                  <td>
                    <Pill tone={status.tone === 'off' ? 'neutral' : status.tone}>
                      {status.label}
                    </Pill>
                    {tag.status === 'retired' && tag.retired_at && (
                      <div class="hrs-sub">{dayOf(tag.retired_at)}</div>
                    )}
                    {tag.status === 'pending' && (
                      <div class="hrs-sub">Programming not finished; cleared after a day.</div>
                    )}
                  </td>
                  <td>{tagIdText(tag.tag_uid)}</td>
                  <td>{tag.last_used_at ? dayOf(tag.last_used_at) : '—'}</td>
                  <td class="gx-num">{taps.get(tag.id) ?? 0}</td>
                  <RowActions>
                    {tag.status !== 'retired' &&
                      (editing ? (
                        <>
                          <Button size="small" variant="primary" disabled={busy} onClick={saveName}>
                            Save
                          </Button>
                          <Button size="small" onClick={() => setRenaming(null)}>
                            Cancel
                          </Button>
                        </>
                      ) : (
                        <>
                          <Button
                            size="small"
                            disabled={busy}
                            onClick={() => setRenaming({ id: tag.id, name: tag.label })}
                          >
                            Rename
                          </Button>
                          <Button
                            size="small"
                            variant="danger"
                            disabled={busy}
                            onClick={() => setRetiring(tag)}
                          >
                            Retire
                          </Button>
                        </>
                      ))}
                  </RowActions>
                </tr>
              );
            })
          )}
        </tbody>
      </Table>
      {retiring && (
        <Dialog
          title={`Retire tag "${retiring.label}"?`}
          boxClass="pj-dialog"
          error={error}
          onClose={() => setRetiring(null)}
        >
          <p>
            The tag stops working for clock-in at once and its key is deleted. This cannot be
            undone: to use a tag here again, program a new one. Old clock-ins keep their history.
          </p>
          <DialogActions>
            <Button onClick={() => setRetiring(null)}>Cancel</Button>
            <Button variant="danger" disabled={busy} onClick={() => retire(retiring)}>
              Retire tag
            </Button>
          </DialogActions>
        </Dialog>
      )}
    </section>
  );
}

export default JobsiteTab;

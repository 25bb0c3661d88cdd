import { Button, Pill, Select, Skeleton, StatusBox, Tabs } from '@gantrex/theme/controls';
import { useEffect, useRef, useState } from 'preact/hooks';
import { errorText } from '../core/errorText';
import type { PageProps } from '../core/shell/pages';
import { useAction } from '../core/useAction';
import {
  attributions,
  builderIsBusiness,
  builderText,
  feedBanner,
  INBOX_TABS,
  matchCustomer,
  PAGE_SIZE,
  permitCount,
  permitSubline,
  permitTitle,
  readFeeds,
  readPermit,
  reasonText,
  savedMessage,
  tabOf,
  tierTone,
  type CustomerName,
  type FeedStatus,
  type InboxPermit,
  type InboxTab,
} from './inboxRules';
import './leadEngine.css';

interface Listing {
  total: number;
  items: InboxPermit[];
  hasProfile: boolean;
  customers: CustomerName[];
  contacts: Record<string, { email: boolean; phone: boolean }>;
}

type LeadInboxProps = Pick<PageProps, 'client' | 'companyId' | 'go' | 'notify'>;

function ContactMarks({ mark }: { mark: { email: boolean; phone: boolean } | undefined }) {
  if (!mark || (!mark.email && !mark.phone)) return null;
  const label =
    mark.email && mark.phone
      ? 'Email and phone on the lead'
      : mark.email
        ? 'Email on the lead'
        : 'Phone on the lead';
  return (
    <span class="le-marks" role="img" aria-label={label} title={label}>
      {mark.email ? '✉' : ''}
      {mark.phone ? '☎' : ''}
    </span>
  );
}

/** The permits of the company's cities, scored by its lead profile. */
export function LeadInboxPage({ client, companyId, go, notify }: LeadInboxProps) {
  const [tab, setTab] = useState<InboxTab>('hot');
  const [city, setCity] = useState('');
  const [page, setPage] = useState(0);
  const [listing, setListing] = useState<Listing | null>(null);
  const [feeds, setFeeds] = useState<FeedStatus[]>([]);
  const [reloads, setReloads] = useState(0);
  const { error, setError, busy, run } = useAction();
  const latest = useRef(0);
  const title = useRef<HTMLHeadingElement>(null);
  const focusAfter = useRef<string | null>(null);
  const chosen = tabOf(tab);

  useEffect(() => {
    let live = true;
    client
      .rpc('crm_permit_feed_status', { p_tenant_id: companyId })
      .then((answer) => {
        if (live) setFeeds(readFeeds(answer));
      })
      .catch(() => {
        // Optional: without it there is no banner and no city menu.
      });
    return () => {
      live = false;
    };
  }, [client, companyId]);

  useEffect(() => {
    const ticket = ++latest.current;
    const company = encodeURIComponent(companyId);
    Promise.all([
      client.rpc<{ total?: unknown; items?: unknown }>('crm_permit_inbox', {
        p_tenant_id: companyId,
        p_state: chosen.state,
        p_tier: chosen.tier,
        p_city: city || null,
        p_limit: PAGE_SIZE,
        p_offset: page * PAGE_SIZE,
      }),
      client.select('lead_profiles', `select=tenant_id&tenant_id=eq.${company}`),
      client.select<CustomerName>(
        'customers',
        `select=id,name&tenant_id=eq.${company}&order=name.asc&limit=1000`,
      ),
    ])
      .then(async ([answer, profiles, customers]) => {
        if (ticket !== latest.current) return;
        const items = (Array.isArray(answer?.items) ? answer.items : [])
          .map(readPermit)
          .filter((p): p is InboxPermit => p !== null);
        const total = typeof answer?.total === 'number' ? answer.total : items.length;
        const contacts: Listing['contacts'] = {};
        const leadIds = [
          ...new Set(items.map((p) => p.lead_id).filter((id): id is string => !!id)),
        ];
        if (leadIds.length > 0) {
          try {
            const leads = await client.select<{
              id: string;
              contact_email: string | null;
              contact_phone: string | null;
            }>(
              'leads',
              `select=id,contact_email,contact_phone&tenant_id=eq.${company}&id=in.(${leadIds.slice(0, 200).join(',')})`,
            );
            for (const lead of leads)
              contacts[lead.id] = { email: !!lead.contact_email, phone: !!lead.contact_phone };
          } catch {
            // The marks are optional.
          }
        }
        if (ticket !== latest.current) return;
        setListing({
          total,
          items,
          hasProfile: profiles.length > 0,
          customers: customers.filter(
            (c) => typeof c.id === 'string' && typeof c.name === 'string',
          ),
          contacts,
        });
      })
      .catch((failure: unknown) => {
        if (ticket === latest.current) setError(errorText(failure));
      });
    return () => {
      latest.current += 1;
    };
  }, [client, companyId, chosen.state, chosen.tier, city, page, reloads, setError]);

  // After a save, the keyboard moves on to the next card's button.
  useEffect(() => {
    const wanted = focusAfter.current;
    if (!wanted || !listing) return;
    focusAfter.current = null;
    const button =
      wanted === 'title'
        ? null
        : document.querySelector<HTMLButtonElement>(`article[data-permit="${wanted}"] .le-save`);
    (button ?? title.current)?.focus();
  }, [listing]);

  const reload = () => setReloads((n) => n + 1);
  const choose = (next: InboxTab) => {
    setTab(next);
    setPage(0);
  };

  function saveAsLead(permit: InboxPermit): void {
    if (!listing) return;
    const match = matchCustomer(permit.builder_business, listing.customers);
    const create = !match && builderIsBusiness(permit.builder_business);
    void run(async () => {
      const answer = await client.rpc<{
        created?: unknown;
        lead_id?: unknown;
        enrichment?: unknown;
      }>('crm_save_permit_as_lead', {
        p_tenant_id: companyId,
        p_permit_id: permit.permit_id,
        p_customer_id: match?.id ?? null,
        p_create_customer: create,
      });
      const leadId = typeof answer?.lead_id === 'string' ? answer.lead_id : null;
      const at = listing.items.findIndex((p) => p.permit_id === permit.permit_id);
      const rest = listing.items.filter((p) => p.permit_id !== permit.permit_id);
      const next = listing.items[at + 1] ?? listing.items[at - 1];
      focusAfter.current = next ? next.permit_id : 'title';
      setListing({ ...listing, items: rest, total: Math.max(0, listing.total - 1) });
      notify(
        savedMessage(
          answer?.created !== false,
          match?.name ??
            (builderIsBusiness(permit.builder_business) ? permit.builder_business : null),
          create,
          typeof answer?.enrichment === 'string' ? answer.enrichment : null,
        ),
        undefined,
        leadId ? { label: 'Open lead', run: () => go({ page: 'lead', id: leadId }) } : undefined,
      );
      reload();
    });
  }

  function dismiss(permit: InboxPermit, undo: boolean): void {
    void run(async () => {
      await client.rpc('crm_dismiss_permit', {
        p_tenant_id: companyId,
        p_permit_id: permit.permit_id,
        p_undo: undo,
      });
      if (undo) notify('Back in the inbox.');
      else
        notify('Dismissed.', async () => {
          await client.rpc('crm_dismiss_permit', {
            p_tenant_id: companyId,
            p_permit_id: permit.permit_id,
            p_undo: true,
          });
          reload();
        });
      reload();
    });
  }

  const banner = feedBanner(feeds);
  const cities = feeds.filter((feed) => feed.state !== 'off');
  const lastPage = !listing || listing.total <= (page + 1) * PAGE_SIZE;

  return (
    <section class="le-page">
      <div class="le-head">
        <h1 ref={title} tabIndex={-1}>
          Lead inbox
        </h1>
        <Button onClick={() => go({ page: 'lead-settings' })}>Lead engine settings</Button>
      </div>
      {error && <StatusBox tone="error">{error}</StatusBox>}
      {listing && !listing.hasProfile && (
        <StatusBox
          tone="info"
          title="Set up your lead profile"
          action={
            <Button variant="primary" onClick={() => go({ page: 'lead-settings' })}>
              Set up lead profile
            </Button>
          }
        >
          Choose your trade and cities once. The lead engine then scores every new city permit for
          you (hot, warm, cold) three times a day.
        </StatusBox>
      )}
      {banner && <StatusBox tone="warning">{banner}</StatusBox>}
      <div class="le-toolbar">
        <Tabs label="Inbox" tabs={INBOX_TABS} value={tab} onChange={choose} />
        <Select
          label="City"
          value={city}
          options={[
            { value: '', label: 'All my cities' },
            ...cities.map((feed) => ({ value: feed.source_id, label: feed.city })),
          ]}
          onChange={(event) => {
            setCity(event.currentTarget.value);
            setPage(0);
          }}
        />
        {listing && <span class="le-count">{permitCount(listing.total)}</span>}
      </div>
      {!listing ? (
        <Skeleton lines={10} />
      ) : listing.items.length === 0 ? (
        <p class="le-empty">Nothing here. New permits arrive at 6 am, noon and 6 pm.</p>
      ) : (
        <div class="le-cards">
          {listing.items.map((permit) => (
            <article
              key={permit.permit_id}
              data-permit={permit.permit_id}
              class={`crm-panel le-card tier-${permit.tier}`}
              aria-label={permitTitle(permit)}
            >
              <div class="le-card-head">
                <Pill tone={tierTone(permit.tier)}>
                  {permit.tier} · {permit.score}
                </Pill>
                <h2>{permitTitle(permit)}</h2>
              </div>
              <p class="le-sub">{permitSubline(permit)}</p>
              {permit.work_description && <p class="le-work">{permit.work_description}</p>}
              <p class="le-builder">
                <strong>Builder:</strong> {builderText(permit.builder_business)}
                {permit.lead_id && <ContactMarks mark={listing.contacts[permit.lead_id]} />}
              </p>
              {permit.rebuild_issued && (
                <p class="le-rebuild">Rebuild permit issued at this address.</p>
              )}
              {permit.reasons.length > 0 && (
                <ul class="le-reasons" aria-label="Why this score">
                  {permit.reasons.map((reason, i) => (
                    <li key={i}>{reasonText(reason)}</li>
                  ))}
                </ul>
              )}
              <div class="le-actions">
                {permit.state === 'saved' && permit.lead_id && (
                  <Button onClick={() => go({ page: 'lead', id: permit.lead_id! })}>
                    Open lead
                  </Button>
                )}
                {permit.state === 'inbox' && (
                  <>
                    <Button
                      class="le-save"
                      variant="primary"
                      disabled={busy}
                      onClick={() => saveAsLead(permit)}
                    >
                      Save as lead
                    </Button>
                    <Button variant="quiet" disabled={busy} onClick={() => dismiss(permit, false)}>
                      Dismiss
                    </Button>
                  </>
                )}
                {permit.state === 'dismissed' && (
                  <Button disabled={busy} onClick={() => dismiss(permit, true)}>
                    Back to inbox
                  </Button>
                )}
                {permit.source_url && /^https?:\/\//.test(permit.source_url) && (
                  <a href={permit.source_url} target="_blank" rel="noopener noreferrer">
                    City page ↗
                  </a>
                )}
              </div>
            </article>
          ))}
        </div>
      )}
      {listing && (page > 0 || listing.total > PAGE_SIZE) && (
        <nav class="le-pager" aria-label="Pages">
          <Button disabled={page === 0} onClick={() => setPage(page - 1)}>
            ← Previous
          </Button>
          <span>Page {page + 1}</span>
          <Button disabled={lastPage} onClick={() => setPage(page + 1)}>
            Next →
          </Button>
        </nav>
      )}
      <footer class="le-footer">
        {attributions(feeds, listing?.items ?? []).map((notice) => (
          <p key={notice}>{notice}</p>
        ))}
      </footer>
    </section>
  );
}

export default LeadInboxPage;

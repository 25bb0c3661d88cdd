import { EmptyRow, Skeleton, StatusBox, Table } from '@gantrex/theme/controls';
import { useEffect, useRef, useState } from 'preact/hooks';
import { useCompanyCalendar } from '../core/companyCalendar';
import { routeHash } from '../core/shell/routes';
import type { PageProps } from '../core/shell/pages';
import { leadErrorText } from '../leads/leadErrorText';
import {
  readBuilderContacts,
  readBuilders,
  type BuilderContacts,
  type BuilderRow,
} from './builderRules';
import { foundPhone, LEGAL_LABELS, THIRD_PARTY, websiteHost } from './contactRules';
import './contacts.css';

interface Listing {
  builders: BuilderRow[];
  contacts: Map<string, BuilderContacts> | null;
}

type BuildersProps = Pick<PageProps, 'client' | 'companyId' | 'go'>;

function ContactCell({ contacts }: { contacts: BuilderContacts | undefined }) {
  if (!contacts) return <span class="ct-muted">Not searched</span>;
  const { email, phone, website, legal_status } = contacts;
  return (
    <div class="ct-cell">
      {email && (
        <span>
          {email.value}
          {email.source === THIRD_PARTY && ' (third-party site)'}
        </span>
      )}
      {phone && <span>{foundPhone(phone.value)}</span>}
      {!email && !phone && <span class="ct-muted">Nothing found</span>}
      {website && (
        <a href={website} target="_blank" rel="noopener noreferrer">
          {websiteHost(website)}
        </a>
      )}
      {legal_status !== 'unknown' && (
        <span class={legal_status === 'historical' ? 'ct-warning' : 'ct-muted'}>
          {LEGAL_LABELS[legal_status]}
        </span>
      )}
    </div>
  );
}

/** The builders of the permits in the company's lead inbox, with what the contact search found. */
export function BuildersPage({ client, companyId, go }: BuildersProps) {
  const [listing, setListing] = useState<Listing | null>(null);
  const [error, setError] = useState('');
  const latest = useRef(0);
  const calendar = useCompanyCalendar();

  useEffect(() => {
    const ticket = ++latest.current;
    client
      .rpc('crm_builders', { p_tenant_id: companyId, p_limit: 200 })
      .then(async (answer) => {
        const builders = readBuilders(answer);
        let contacts: Map<string, BuilderContacts> | null = null;
        if (builders.length > 0) {
          try {
            contacts = readBuilderContacts(
              await client.rpc('crm_builder_contacts', {
                p_tenant_id: companyId,
                p_names: builders.map((b) => b.name),
              }),
            );
          } catch {
            // Without the contact map every cell reads "Not searched".
          }
        }
        if (ticket === latest.current) setListing({ builders, contacts });
      })
      .catch((failure: unknown) => {
        if (ticket === latest.current) setError(leadErrorText(failure));
      });
    return () => {
      latest.current += 1;
    };
  }, [client, companyId]);

  return (
    <div class="ct-page">
      <h1>Builders</h1>
      <p>
        Builders from the permits in your lead inbox. Repeat builders are often the best customers.
      </p>
      {error && <StatusBox tone="error">{error}</StatusBox>}
      {!listing && !error && <Skeleton lines={6} />}
      {listing && (
        <Table label="Builders" class="ct-builders">
          <thead>
            <tr>
              <th scope="col">Builder</th>
              <th scope="col">Contact found</th>
              <th scope="col" class="gx-num">
                Permits 90 days
              </th>
              <th scope="col" class="gx-num">
                12 months
              </th>
              <th scope="col" class="gx-num">
                Open leads
              </th>
              <th scope="col" class="gx-num">
                Won
              </th>
              <th scope="col">Last contact</th>
            </tr>
          </thead>
          <tbody>
            {listing.builders.length === 0 && (
              <EmptyRow columns={7}>
                No builders yet. They appear when permits arrive in your inbox.
              </EmptyRow>
            )}
            {listing.builders.map((builder) => {
              const lastPermit = calendar.dayLabel(builder.last_permit_on);
              const lastContact = builder.last_contact_at
                ? calendar.dayLabel(calendar.dateOf(builder.last_contact_at))
                : '';
              return (
                <tr key={builder.name}>
                  <td>
                    <div class="ct-cell">
                      {builder.customer_id ? (
                        <a
                          href={routeHash({ page: 'customer', id: builder.customer_id })}
                          onClick={(event) => {
                            event.preventDefault();
                            go({ page: 'customer', id: builder.customer_id! });
                          }}
                        >
                          {builder.name}
                        </a>
                      ) : (
                        <strong>{builder.name}</strong>
                      )}
                      <span class="ct-muted">
                        {builder.cities.join(', ')}
                        {lastPermit && ` · last permit ${lastPermit}`}
                        {!builder.customer_id && ' · not a customer yet'}
                      </span>
                    </div>
                  </td>
                  <td>
                    <ContactCell contacts={listing.contacts?.get(builder.name)} />
                  </td>
                  <td class="gx-num">{builder.permits_90d}</td>
                  <td class="gx-num">{builder.permits_12m}</td>
                  <td class="gx-num">{builder.open_leads}</td>
                  <td class="gx-num">{builder.won}</td>
                  <td>{lastContact || '—'}</td>
                </tr>
              );
            })}
          </tbody>
        </Table>
      )}
    </div>
  );
}

export default BuildersPage;

// The reads behind the Library and Onboarding pages. Rows come from outside:
// each is checked for the fields the pages need before it is used.
import type { BackendClient } from '../core/api';
import type { Body, LibraryVersion } from './libraryRules';
import type { OnboardingMember, SignDocument, Signature } from './onboardingRules';

type Row = Record<string, unknown>;

function rows(answer: unknown): Row[] {
  if (!Array.isArray(answer)) throw new Error('The backend answered something that is not a list.');
  return answer.filter((row): row is Row => typeof row === 'object' && row !== null);
}

const text = (value: unknown): string => (typeof value === 'string' ? value : '');
const whole = (value: unknown): number | null =>
  typeof value === 'number' && Number.isInteger(value) ? value : null;

function bodyOf(value: unknown): Body {
  return value !== null && typeof value === 'object' && !Array.isArray(value)
    ? (value as Body)
    : {};
}

const VERSION_COLUMNS = 'id,template_key,record_type,version,title,body,is_current,created_at';

function versionsFrom(answer: unknown): LibraryVersion[] {
  return rows(answer).flatMap((row) => {
    const version = whole(row.version);
    if (typeof row.id !== 'string' || typeof row.template_key !== 'string' || version === null)
      return [];
    return [
      {
        id: row.id,
        template_key: row.template_key,
        record_type: text(row.record_type),
        version,
        title: text(row.title),
        body: bodyOf(row.body),
        is_current: row.is_current === true,
        created_at: typeof row.created_at === 'string' ? row.created_at : null,
      },
    ];
  });
}

const mine = (company: string) => `tenant_id=eq.${encodeURIComponent(company)}`;

/** Every version of every document, newest first within each key. */
export async function loadLibrary(
  client: BackendClient,
  company: string,
): Promise<LibraryVersion[]> {
  const answer = await client.select<unknown>(
    'library_templates',
    `select=${VERSION_COLUMNS}&${mine(company)}&record_type=in.(orientation,swp,toolbox,inspection)&language=eq.en&order=template_key.asc,version.desc&limit=5000`,
  );
  return versionsFrom(answer);
}

export interface OnboardingData {
  members: OnboardingMember[];
  /** Display names by membership id. */
  names: Map<string, string>;
  /** Trades by worker id. */
  trades: Map<string, string>;
  documents: SignDocument[];
  signatures: Signature[];
}

export async function loadOnboarding(
  client: BackendClient,
  company: string,
): Promise<OnboardingData> {
  const [memberships, profiles, workers, templates, acks] = await Promise.all([
    client.select<unknown>(
      'memberships',
      `select=id,role,status,worker_id&${mine(company)}&status=eq.active&limit=2000`,
    ),
    client.select<unknown>('profiles', `select=member_id,display_name&${mine(company)}&limit=2000`),
    client.select<unknown>('workers', `select=id,trade&${mine(company)}&limit=2000`),
    client.select<unknown>(
      'library_templates',
      `select=${VERSION_COLUMNS}&${mine(company)}&is_current=is.true&record_type=in.(orientation,swp)&limit=500`,
    ),
    client.select<unknown>(
      'member_acks',
      `select=member_id,template_key,doc_kind,version,signed_at&${mine(company)}&limit=10000`,
    ),
  ]);
  const names = new Map<string, string>();
  for (const row of rows(profiles)) {
    if (typeof row.member_id === 'string' && typeof row.display_name === 'string')
      names.set(row.member_id, row.display_name);
  }
  const trades = new Map<string, string>();
  for (const row of rows(workers)) {
    if (typeof row.id === 'string') trades.set(row.id, text(row.trade));
  }
  return {
    members: rows(memberships).flatMap((row) =>
      typeof row.id === 'string'
        ? [
            {
              id: row.id,
              role: text(row.role),
              status: text(row.status),
              worker_id: typeof row.worker_id === 'string' ? row.worker_id : null,
            },
          ]
        : [],
    ),
    names,
    trades,
    documents: versionsFrom(templates),
    signatures: rows(acks).flatMap((row) => {
      const version = whole(row.version);
      return typeof row.member_id === 'string' &&
        typeof row.template_key === 'string' &&
        version !== null
        ? [
            {
              member_id: row.member_id,
              template_key: row.template_key,
              version,
              signed_at: text(row.signed_at),
            },
          ]
        : [];
    }),
  };
}

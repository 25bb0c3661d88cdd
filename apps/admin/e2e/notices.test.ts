import { execFileSync } from 'node:child_process';
import { browserLooking, lowContrast, settled } from '@gantrex/theme/page-checks';
import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import {
  backendUrl,
  close,
  launch,
  openPage,
  passwordSession,
  publishableKey,
  seedPassword,
  setting,
  shotPath,
  testPageUrl,
} from './browser';

// The demo company's site notices: the office posts a safety notice with an
// alert, the alerts reach the crews' outbox, a worker's phone takes its
// alert and reads the notice, the office sees the read and withdraws it.

const COMPANY_A = 'a1000000-0000-4000-8000-000000000000';
const TITLE = 'Scaffold tag check at Kitsilano';

let browser: Browser;

beforeAll(async () => {
  browser = await launch();
});

afterAll(async () => {
  await close(browser);
});

/** One value read straight from the suite's database. */
function sql(query: string): string {
  return execFileSync(
    'psql',
    [
      '-X',
      '-q',
      '-tA',
      '-v',
      'ON_ERROR_STOP=1',
      '-h',
      `${setting('GX_TEST_PGROOT')}/sock`,
      '-p',
      setting('GX_TEST_PGPORT'),
      '-U',
      'postgres',
      '-d',
      setting('GX_TEST_DATABASE'),
      '-c',
      query,
    ],
    { encoding: 'utf8' },
  ).trim();
}

/** A database function called as a seeded person's phone would. */
async function phoneCall(email: string, name: string, body: object): Promise<unknown> {
  const { access_token } = await passwordSession(email);
  const response = await fetch(`${backendUrl()}/rest/v1/rpc/${name}`, {
    method: 'POST',
    headers: {
      apikey: publishableKey(),
      Authorization: `Bearer ${access_token}`,
      'Content-Type': 'application/json',
    },
    body: JSON.stringify(body),
  });
  if (!response.ok)
    throw new Error(`${name} as ${email}: ${response.status} ${await response.text()}`);
  return response.json();
}

const looks = (['terracotta', 'editorial', 'concrete'] as const).flatMap((style) =>
  (['light', 'dark'] as const).map((mode) => [style, mode] as const),
);

/** What reads badly on the page in any style and mode. */
async function lookProblems(page: Page): Promise<Record<string, string[]>> {
  const found: Record<string, string[]> = {};
  // A row under the pointer is drawn in its hover colour; the check reads the page at rest.
  await page.mouse.move(0, 0);
  for (const [style, mode] of looks) {
    await page.evaluate(
      ([chosenStyle, chosenMode]) => {
        document.documentElement.setAttribute('data-style', chosenStyle as string);
        document.documentElement.setAttribute('data-theme', chosenMode as string);
      },
      [style, mode],
    );
    await settled(page);
    const problems = [
      ...(await lowContrast(page, '.ntc-page')),
      ...(await browserLooking(page, '.ntc-page')),
    ];
    if (problems.length > 0) found[`${style} ${mode}`] = problems;
  }
  await page.evaluate(() => document.documentElement.setAttribute('data-theme', 'light'));
  return found;
}

describe('site notices of the demo company', () => {
  it('posts a safety notice with an alert to every crew outbox, shows its read list and withdraws it', async () => {
    const { page, context, errors } = await openPage(browser);
    await page.goto(`${testPageUrl()}#/notices`);
    await page.getByLabel('Email').fill('office@example.test');
    await page.getByLabel('Password').fill(seedPassword());
    await page.getByRole('button', { name: 'Sign in' }).click();

    // The demo's pinned crane notice is on top, read by most of the crew.
    const list = page.getByRole('table', { name: 'Site notices' });
    const crane = list.getByRole('row').nth(1);
    await crane.getByRole('img', { name: 'Pinned' }).waitFor();
    expect(await crane.textContent()).toContain('Crane lift at Willoughby');
    await crane.getByText(/^Read \d+ of \d+$/).waitFor();
    expect(await page.getByRole('combobox', { name: 'Morning reminder time' }).inputValue()).toBe(
      '06:45',
    );
    expect(await lookProblems(page)).toEqual({});
    await page.screenshot({ path: shotPath('notices-list') });

    await page.getByRole('button', { name: 'New notice' }).click();
    await page.getByLabel('Title').fill(TITLE);
    await page
      .getByLabel('Text')
      .fill(
        'The scaffold at Kitsilano Basement Suite has a new tag.\nCheck it is green before you climb.',
      );
    expect(await lookProblems(page)).toEqual({});
    await page.getByRole('button', { name: 'Post notice' }).click();
    const posted = page.getByText(/^Posted "Scaffold tag check at Kitsilano"\./);
    await posted.waitFor();
    const crew = Number(
      /Alert sent to (\d+) crew members/.exec((await posted.textContent()) ?? '')?.[1],
    );

    // One alert for each active foreman and worker, saying nothing of the notice.
    const notice = sql(`select id from public.site_notices where title = '${TITLE}'`);
    expect(crew).toBe(
      Number(
        sql(`select count(*) from public.memberships where tenant_id = '${COMPANY_A}'
        and status = 'active' and role in ('foreman', 'worker')`),
      ),
    );
    expect(
      sql(`select count(*) || ' ' || string_agg(distinct a.text, '|') || ' ' || count(*) filter (where m.role in ('owner', 'office'))
        from public.crew_alerts a join public.memberships m on m.id = a.member_id where a.notice_id = '${notice}'`),
    ).toBe(`${crew} New site notice 0`);

    // The worker's phone syncs: it takes the alert, then taps "I have read this".
    const taken = (await phoneCall('worker@example.test', 'field_take_alerts', {
      p_tenant_id: COMPANY_A,
    })) as Array<{ notice_id: string | null; text: string }>;
    expect(taken.filter((a) => a.notice_id === notice).map((a) => a.text)).toEqual([
      'New site notice',
    ]);
    await phoneCall('worker@example.test', 'field_read_notice', {
      p_tenant_id: COMPANY_A,
      p_notice_id: notice,
    });

    const row = list.getByRole('row').filter({ hasText: TITLE });
    await row.getByText(/^Read [01] of \d+$/).waitFor();
    await row.getByRole('button', { name: TITLE }).click();
    await page.getByRole('heading', { level: 1, name: TITLE }).waitFor();
    await page.getByRole('button', { name: 'Refresh' }).click();
    await page.getByRole('heading', { name: `Read 1 of ${crew}` }).waitFor();
    const read = page.getByRole('region', { name: 'Read (1)' });
    expect(await read.getByRole('listitem').textContent()).toContain('Wes Worker');
    expect(
      await page
        .getByRole('region', { name: `Not read yet (${crew - 1})` })
        .getByRole('listitem')
        .count(),
    ).toBe(crew - 1);
    expect(await lookProblems(page)).toEqual({});
    await page.screenshot({ path: shotPath('notices-read-list') });

    await page.getByRole('button', { name: 'Withdraw' }).click();
    const dialog = page.getByRole('dialog', { name: 'Withdraw this notice?' });
    await dialog.getByRole('button', { name: 'Withdraw' }).click();
    await page
      .getByText(
        `Withdrawn "${TITLE}". Phones remove it at their next sync; unsent alerts were cancelled.`,
      )
      .waitFor();
    await page.locator('dt', { hasText: 'Withdrawn' }).waitFor();
    expect(await page.getByRole('button', { name: 'Withdraw' }).count()).toBe(0);
    expect(await page.locator('.ntc-facts').textContent()).toContain('StatusWithdrawn');
    // The worker's alert was taken; every other one is cancelled, never sent.
    expect(
      sql(`select count(*) filter (where sent_at is not null) || ' sent, ' || count(*) filter (where cancelled_at is not null)
        || ' cancelled' from public.crew_alerts where notice_id = '${notice}'`),
    ).toBe(`1 sent, ${crew - 1} cancelled`);

    await page.getByRole('button', { name: '← Site notices' }).click();
    await page.getByRole('button', { name: /^Ended \/ withdrawn/ }).click();
    expect(await list.getByRole('row').filter({ hasText: TITLE }).textContent()).toContain(
      'Withdrawn',
    );
    expect(errors).toEqual([]);
    await context.close();
  }, 120_000);
});

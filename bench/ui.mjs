// Opens every page of the office app by its menu entry, GX_BENCH_RUNS times
// each, and prints per page the median time to content, the backend round
// trips before content and the slowest single read. bench/ui.sh starts the
// backend and the page; this file is the browser's side.
//
// Measured inside the page, with the page's own clock:
// - time to content: from the click on the menu entry to the moment the
//   page's content (the table below) is in the document and visible;
// - reads: the backend requests (resource timing of the backend's origin)
//   that started after the click and ended before content;
// - round trips: the longest chain of those reads in which each one starts
//   after the one before it ended. Reads that go out together are one round
//   trip; a read that waits for another's answer is one more;
// - slowest read: the longest of those reads, start to end;
// - first at, drawn in: where the rest goes, from the click to the first
//   read and from the end of the last read to the content.
// Goals: at most two round trips before content, and a median time to
// content at most three times the page's slowest read.
import { chromium } from 'playwright-core';

const pageUrl = required('GX_UI_PAGE');
const backend = new URL(required('GX_UI_BACKEND')).origin;
const password = process.env.GX_SEED_PASSWORD || 'gantrex-dev';
const runs = Number(process.env.GX_BENCH_RUNS || 5);
const only = (process.env.GX_BENCH_UI_ONLY || '')
  .split(',')
  .map((s) => s.trim())
  .filter(Boolean);
// GX_BENCH_UI_DISCOVER=1 prints each page's tables, headings and reads
// instead (for writing the content table); GX_BENCH_UI_DETAIL=1 adds every
// visit's reads under the table.
const discover = process.env.GX_BENCH_UI_DISCOVER === '1';
const detail = process.env.GX_BENCH_UI_DETAIL === '1';

const MAX_TRIPS = 2;
const MAX_RATIO = 3;

// What "content" is on each page, by menu entry: the CSS selector that
// matches once it shows, and in words. A table counts once its rows (or its
// "nothing here" row) are drawn, never while its loading rows show.
const rows = (label) =>
  `table[aria-label="${label}"]:not([aria-busy="true"]) tbody tr:not(.gx-table-loading)`;
const CONTENT = {
  Dashboard: { selector: '.dash-page .dash-row-top .dash-tiles', what: 'the snapshot tiles' },
  Projects: { selector: rows('Projects'), what: 'the projects table with its rows' },
  Crew: { selector: rows('Crew'), what: 'the crew table with its rows' },
  Onboarding: { selector: rows('Onboarding'), what: 'the onboarding table with its rows' },
  'Weekly hours': { selector: rows('Hours this week'), what: 'the week grid with its rows' },
  'Pay periods': {
    selector: rows('Hours per person'),
    what: 'the period table of hours per person',
  },
  'Hours settings': {
    selector: '.hrs-page form.hrs-form',
    what: 'the pay period form with its values',
  },
  Estimates: { selector: rows('Estimates'), what: 'the estimates table with its rows' },
  Invoices: { selector: rows('Invoices'), what: 'the invoices table with its rows' },
  Customers: { selector: rows('Customers'), what: 'the customers table with its rows' },
  'Billing settings': { selector: 'form.bs-form', what: 'the settings form with its values' },
  'Lead inbox': { selector: '.le-cards .le-card, .le-page .le-empty', what: 'the permit cards' },
  Leads: { selector: rows('Leads'), what: 'the leads table with its rows' },
  Pipeline: { selector: '.crm-board .crm-board-card', what: 'the board with its lead cards' },
  'Lead reports': { selector: '.crm-report-tiles .crm-report-tile', what: 'the report tiles' },
  'Lead engine settings': {
    selector: 'form.le-form',
    what: 'the lead profile form with its values',
  },
  'Safety records': { selector: rows('Safety records'), what: 'the records table with its rows' },
  'Forms received': { selector: rows('Forms received'), what: 'the forms table with its rows' },
  'Site notices': { selector: rows('Site notices'), what: 'the notices table with its rows' },
  Library: {
    selector: '.lib-page ' + rows('Orientation'),
    what: 'the documents table of the first kind',
  },
  'Missing / failed photos': {
    selector: rows('Missing or failed photos'),
    what: 'the photos table with its rows',
  },
  'Quarantine review': {
    selector: '.sfy-cards > *, .sfy-empty',
    what: 'the cards of forms to review',
  },
  'People & invites': { selector: rows('Invites'), what: 'the invites table with its rows' },
  'Company & logo': {
    selector: rows('Labour burden'),
    what: 'the logo panel and the labour burden table',
  },
  'Team (test helper)': { selector: rows('Team'), what: 'the team table' },
};

function required(name) {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set: run this through ./gx bench ui`);
  return value;
}

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
};

/** The longest chain of reads of which each started after the one before ended. */
export function roundTrips(reads) {
  const sorted = [...reads].sort((a, b) => a.start - b.start);
  const depth = [];
  let most = 0;
  sorted.forEach((read, i) => {
    let before = 0;
    for (let j = 0; j < i; j++)
      if (sorted[j].end <= read.start) before = Math.max(before, depth[j]);
    depth[i] = before + 1;
    most = Math.max(most, depth[i]);
  });
  return most;
}

const browser = await chromium.launch({
  executablePath: '/usr/bin/chromium',
  headless: true,
  args: ['--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking'],
});
try {
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  const page = await context.newPage();
  const failures = [];
  page.on('pageerror', (error) => failures.push(error.message));
  let pending = 0;
  let lastChange = Date.now();
  const isBackend = (request) => request.url().startsWith(backend);
  page.on('request', (r) => isBackend(r) && (pending++, (lastChange = Date.now())));
  const done = (r) => isBackend(r) && (pending--, (lastChange = Date.now()));
  page.on('requestfinished', done);
  page.on('requestfailed', done);
  // Waits until no backend request has been in flight for a quarter second.
  const settle = async () => {
    const deadline = Date.now() + 15_000;
    while (Date.now() < deadline && (pending > 0 || Date.now() - lastChange < 250)) {
      await new Promise((resolve) => setTimeout(resolve, 25));
    }
  };

  await page.goto(pageUrl);
  await page.getByLabel('Email').fill('owner@example.test');
  await page.getByLabel('Password').fill(password);
  await page.getByRole('button', { name: 'Sign in' }).click();
  const menu = page.getByRole('navigation', { name: 'Main menu' });
  await menu.waitFor();
  await settle();
  await page.evaluate(() => performance.setResourceTimingBufferSize(100_000));

  // Every entry of the menu, category by category, as the owner sees it.
  const entries = [];
  for (const text of await menu.locator(':scope .side-scroll > a').allTextContents()) {
    entries.push({ text: text.replace(/Off$/, '').trim(), category: null });
  }
  const headers = menu.locator('button.side-header');
  for (let i = 0; i < (await headers.count()); i++) {
    const header = headers.nth(i);
    const category = (await header.locator('.side-text').textContent()).trim();
    if ((await header.getAttribute('aria-expanded')) !== 'true') await header.click();
    for (const text of await menu.locator('.side-group a .side-text').allTextContents()) {
      entries.push({ text: text.trim(), category });
    }
  }
  const wanted = entries.filter((entry) => only.length === 0 || only.includes(entry.text));

  // Opens one entry's page: its category first (not timed), then the click.
  async function open(entry, selector) {
    if (entry.category) {
      const header = menu.locator('button.side-header', { hasText: entry.category });
      if ((await header.getAttribute('aria-expanded')) !== 'true') await header.click();
    }
    return page.evaluate(
      async ({ text, selector, backend }) => {
        performance.clearResourceTimings();
        const link = [...document.querySelectorAll('nav.side a')].find(
          (a) => a.querySelector('.side-text')?.textContent?.trim() === text,
        );
        if (!link) return { error: `no menu entry "${text}"` };
        const shown = () => {
          const found = selector ? document.querySelector(selector) : null;
          return found !== null && found.getClientRects().length > 0;
        };
        const clicked = performance.now();
        link.click();
        const reached = await new Promise((resolve) => {
          if (!selector) return setTimeout(() => resolve(null), 3000);
          if (shown()) return resolve(performance.now());
          const watch = new MutationObserver(() => {
            if (!shown()) return;
            watch.disconnect();
            clearTimeout(timer);
            resolve(performance.now());
          });
          const timer = setTimeout(() => {
            watch.disconnect();
            resolve(null);
          }, 15_000);
          watch.observe(document.body, {
            subtree: true,
            childList: true,
            attributes: true,
            characterData: true,
          });
        });
        const until = reached ?? performance.now();
        const reads = performance
          .getEntriesByType('resource')
          .filter((e) => e.name.startsWith(backend) && e.startTime >= clicked)
          .map((e) => ({
            url: e.name.slice(backend.length),
            start: e.startTime - clicked,
            end: e.responseEnd - clicked,
          }))
          .filter((read) => read.end <= until - clicked);
        const outline = [...document.querySelectorAll('main table')]
          .map(
            (t) =>
              `table "${t.getAttribute('aria-label')}" (${t.querySelectorAll('tbody tr').length} rows)`,
          )
          .concat(
            [...document.querySelectorAll('main h1, main h2')].map(
              (h) => `${h.tagName} ${h.textContent}`,
            ),
          )
          .concat(
            [...document.querySelectorAll('main section[class], main form[class]')].map(
              (s) => `${s.tagName} .${s.className}`,
            ),
          );
        return { ms: reached === null ? null : reached - clicked, reads, outline };
      },
      { text: entry.text, selector, backend },
    );
  }

  const results = [];
  let previous = wanted.at(-1);
  for (let run = 0; run < runs; run++) {
    for (const entry of wanted) {
      const content = CONTENT[entry.text];
      if (!content && !discover) continue;
      if (entry === previous && wanted.length > 1) continue;
      const answer = await open(entry, discover ? null : content.selector);
      await settle();
      previous = entry;
      if (discover) {
        console.log(`\n== ${entry.text}`);
        console.log(answer.error ?? answer.outline.join('\n'));
        for (const read of answer.reads ?? [])
          console.log(
            `  ${read.start.toFixed(0)}-${read.end.toFixed(0)} ms ${read.url.slice(0, 150)}`,
          );
        continue;
      }
      let result = results.find((r) => r.entry === entry.text);
      if (!result) results.push((result = { entry: entry.text, visits: [] }));
      result.visits.push(answer);
    }
    // The first page of the next round is opened from another page.
    if (wanted.length > 1) previous = null;
    if (discover) break;
  }
  if (discover) process.exit(0);

  const line = (cells) =>
    console.log(
      cells
        .map((cell, i) =>
          i === 0 ? String(cell).padEnd(24) : String(cell).padStart(i === 2 || i === 6 ? 6 : 10),
        )
        .join(' '),
    );
  console.log(`\nEvery page by its menu entry, ${runs} visits each, as the demo company's owner`);
  line([
    'page',
    'content ms',
    'trips',
    'slowest ms',
    'ratio',
    'goal',
    'met',
    'first at',
    'drawn in',
  ]);
  let met = 0;
  let measured = 0;
  for (const entry of wanted) {
    const result = results.find((r) => r.entry === entry.text);
    if (!result) {
      line([entry.text, 'no content defined', '', '', '', '', '']);
      continue;
    }
    const reached = result.visits.filter((visit) => visit.ms !== null && !visit.error);
    if (reached.length === 0) {
      line([entry.text, result.visits[0]?.error ?? 'content never shown', '', '', '', '', 'no']);
      continue;
    }
    const ms = median(reached.map((visit) => visit.ms));
    const trips = median(reached.map((visit) => roundTrips(visit.reads)));
    const slowest = median(
      reached.map((visit) => Math.max(0, ...visit.reads.map((r) => r.end - r.start))),
    );
    const ratio = slowest > 0 ? ms / slowest : null;
    // Where the rest of the time goes: from the click to the first read, and
    // from the end of the last read before content to the content.
    const firstAt = median(reached.map((v) => Math.min(v.ms, ...v.reads.map((r) => r.start))));
    const drawnIn = median(reached.map((v) => v.ms - Math.max(0, ...v.reads.map((r) => r.end))));
    const ok = trips <= MAX_TRIPS && (ratio === null || ratio <= MAX_RATIO);
    measured++;
    if (ok) met++;
    line([
      entry.text,
      ms.toFixed(1),
      trips,
      slowest > 0 ? slowest.toFixed(1) : 'no read',
      ratio === null ? '–' : ratio.toFixed(2),
      `≤${MAX_TRIPS}, ≤${MAX_RATIO}`,
      ok ? 'yes' : 'no',
      firstAt.toFixed(1),
      drawnIn.toFixed(1),
    ]);
    if (detail) {
      for (const visit of reached) {
        console.log(`  visit: content at ${visit.ms.toFixed(1)} ms`);
        for (const read of [...visit.reads].sort((a, b) => a.start - b.start)) {
          console.log(
            `    ${read.start.toFixed(1)}-${read.end.toFixed(1)} ${read.url.slice(0, 110)}`,
          );
        }
      }
    }
    if (reached.length < result.visits.length) {
      console.log(
        `  (${result.visits.length - reached.length} of ${result.visits.length} visits never showed the content)`,
      );
    }
  }
  console.log(`\npages meeting both goals: ${met} of ${measured} measured`);
  console.log(
    'content: ' +
      Object.entries(CONTENT)
        .map(([k, v]) => `${k}: ${v.what}`)
        .join('; '),
  );
  if (failures.length) console.log(`page errors: ${[...new Set(failures)].join(' | ')}`);
} finally {
  await browser.close();
}

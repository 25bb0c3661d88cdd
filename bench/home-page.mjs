// The home page in Chromium on the demo company, for bench/home.sh: the time
// from navigating to the dashboard to every panel painted, beside the
// slowest of the page's reads sent alone (each read replayed by itself, as
// the page sent it, after the page is done).
//
//   node bench/home-page.mjs PAGE_URL RUNS
import { chromium } from 'playwright-core';

const [pageUrl, runsText] = process.argv.slice(2);
const runs = Number(runsText ?? 9);
const email = process.env.GX_BENCH_EMAIL ?? 'owner@example.test';
const password = process.env.GX_SEED_PASSWORD || 'gantrex-dev';
const PAINT_MS = 1000 / 60;

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};

const browser = await chromium.launch({
  executablePath: '/usr/bin/chromium',
  headless: true,
  args: ['--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking'],
});
try {
  const page = await browser.newPage({ viewport: { width: 1500, height: 950 } });
  await page.goto(`${pageUrl}#/home`);
  await page.getByLabel('Email').fill(email);
  await page.getByLabel('Password').fill(password);
  await page.getByRole('button', { name: 'Sign in' }).click();
  await page.getByText(/^Updated \d/).waitFor({ timeout: 30_000 });

  let requests = [];
  // The page's own reads; the shell's module and project lists that follow
  // every change of page are not the dashboard's.
  const shellRead = (url) =>
    url.includes('/rest/v1/tenant_modules?') ||
    (url.includes('/rest/v1/projects?') && url.includes('limit=200'));
  page.on('request', (request) => {
    if (request.url().includes('/rest/v1/') && !shellRead(request.url())) requests.push(request);
  });

  const times = [];
  let lastReads = [];
  for (let run = 0; run <= runs; run++) {
    await page.evaluate(() => {
      location.hash = '#/projects';
    });
    await page.getByRole('heading', { level: 1, name: 'Projects' }).waitFor();
    await page.waitForLoadState('networkidle');
    requests = [];
    const ms = await page.evaluate(
      () =>
        new Promise((resolve) => {
          // Every panel painted: the summary and each panel's own read are
          // on screen, no placeholder is left, both charts and the gauge drawn.
          const painted = () => {
            const root = document.querySelector('.dash-page');
            if (!root || !/Updated \d/.test(root.textContent ?? '')) return false;
            if (root.querySelector('.gx-skeleton, .gx-skeleton-line, [aria-busy="true"]'))
              return false;
            return (
              root.querySelectorAll('.dash-plot').length === 2 &&
              root.querySelector('.dash-gauge') !== null
            );
          };
          const start = performance.now();
          location.hash = '#/home';
          const poll = () => {
            if (painted()) {
              // The frame that shows it.
              requestAnimationFrame(() => resolve(performance.now() - start));
            } else {
              requestAnimationFrame(poll);
            }
          };
          requestAnimationFrame(poll);
        }),
    );
    if (run > 0) times.push(ms); // the first run warms up
    lastReads = requests;
  }

  // Each read of the last run once more, alone and in turn.
  const reads = [];
  for (const request of lastReads) {
    const headers = await request.allHeaders();
    const init = {
      method: request.method(),
      headers: Object.fromEntries(
        Object.entries(headers).filter(([name]) => !name.startsWith(':')),
      ),
      body: request.postData() ?? undefined,
    };
    const samples = [];
    for (let run = 0; run <= runs; run++) {
      const start = performance.now();
      const response = await fetch(request.url(), init);
      await response.arrayBuffer();
      if (run > 0) samples.push(performance.now() - start);
    }
    const url = new URL(request.url());
    reads.push({
      name: url.pathname.replace('/rest/v1/', '') + (request.method() === 'HEAD' ? ' (count)' : ''),
      ms: median(samples),
    });
  }
  reads.sort((a, b) => b.ms - a.ms);
  const pageMs = median(times);
  const slowest = reads[0] ?? { name: '-', ms: 0 };
  const goal = 1.5 * (slowest.ms + PAINT_MS);
  console.log(`page reads of one load: ${reads.length}; the slowest alone:`);
  for (const read of reads.slice(0, 5))
    console.log(`  ${read.ms.toFixed(1).padStart(7)} ms  ${read.name}`);
  console.log(
    `home page, navigation to every panel painted (${runs} runs, median): ${pageMs.toFixed(1)} ms; ` +
      `slowest read ${slowest.ms.toFixed(1)} ms + one paint ${PAINT_MS.toFixed(1)} ms; ` +
      `ratio ${(pageMs / (slowest.ms + PAINT_MS)).toFixed(2)} (goal ≤ 1.50, i.e. ≤ ${goal.toFixed(1)} ms) ` +
      `${pageMs <= goal ? 'met' : 'not met'}`,
  );
} finally {
  await browser.close();
}

// @vitest-environment node
//
// The styles as Chromium paints them, on the showcase page.
import { join } from 'node:path';
import type { Browser, BrowserContext, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { densityFor, type OfficeStyle } from './office-styles';
import { shotDir, startShowcase, type Showcase } from './showcaseBrowser';

let showcase: Showcase;
let origin: string;
let browser: Browser;

beforeAll(async () => {
  showcase = await startShowcase();
  ({ origin, browser } = showcase);
}, 120_000);

afterAll(async () => {
  await showcase?.stop();
});

interface Visit {
  stored?: Record<string, string>;
  storageThrows?: boolean;
  colorScheme?: 'light' | 'dark';
  reducedMotion?: 'reduce' | 'no-preference';
  viewport?: { width: number; height: number };
}

interface Opened {
  context: BrowserContext;
  page: Page;
  problems: string[];
  requests: string[];
}

async function open(visit: Visit = {}): Promise<Opened> {
  const context = await browser.newContext({
    viewport: visit.viewport ?? { width: 1600, height: 900 },
    colorScheme: visit.colorScheme ?? 'light',
    reducedMotion: visit.reducedMotion ?? 'no-preference',
  });
  await context.addInitScript(
    ({ stored, storageThrows }) => {
      if (storageThrows) {
        Object.defineProperty(window, 'localStorage', {
          get() {
            throw new DOMException('storage is disabled', 'SecurityError');
          },
        });
      } else if (!sessionStorage.getItem('gx.test.seeded')) {
        // Seed once per tab, so a reload shows what the page itself stored.
        sessionStorage.setItem('gx.test.seeded', '1');
        for (const [key, value] of Object.entries(stored)) localStorage.setItem(key, value);
      }
      // What the first frame shows: the head script must have run by then.
      requestAnimationFrame(() => {
        const root = document.documentElement;
        (window as unknown as { firstFrame: unknown }).firstFrame = {
          style: root.getAttribute('data-style'),
          theme: root.getAttribute('data-theme'),
          bg: getComputedStyle(root).getPropertyValue('--gx-bg').trim(),
        };
      });
    },
    { stored: visit.stored ?? {}, storageThrows: visit.storageThrows ?? false },
  );
  const page = await context.newPage();
  const problems: string[] = [];
  const requests: string[] = [];
  page.on('console', (message) => {
    if (message.type() === 'error' || message.type() === 'warning') problems.push(message.text());
  });
  page.on('pageerror', (error) => problems.push(error.message));
  page.on('request', (request) => requests.push(request.url()));
  await page.goto(`${origin}/`, { waitUntil: 'load' });
  await page.evaluate(() => document.fonts.ready);
  return { context, page, problems, requests };
}

// The page's CSS is minified as in the office page, so '#ffffff' arrives as '#fff' and '0.18s'
// as '.18s': values are compared in one canonical form, worked out by the browser itself.
function canonical(page: Page, value: string) {
  return page.evaluate((text) => {
    if (/^(#|rgb)/.test(text)) {
      const probe = document.createElement('i');
      probe.style.color = text;
      document.body.append(probe);
      const colour = getComputedStyle(probe).color;
      probe.remove();
      return colour;
    }
    if (/^-?[\d.]+s$/.test(text)) return `${Number.parseFloat(text)}s`;
    return text;
  }, value);
}

async function token(page: Page, name: string, selector = ':root') {
  const raw = await page.evaluate(
    ([sel, prop]) =>
      getComputedStyle(document.querySelector(sel as string) as Element)
        .getPropertyValue(prop as string)
        .trim(),
    [selector, `--gx-${name}`],
  );
  return canonical(page, raw);
}

async function tokens(page: Page, names: Record<string, string>, selector = ':root') {
  const actual: Record<string, string> = {};
  const expected: Record<string, string> = {};
  for (const [name, value] of Object.entries(names)) {
    actual[name] = await token(page, name, selector);
    expected[name] = await canonical(page, value);
  }
  return { actual, expected };
}

const painted = (page: Page, selector: string, property: string) =>
  page.evaluate(
    ([sel, prop]) =>
      getComputedStyle(document.querySelector(sel as string) as Element).getPropertyValue(
        prop as string,
      ),
    [selector, property],
  );

function rgb(hex: string): string {
  const n = Number.parseInt(hex.slice(1), 16);
  return `rgb(${(n >> 16) & 255}, ${(n >> 8) & 255}, ${n & 255})`;
}

const anchors: Record<OfficeStyle, Record<'light' | 'dark', Record<string, string>>> = {
  terracotta: {
    light: {
      bg: '#f6f3ef',
      surface: '#ffffff',
      text: '#1f1b18',
      primary: '#c4512f',
      'primary-hover': '#a8452a',
      'nav-bg': '#ffffff',
      'radius-md': '14px',
    },
    dark: { bg: '#0e0f11', surface: '#16181b', text: '#f4f4f5', primary: '#ff8a5b' },
  },
  editorial: {
    light: {
      bg: '#f5f1e9',
      surface: '#fcf9f3',
      text: '#30382f',
      primary: '#a4442b',
      'primary-hover': '#8c3a24',
      'nav-bg': '#efe9df',
      'radius-md': '7px',
    },
    dark: { bg: '#080a08', surface: '#11150f', text: '#eee9db', primary: '#e59e7f' },
  },
  concrete: {
    light: {
      bg: '#efeeec',
      surface: '#faf9f7',
      text: '#262523',
      primary: '#2b2a28',
      'primary-hover': '#46443f',
      'nav-bg': '#e2e0dc',
      'radius-md': '3px',
    },
    dark: { bg: '#161615', surface: '#1f1e1d', text: '#eceae6', primary: '#e6e3dd' },
  },
};

const shared = {
  light: { 'success-bg': '#e3f3ea', 'warning-text': '#7a4e00', 'danger-solid': '#c0392b' },
  dark: { 'success-bg': '#1c3328', 'warning-text': '#e8c277', 'danger-bg': '#3d1f1c' },
  both: { 'series-1': '#00909a', 'series-6': '#7b5bc7' },
};

describe('each style in each mode', () => {
  const combos = (['terracotta', 'editorial', 'concrete'] as const).flatMap((style) =>
    (['light', 'dark'] as const).map((mode) => [style, mode] as const),
  );

  it.each(combos)('%s %s paints its own colours from the first frame', async (style, mode) => {
    // The stored mode is the opposite of the system's, so only a working head script passes.
    const { context, page, problems, requests } = await open({
      stored: { 'gx.theme': mode, ...(style === 'terracotta' ? {} : { 'gx.style': style }) },
      colorScheme: mode === 'dark' ? 'light' : 'dark',
    });
    try {
      const { actual, expected } = await tokens(page, {
        ...anchors[style][mode],
        ...shared[mode],
        ...shared.both,
      });
      expect(actual).toEqual(expected);
      expect(await painted(page, 'body', 'background-color')).toBe(rgb(anchors[style][mode].bg!));
      expect(
        await page.evaluate(() => (window as unknown as { firstFrame: unknown }).firstFrame),
      ).toEqual({
        style,
        theme: mode,
        bg: expect.stringMatching(/^#[0-9a-f]{3,6}$/),
      });
      const first = await page.evaluate(
        () => (window as unknown as { firstFrame: { bg: string } }).firstFrame.bg,
      );
      expect(await canonical(page, first)).toBe(rgb(anchors[style][mode].bg!));
      expect(problems).toEqual([]);
      expect(requests.every((url) => url.startsWith(`${origin}/`))).toBe(true);
      await page.screenshot({ path: join(shotDir, `${style}-${mode}.png`) });
    } finally {
      await context.close();
    }
  });
});

describe('the stored choice', () => {
  it.each([
    ['nothing stored, light system', {}, 'light', 'terracotta', '#f6f3ef'],
    ['nothing stored, dark system', {}, 'dark', 'terracotta', '#0e0f11'],
    ['light chosen on a dark system', { 'gx.theme': 'light' }, 'dark', 'terracotta', '#f6f3ef'],
    ['a retired style', { 'gx.style': 'jobsite' }, 'light', 'terracotta', '#f6f3ef'],
    ['a stray mode value', { 'gx.theme': 'sepia' }, 'dark', 'terracotta', '#0e0f11'],
  ] as const)('%s', async (_, stored, colorScheme, style, bg) => {
    const { context, page, problems } = await open({ stored, colorScheme });
    try {
      expect(await page.getAttribute('html', 'data-style')).toBe(style);
      expect(await token(page, 'bg')).toBe(rgb(bg));
      expect(problems).toEqual([]);
    } finally {
      await context.close();
    }
  });

  it('storage that throws leaves terracotta in system mode without an error', async () => {
    const { context, page, problems } = await open({ storageThrows: true, colorScheme: 'dark' });
    try {
      expect(await page.getAttribute('html', 'data-style')).toBe('terracotta');
      expect(await page.getAttribute('html', 'data-theme')).toBeNull();
      expect(await token(page, 'bg')).toBe(rgb('#0e0f11'));
      await page.evaluate(() => {
        const theme = (window as unknown as { gxTheme: Record<string, (v: string) => void> })
          .gxTheme;
        theme.applyStyle!('concrete');
        theme.applyMode!('light');
      });
      expect(await token(page, 'bg')).toBe(rgb('#efeeec'));
      expect(problems).toEqual([]);
    } finally {
      await context.close();
    }
  });

  it('choosing System on a dark system shows dark and keeps no gx.theme', async () => {
    const { context, page } = await open({ stored: { 'gx.theme': 'light' }, colorScheme: 'dark' });
    try {
      expect(await token(page, 'bg')).toBe(rgb('#f6f3ef'));
      await page.evaluate(() =>
        (window as unknown as { gxTheme: { applyMode(mode: string): void } }).gxTheme.applyMode(
          'system',
        ),
      );
      expect(await token(page, 'bg')).toBe(rgb('#0e0f11'));
      expect(await page.evaluate(() => localStorage.getItem('gx.theme'))).toBeNull();
      await page.reload({ waitUntil: 'load' });
      expect(await token(page, 'bg')).toBe(rgb('#0e0f11'));
    } finally {
      await context.close();
    }
  });
});

describe('parts held in one mode', () => {
  it.each([
    ['light', '#light-part', '#ffffff'],
    ['light', '#dark-part', '#16181b'],
    ['dark', '#light-part', '#ffffff'],
    ['dark', '#dark-part', '#16181b'],
  ] as const)('on a %s page %s keeps its mode', async (mode, selector, surface) => {
    const { context, page } = await open({ stored: { 'gx.theme': mode } });
    try {
      expect(await token(page, 'surface', selector)).toBe(rgb(surface));
    } finally {
      await context.close();
    }
  });
});

describe('density follows the window', () => {
  it.each([
    [1500, 800],
    [1439, 1000],
    [1600, 900],
    [2300, 900],
    [2300, 800],
  ])('%d × %d px matches the layout function', async (width, height) => {
    const { context, page } = await open({ viewport: { width, height } });
    try {
      const density = densityFor(width, height);
      expect({
        rowHeight: await token(page, 'row-h'),
        cellPadding: await token(page, 'cell-y'),
        pageX: await token(page, 'page-x'),
        pageY: await token(page, 'page-y'),
        gap: await token(page, 'gap'),
      }).toEqual({
        rowHeight: `${density.rowHeight}px`,
        cellPadding: `${density.cellPadding}px`,
        pageX: `${density.pageX}px`,
        pageY: `${density.pageY}px`,
        gap: `${density.gap}px`,
      });
    } finally {
      await context.close();
    }
  });
});

describe('type, fonts and motion', () => {
  it.each([
    ['terracotta', 'Geist', 'Geist', '100%'],
    ['editorial', 'DM Sans', 'Instrument Serif', '100%'],
    ['concrete', 'Archivo', 'Archivo', '118%'],
  ] as const)('%s carries %s and %s with the page', async (style, body, heading, stretch) => {
    const { context, page, requests } = await open({ stored: { 'gx.style': style } });
    try {
      const loaded = await page.evaluate(() =>
        [...document.fonts].filter((f) => f.status === 'loaded').map((f) => f.family),
      );
      expect(loaded).toContain(body);
      expect(loaded).toContain(heading);
      expect(await painted(page, 'body', 'font-weight')).toBe('450');
      expect(await painted(page, 'h1', 'font-stretch')).toBe(stretch);
      const fontFiles = requests.filter((url) => url.endsWith('.woff2'));
      expect(fontFiles.length).toBeGreaterThan(0);
      expect(fontFiles.every((url) => url.startsWith(`${origin}/`))).toBe(true);
    } finally {
      await context.close();
    }
  });

  it('draws the Concrete headings wider, as the stretched font really renders them', async () => {
    const { context, page } = await open({ stored: { 'gx.style': 'concrete' } });
    try {
      // The computed style says 118 % whatever the font can do; only the drawn width shows
      // whether the font has a width axis to stretch along.
      const widths = await page.evaluate(() => {
        const heading = document.querySelector('h1') as HTMLElement;
        const probe = heading.cloneNode(true) as HTMLElement;
        probe.style.display = 'inline-block';
        heading.after(probe);
        const stretched = probe.getBoundingClientRect().width;
        probe.style.fontStretch = '100%';
        const normal = probe.getBoundingClientRect().width;
        probe.remove();
        return { stretched, normal };
      });
      expect(widths.stretched / widths.normal).toBeGreaterThan(1.1);
    } finally {
      await context.close();
    }
  });

  it('sets the side menu and print lighter than the body', async () => {
    const { context, page } = await open();
    try {
      expect(await painted(page, '.side', 'font-weight')).toBe('400');
      await page.emulateMedia({ media: 'print' });
      expect(await painted(page, 'body', 'font-weight')).toBe('400');
    } finally {
      await context.close();
    }
  });

  it.each([
    ['no-preference', '0.18s', '0.18s'],
    ['reduce', '0s', '1e-05s'],
  ] as const)(
    'with reduced motion %s the motion is %s',
    async (reducedMotion, token_, transition) => {
      const { context, page } = await open({ reducedMotion });
      try {
        expect(await token(page, 'motion-base')).toBe(token_);
        expect(await painted(page, '#moving', 'transition-duration')).toBe(transition);
      } finally {
        await context.close();
      }
    },
  );
});

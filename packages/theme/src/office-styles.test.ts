import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  applyMode,
  applyStyle,
  companyColour,
  currentMode,
  currentStyle,
  densityFor,
  onSystemModeChange,
  resolveMode,
  storedMode,
  storedStyle,
  type ChoiceStorage,
} from './office-styles';

const root = () => document.documentElement;

// Storage that refuses everything, as when the page may not use local storage at all.
const refusingStorage: ChoiceStorage = {
  getItem: () => {
    throw new DOMException('denied', 'SecurityError');
  },
  setItem: () => {
    throw new DOMException('quota', 'QuotaExceededError');
  },
  removeItem: () => {
    throw new DOMException('denied', 'SecurityError');
  },
};

function darkSystem(prefersDark: boolean) {
  const listeners = new Set<(event: { matches: boolean }) => void>();
  const query = {
    matches: prefersDark,
    addEventListener: (_: string, fn: (event: { matches: boolean }) => void) => listeners.add(fn),
    removeEventListener: (_: string, fn: (event: { matches: boolean }) => void) =>
      listeners.delete(fn),
  };
  return {
    media: { matchMedia: () => query as unknown as MediaQueryList },
    flip(dark: boolean) {
      query.matches = dark;
      listeners.forEach((fn) => fn({ matches: dark }));
    },
    listenerCount: () => listeners.size,
  };
}

beforeEach(() => {
  localStorage.clear();
  root().removeAttribute('data-theme');
  root().setAttribute('data-style', 'terracotta');
});

describe('reading the stored choice', () => {
  it.each([
    [null, 'terracotta'],
    ['editorial', 'editorial'],
    ['concrete', 'concrete'],
    ['terracotta', 'terracotta'],
    ['jobsite', 'terracotta'],
    ['porcelain', 'terracotta'],
    ['Editorial', 'terracotta'],
    ['', 'terracotta'],
  ])('gx.style %j shows %s', (stored, style) => {
    if (stored !== null) localStorage.setItem('gx.style', stored);
    expect(storedStyle()).toBe(style);
  });

  it.each([
    [null, 'system'],
    ['light', 'light'],
    ['dark', 'dark'],
    ['system', 'system'],
    ['Dark', 'system'],
    ['auto', 'system'],
  ])('gx.theme %j is %s mode', (stored, mode) => {
    if (stored !== null) localStorage.setItem('gx.theme', stored);
    expect(storedMode()).toBe(mode);
  });

  it('falls back to the default style and system mode when storage throws', () => {
    expect(storedStyle(refusingStorage)).toBe('terracotta');
    expect(storedMode(refusingStorage)).toBe('system');
    expect(storedStyle(null)).toBe('terracotta');
  });

  it('falls back when merely touching localStorage throws', () => {
    const spy = vi.spyOn(globalThis, 'localStorage', 'get').mockImplementation(() => {
      throw new DOMException('denied', 'SecurityError');
    });
    try {
      expect(storedStyle()).toBe('terracotta');
      expect(storedMode()).toBe('system');
      expect(() => applyStyle('concrete')).not.toThrow();
      expect(currentStyle()).toBe('concrete');
    } finally {
      spy.mockRestore();
    }
  });

  it('marks the style the root carries, reading retired names as the default', () => {
    root().setAttribute('data-style', 'jobsite');
    expect(currentStyle()).toBe('terracotta');
    root().setAttribute('data-style', 'concrete');
    expect(currentStyle()).toBe('concrete');
  });
});

describe('the style switch', () => {
  it.each([
    ['editorial', 'editorial'],
    ['concrete', 'concrete'],
    ['terracotta', null],
  ] as const)('choosing %s sets data-style and stores %j', (style, stored) => {
    localStorage.setItem('gx.style', 'editorial');
    applyStyle(style);
    expect(root().getAttribute('data-style')).toBe(style);
    expect(localStorage.getItem('gx.style')).toBe(stored);
    expect(currentStyle()).toBe(style);
  });

  it('still switches the page when storage refuses the write', () => {
    expect(() => applyStyle('editorial', document, refusingStorage)).not.toThrow();
    expect(root().getAttribute('data-style')).toBe('editorial');
  });
});

describe('the mode switch', () => {
  it.each([
    ['light', 'light'],
    ['dark', 'dark'],
  ] as const)('choosing %s sets data-theme and gx.theme', (mode, value) => {
    applyMode(mode);
    expect(root().getAttribute('data-theme')).toBe(value);
    expect(localStorage.getItem('gx.theme')).toBe(value);
    expect(currentMode()).toBe(mode);
  });

  it('choosing System removes both the attribute and the stored key', () => {
    applyMode('dark');
    applyMode('system');
    expect(root().hasAttribute('data-theme')).toBe(false);
    expect(localStorage.getItem('gx.theme')).toBeNull();
    expect(currentMode()).toBe('system');
  });

  it('still switches the page when storage refuses the write', () => {
    expect(() => applyMode('dark', document, refusingStorage)).not.toThrow();
    expect(root().getAttribute('data-theme')).toBe('dark');
    expect(() => applyMode('system', document, refusingStorage)).not.toThrow();
    expect(root().hasAttribute('data-theme')).toBe(false);
  });
});

describe('mode resolution', () => {
  it.each([
    ['light', false, 'light'],
    ['light', true, 'light'],
    ['dark', false, 'dark'],
    ['dark', true, 'dark'],
    ['system', false, 'light'],
    ['system', true, 'dark'],
  ] as const)('%s mode on a system that prefers dark=%s paints %s', (mode, dark, painted) => {
    expect(resolveMode(mode, darkSystem(dark).media)).toBe(painted);
  });

  it('paints light when the system preference cannot be read', () => {
    expect(resolveMode('system', null)).toBe('light');
    const broken = {
      matchMedia: () => {
        throw new Error('no media');
      },
    };
    expect(resolveMode('system', broken)).toBe('light');
  });

  it('reports system switches until told to stop', () => {
    const system = darkSystem(false);
    const seen: boolean[] = [];
    const stop = onSystemModeChange((dark) => seen.push(dark), system.media);
    system.flip(true);
    system.flip(false);
    stop();
    system.flip(true);
    expect(seen).toEqual([true, false]);
    expect(system.listenerCount()).toBe(0);
  });
});

describe('density by window size', () => {
  it.each([
    [1280, 720, 'compact'],
    [1439, 1000, 'compact'],
    [1439.5, 1000, 'compact'],
    [1440, 820, 'standard'],
    [1500, 800, 'compact'],
    [1920, 819, 'compact'],
    [1920, 1080, 'standard'],
    [2199, 1200, 'standard'],
    [2200, 820, 'wide'],
    [2560, 1440, 'wide'],
    [2560, 800, 'compact'],
    [0, 0, 'compact'],
    [Number.NaN, 1080, 'compact'],
  ])('%d × %d px is %s', (width, height, step) => {
    expect(densityFor(width, height).step).toBe(step);
  });

  it('gives each step its sizes', () => {
    expect(densityFor(1500, 800)).toEqual({
      step: 'compact',
      rowHeight: 38,
      cellPadding: 4,
      pageX: 16,
      pageY: 12,
      gap: 12,
    });
    expect(densityFor(1920, 1080)).toEqual({
      step: 'standard',
      rowHeight: 44,
      cellPadding: 8,
      pageX: 24,
      pageY: 20,
      gap: 16,
    });
    expect(densityFor(2560, 1440)).toEqual({
      step: 'wide',
      rowHeight: 44,
      cellPadding: 8,
      pageX: 40,
      pageY: 24,
      gap: 20,
    });
  });
});

describe('company colour', () => {
  // Expected entries worked out independently; every id here hashes past 2^31, where a signed
  // 32-bit hash would pick a different (or a negative) entry.
  it.each([
    ['', '#102a43'],
    ['a', '#5b21b6'],
    ['9531985d-5d9d-49f8-9818-e811892f902b', '#102a43'],
    ['ae97ba94-d0ed-482f-8f6d-05584ef8aa38', '#5b21b6'],
    ['18f135d2-5f55-4203-b018-50c5a38fd547', '#0f5132'],
    ['0cb1e29c-658c-4a14-95e6-0af593bd04cf', '#0e7490'],
    ['3f98e277-4cbd-47ad-9c90-a9587403e430', '#1e3a8a'],
    ['d23f0824-128b-4f33-8c5c-7fd0a6a3a450', '#701a75'],
  ])('%j is %s', (id, colour) => {
    expect(companyColour(id)).toBe(colour);
  });
});

afterEach(() => {
  vi.restoreAllMocks();
});

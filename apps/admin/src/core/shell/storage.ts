// The open menu category is remembered on this PC. Remembering is a
// convenience: when storage is disabled or refuses, the menu works without it.

export const NAV_OPEN_KEY = 'gx.nav.open';

function pageStorage(): Storage | null {
  try {
    // Reading the property itself throws when storage is disabled.
    return globalThis.localStorage ?? null;
  } catch {
    return null;
  }
}

export function readNavOpen(): string | null {
  try {
    return pageStorage()?.getItem(NAV_OPEN_KEY) ?? null;
  } catch {
    return null;
  }
}

export function writeNavOpen(open: string | null): void {
  try {
    const storage = pageStorage();
    if (open === null) storage?.removeItem(NAV_OPEN_KEY);
    else storage?.setItem(NAV_OPEN_KEY, open);
  } catch {
    // ignored on purpose, see above
  }
}

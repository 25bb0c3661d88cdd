// Whether the project report hides cost and profit, remembered on this PC:
// a report printed for the customer once is printed for the customer again,
// and one missed tick would print labour cost and profit on their copy.
// Remembering is a convenience: without storage the report still works.

export const HIDE_COST_KEY = 'gx.projectReport.hideCost';

function pageStorage(): Storage | null {
  try {
    // Reading the property itself throws when storage is disabled.
    return globalThis.localStorage ?? null;
  } catch {
    return null;
  }
}

export function readHideCost(): boolean {
  try {
    return pageStorage()?.getItem(HIDE_COST_KEY) === 'yes';
  } catch {
    return false;
  }
}

export function writeHideCost(hide: boolean): void {
  try {
    pageStorage()?.setItem(HIDE_COST_KEY, hide ? 'yes' : 'no');
  } catch {
    // ignored on purpose, see above
  }
}

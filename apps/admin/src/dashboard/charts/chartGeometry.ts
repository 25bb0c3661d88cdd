// Where the charts draw: the smooth line through the values, which axis
// labels fit, the nearest bucket to the pointer and the gauge's ticks.

export interface Point {
  x: number;
  y: number;
}

const r = (n: number) => Math.round(n * 10) / 10;

/**
 * A smooth line through the points: cubic segments whose control points sit
 * halfway between neighbours, each at its own neighbour's height, so the line
 * never overshoots a value.
 */
export function smoothPath(points: readonly Point[]): string {
  if (points.length === 0) return '';
  const [first, ...rest] = points;
  let path = `M${r(first!.x)} ${r(first!.y)}`;
  let previous = first!;
  for (const point of rest) {
    const middle = (previous.x + point.x) / 2;
    path += ` C${r(middle)} ${r(previous.y)} ${r(middle)} ${r(point.y)} ${r(point.x)} ${r(point.y)}`;
    previous = point;
  }
  return path;
}

/**
 * The buckets of the measure chart that get an x label: every k-th (k from
 * the room a label needs, 56 px), the last always, and none closer than k/2
 * before the last.
 */
export function areaLabelIndexes(count: number, width: number): number[] {
  if (count === 0) return [];
  const k = Math.max(1, Math.ceil(count / Math.max(4, Math.floor((width - 46) / 56))));
  const last = count - 1;
  const indexes: number[] = [];
  for (let at = 0; at < last; at += k) {
    if (last - at >= k / 2) indexes.push(at);
  }
  indexes.push(last);
  return indexes;
}

/** The weeks of the bar chart that get a label: every d-th (30 px each), and the last. */
export function barLabelIndexes(count: number, width: number): number[] {
  if (count === 0) return [];
  const d = Math.max(1, Math.ceil(count / Math.max(1, Math.floor(width / 30))));
  const indexes: number[] = [];
  for (let at = 0; at < count - 1; at += d) indexes.push(at);
  indexes.push(count - 1);
  return indexes;
}

/** The index of the x nearest to a position. */
export function nearestIndex(x: number, xs: readonly number[]): number {
  let best = 0;
  xs.forEach((candidate, at) => {
    if (Math.abs(candidate - x) < Math.abs(xs[best]! - x)) best = at;
  });
  return best;
}

/** The 30 ticks of the gauge, left to right over a half circle. */
export function gaugeTicks(): Array<{ x1: number; y1: number; x2: number; y2: number }> {
  return Array.from({ length: 30 }, (_, at) => {
    const angle = Math.PI - (Math.PI * (at + 0.5)) / 30;
    const [cos, sin] = [Math.cos(angle), Math.sin(angle)];
    return {
      x1: r(130 + 86 * cos),
      y1: r(132 - 86 * sin),
      x2: r(130 + 112 * cos),
      y2: r(132 - 112 * sin),
    };
  });
}

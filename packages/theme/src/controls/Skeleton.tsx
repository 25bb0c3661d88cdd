/** One grey bar standing in for a line of text that is loading. */
export function SkeletonLine({ width = '100%' }: { width?: string }) {
  return <span class="gx-skeleton-line" aria-hidden="true" style={{ width }} />;
}

/** A block of grey lines in place of content that is loading, read out as "Loading…". */
export function Skeleton({ lines = 3, label = 'Loading…' }: { lines?: number; label?: string }) {
  return (
    <div class="gx-skeleton" role="status">
      <span class="gx-visually-hidden">{label}</span>
      {Array.from({ length: lines }, (_, line) => (
        <SkeletonLine key={line} width={line === lines - 1 && lines > 1 ? '60%' : '100%'} />
      ))}
    </div>
  );
}

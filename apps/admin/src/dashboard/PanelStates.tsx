import type { ComponentChildren } from 'preact';
import { Panel, SkeletonLine } from '@gantrex/theme/controls';
import type { Loaded } from './homeReads';

/** A panel whose section is missing, in the module rule's words. */
export function MissingPanel({
  title,
  moduleOn,
  offText,
}: {
  title: string;
  moduleOn: boolean;
  offText: string;
}) {
  return (
    <Panel title={title}>
      <p class="dash-muted">{moduleOn ? 'Not visible for your role.' : offText}</p>
    </Panel>
  );
}

/** A panel's own failure, which leaves the rest of the page working. */
export function LoadFailed({ error }: { error: string }) {
  return (
    <p class="dash-error" role="alert">
      Could not load: {error}
    </p>
  );
}

/** What a panel shows for its read: the failure, a placeholder, or its drawing. */
export function loadedBody<T>(
  loaded: Loaded<T>,
  draw: (value: T) => ComponentChildren,
): ComponentChildren {
  if (loaded.state === 'failed') return <LoadFailed error={loaded.error} />;
  if (loaded.state === 'loading') return <SkeletonLine />;
  return draw(loaded.value);
}

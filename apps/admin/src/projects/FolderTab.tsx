import type { ComponentType } from 'preact';
import { useEffect, useState } from 'preact/hooks';
import { errorText } from '../core/errorText';
import type { ProjectTabKey, ProjectTabProps } from '../core/shell/projectTabs';
import { projectTabLoaders } from '../core/shell/projectTabs';

/** Whether another folder offers this tab of the project page. */
export function tabOffered(key: ProjectTabKey): boolean {
  return Boolean(projectTabLoaders[key]);
}

/** A tab of the project page whose view lives in another feature folder, loaded on first use. */
export function FolderTab({ tab, props }: { tab: ProjectTabKey; props: ProjectTabProps }) {
  const [view, setView] = useState<ComponentType<ProjectTabProps> | null>(null);
  const [failure, setFailure] = useState('');
  useEffect(() => {
    const loader = projectTabLoaders[tab];
    if (!loader) return;
    let current = true;
    setView(null);
    loader().then(
      (module) => current && setView(() => module.default),
      (error: unknown) => current && setFailure(errorText(error)),
    );
    return () => {
      current = false;
    };
  }, [tab]);
  if (failure) return <p role="alert">{failure}</p>;
  if (!view) return <p class="pj-muted">Loading…</p>;
  const View = view;
  return <View {...props} />;
}

import { useEffect, useState } from 'preact/hooks';
import { errorText } from '../errorText';
import type { PageLoader, PageModule, PageProps } from './pages';
import { PAGE_TITLES, pageLoaders } from './pages';
import { PageErrorBoundary } from './PageErrorBoundary';
import type { ShellPage } from './routes';

// One import per page for the page's lifetime: revisiting a page draws it at once.
const loaded = new Map<PageLoader, PageModule>();

function LazyPage({ loader, props }: { loader: PageLoader; props: PageProps }) {
  const [module, setModule] = useState<PageModule | null>(() => loaded.get(loader) ?? null);
  const [failure, setFailure] = useState('');
  useEffect(() => {
    if (module) return;
    let current = true;
    loader().then(
      (answer) => {
        loaded.set(loader, answer);
        if (current) setModule(answer);
      },
      (error: unknown) => {
        if (current) setFailure(errorText(error));
      },
    );
    return () => {
      current = false;
    };
  }, [loader]);
  if (failure) {
    return (
      <p class="shell-error-text" role="alert">
        {failure}
      </p>
    );
  }
  if (!module) return <p class="shell-loading">Loading…</p>;
  const Page = module.default;
  return <Page {...props} />;
}

/** A page whose view is not part of this build yet: its heading, and nothing made up. */
function PageHeading({ page }: { page: ShellPage }) {
  return (
    <section class="shell-page">
      <h1 class="shell-page-title">{PAGE_TITLES[page]}</h1>
    </section>
  );
}

/**
 * The view for a page key, from the page table or, until it exists, its
 * heading; a page that fails while drawing is closed on its own.
 */
export function PageView({ page, props }: { page: ShellPage; props: PageProps }) {
  const loader = pageLoaders[page];
  return (
    <PageErrorBoundary page={page}>
      {loader ? <LazyPage loader={loader} props={props} /> : <PageHeading page={page} />}
    </PageErrorBoundary>
  );
}

import { useEffect, useState } from 'preact/hooks';
import { errorText } from '../errorText';
import type { ModuleNotice } from './modules';
import type { PageLoader, PageModule, PageProps } from './pages';
import { PAGE_TITLES, pageLoaders } from './pages';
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

export function ModuleOffNotice({ notice }: { notice: ModuleNotice }) {
  switch (notice) {
    case 'hours':
      return (
        <p class="shell-notice">
          <strong>Time &amp; Hours is off for this company.</strong> Hours and exports are hidden,
          not deleted. They come back when Time &amp; Hours is turned on.
        </p>
      );
    case 'crm':
      return (
        <p class="shell-notice">
          <strong>CRM is off for this company.</strong> Customers and leads are hidden, not deleted.
          They come back when CRM is turned on.
        </p>
      );
    case 'billing':
      return (
        <p class="shell-notice">
          <strong>Billing is off for this company.</strong> Estimates, invoices and payments are
          hidden, not deleted. They come back when Billing is turned on.
        </p>
      );
    case 'safety':
      return (
        <p class="shell-notice shell-warning">
          Field Safety is off for this company. Its records are hidden, not deleted.
        </p>
      );
  }
}

/** The view for a page key, from the page table or, until it exists, its heading. */
export function PageView({ page, props }: { page: ShellPage; props: PageProps }) {
  const loader = pageLoaders[page];
  return loader ? <LazyPage loader={loader} props={props} /> : <PageHeading page={page} />;
}

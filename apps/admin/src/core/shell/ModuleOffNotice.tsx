import type { ModuleNotice } from './modules';

/** What a page that needs a module shows while that module is off. */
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

import type { BackendClient } from './api';
import type { UsableCompany } from './companies';

/** What the root hands to the app shell for one chosen company. */
export interface ShellProps {
  client: BackendClient;
  email: string;
  company: UsableCompany;
  companies: UsableCompany[];
  chooseCompany: (id: string) => void;
  signOut: () => void;
  firstNotice: string;
  clearFirstNotice: () => void;
}

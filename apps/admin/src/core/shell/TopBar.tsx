import { companyColour } from '@gantrex/theme';
import type { Role, UsableCompany } from '../companies';
import { AccountMenu } from './AccountMenu';
import { mayLeave, SWITCH_QUESTION } from './guard';
import { Icon } from './icons';

export interface TopBarProps {
  company: UsableCompany;
  companies: UsableCompany[];
  /** The logo as a data URL, or null for the company's coloured dot. */
  logo: string | null;
  email: string;
  role: Role;
  chooseCompany: (id: string) => void;
  signOut: () => void;
  /** Absent for people who are not offered search. */
  openSearch?: () => void;
}

export function TopBar(props: TopBarProps) {
  const { company, companies, logo, email, role, chooseCompany, signOut, openSearch } = props;

  function switchCompany(select: HTMLSelectElement): void {
    const chosen = select.value;
    if (chosen === company.id) return;
    if (!mayLeave(SWITCH_QUESTION)) {
      select.value = company.id;
      return;
    }
    chooseCompany(chosen);
  }

  return (
    <header class="topbar">
      <div class="topbar-company">
        {logo ? (
          <img class="topbar-logo" src={logo} alt={`${company.name} logo`} />
        ) : (
          <span
            class="topbar-dot"
            style={{ backgroundColor: companyColour(company.id) }}
            aria-hidden="true"
          />
        )}
        <strong class="shell-company">{company.name}</strong>
        {companies.length > 1 && (
          <select
            class="topbar-switch"
            aria-label="Switch company"
            value={company.id}
            onChange={(event) => switchCompany(event.currentTarget)}
          >
            {companies.map((choice) => (
              <option key={choice.id} value={choice.id}>
                {choice.name}
              </option>
            ))}
          </select>
        )}
      </div>
      <div class="topbar-tools">
        {openSearch && (
          <button type="button" class="topbar-search" title="Search (Ctrl+K)" onClick={openSearch}>
            <Icon name="search" size={16} />
            <span>Search</span>
            <kbd>Ctrl K</kbd>
          </button>
        )}
        <AccountMenu email={email} role={role} signOut={signOut} />
      </div>
    </header>
  );
}

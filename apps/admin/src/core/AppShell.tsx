import { useEffect, useState } from 'preact/hooks';
import type { ShellProps } from './shellProps';

/**
 * The frame around every page for one company: for now its top bar with the
 * company, the company choice and sign-out. The root starts it afresh for
 * every company chosen.
 */
export function AppShell(props: ShellProps) {
  const { company, companies, email, chooseCompany, signOut, clearFirstNotice } = props;
  // Shown once: the root forgets the notice as soon as the shell has it.
  const [notice] = useState(props.firstNotice);
  useEffect(() => {
    if (props.firstNotice) clearFirstNotice();
  }, []);

  return (
    <div class="shell">
      <header class="shell-top">
        <strong class="shell-company">{company.name}</strong>
        {companies.length > 1 && (
          <label class="shell-switch">
            Company{' '}
            <select
              value={company.id}
              onChange={(event) => chooseCompany(event.currentTarget.value)}
            >
              {companies.map((choice) => (
                <option key={choice.id} value={choice.id}>
                  {choice.name}
                </option>
              ))}
            </select>
          </label>
        )}
        <span class="shell-account">{email}</span>
        <button type="button" onClick={signOut}>
          Sign out
        </button>
      </header>
      {notice && (
        <p class="shell-toast" role="status">
          {notice}
        </p>
      )}
      <main class="shell-main" />
    </div>
  );
}

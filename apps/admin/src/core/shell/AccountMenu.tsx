import { useEffect, useRef, useState } from 'preact/hooks';
import type { Role } from '../companies';
import { Appearance } from './Appearance';
import { Icon } from './icons';
import { initials } from './menu';

export interface AccountMenuProps {
  email: string;
  role: Role;
  signOut: () => void;
}

function capitalised(text: string): string {
  return text.charAt(0).toUpperCase() + text.slice(1);
}

/** The person's button in the top bar and the menu it opens. */
export function AccountMenu({ email, role, signOut }: AccountMenuProps) {
  const [open, setOpen] = useState(false);
  const box = useRef<HTMLDivElement>(null);

  useEffect(() => {
    if (!open) return;
    const pressOutside = (event: MouseEvent) => {
      if (event.target instanceof Node && box.current?.contains(event.target)) return;
      setOpen(false);
    };
    const escape = (event: KeyboardEvent) => {
      if (event.key === 'Escape') setOpen(false);
    };
    document.addEventListener('mousedown', pressOutside);
    document.addEventListener('keydown', escape);
    return () => {
      document.removeEventListener('mousedown', pressOutside);
      document.removeEventListener('keydown', escape);
    };
  }, [open]);

  return (
    <div class="account" ref={box}>
      <button
        type="button"
        class="account-button"
        aria-label={`Account: ${email}, ${role}`}
        aria-expanded={open}
        onClick={() => setOpen((was) => !was)}
      >
        {/* The initials are the person's picture, drawn from an attribute so the
            button's name (which says who and what role) holds all of its text. */}
        <span class="account-initials" data-initials={initials(email)} aria-hidden="true" />
        <span class="account-role">{capitalised(role)}</span>
        <Icon name="chevron" size={16} />
      </button>
      {open && (
        <div class="account-menu" role="group" aria-label="Account">
          <div class="account-who">
            <strong class="account-email">{email}</strong>
            <span class="account-role-line">{capitalised(role)}</span>
          </div>
          <Appearance />
          <button type="button" class="account-sign-out" onClick={signOut}>
            <Icon name="sign-out" size={16} /> Sign out
          </button>
        </div>
      )}
    </div>
  );
}

import { cleanup, fireEvent, render, screen } from '@testing-library/preact';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { MenuModel } from './menu';
import { menuModel } from './menu';
import { SideMenu } from './SideMenu';
import { NAV_OPEN_KEY } from './storage';

const ALL_ON = { time_hours: true, crm: true, billing: true, field_safety: true };
const owner = (modules: Parameters<typeof menuModel>[1] = ALL_ON): MenuModel =>
  menuModel('owner', modules, 'production');

function header(name: string): HTMLElement {
  return screen.getByRole('button', { name: new RegExp(`^${name}`) });
}

function openHeaders(): string[] {
  return screen
    .getAllByRole('button')
    .filter((button) => button.getAttribute('aria-expanded') === 'true')
    .map((button) => button.textContent ?? '');
}

beforeEach(() => localStorage.clear());
afterEach(cleanup);

describe('the side menu', () => {
  it('opens the stored category on the dashboard, with Dashboard current', () => {
    localStorage.setItem(NAV_OPEN_KEY, 'safety');
    render(<SideMenu model={owner()} current="home" />);
    expect(screen.getByRole('navigation', { name: 'Main menu' })).toBeTruthy();
    expect(openHeaders()).toEqual(['Safety']);
    expect(screen.getByRole('link', { name: 'Dashboard' }).getAttribute('aria-current')).toBe(
      'page',
    );
    expect(screen.getByRole('link', { name: 'Site notices' }).getAttribute('href')).toBe(
      '#/notices',
    );
  });

  it('opens Operations on a project page, marks Projects current and the header as holding it', () => {
    localStorage.setItem(NAV_OPEN_KEY, 'safety');
    render(<SideMenu model={owner()} current="projects" />);
    expect(openHeaders()).toEqual(['Operations']);
    expect(screen.getByRole('link', { name: 'Projects' }).getAttribute('aria-current')).toBe(
      'page',
    );
    expect(header('Operations').dataset.current).toBe('true');
    expect(screen.queryByRole('link', { name: 'Site notices' })).toBeNull();
  });

  it('keeps one category open, remembers it, and forgets it when closed', () => {
    render(<SideMenu model={owner()} current="home" />);
    expect(openHeaders()).toEqual([]);
    fireEvent.click(header('Hours'));
    expect(openHeaders()).toEqual(['Hours']);
    expect(localStorage.getItem(NAV_OPEN_KEY)).toBe('hours');
    fireEvent.click(header('Leads'));
    expect(openHeaders()).toEqual(['Leads']);
    expect(localStorage.getItem(NAV_OPEN_KEY)).toBe('leads');
    fireEvent.click(header('Leads'));
    expect(openHeaders()).toEqual([]);
    expect(localStorage.getItem(NAV_OPEN_KEY)).toBeNull();
  });

  it('follows the route to its category and stays put on pages outside the categories', () => {
    const { rerender } = render(<SideMenu model={owner()} current="home" />);
    rerender(<SideMenu model={owner()} current="invoices" />);
    expect(openHeaders()).toEqual(['Billing']);
    expect(localStorage.getItem(NAV_OPEN_KEY)).toBe('billing');
    rerender(<SideMenu model={owner()} current="home" />);
    expect(openHeaders()).toEqual(['Billing']);
  });

  it('shows "Off" on off categories and top entries, never on entries inside a category', () => {
    const off = { time_hours: false, crm: true, billing: true, field_safety: true };
    render(<SideMenu model={owner(off)} current="hours" />);
    expect(header('Hours').textContent).toBe('HoursOff');
    expect(screen.getByRole('link', { name: 'Weekly hours' }).textContent).toBe('Weekly hours');
    cleanup();
    render(<SideMenu model={menuModel('foreman', off, 'production')} current="hours" />);
    expect(screen.getByRole('link', { name: 'Weekly hours Off' }).getAttribute('href')).toBe(
      '#/hours',
    );
    expect(screen.queryAllByRole('button')).toHaveLength(0);
  });

  it('works without remembering when storage throws', () => {
    vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new Error('disabled');
    });
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new Error('disabled');
    });
    render(<SideMenu model={owner()} current="home" />);
    fireEvent.click(header('Company'));
    expect(openHeaders()).toEqual(['Company']);
  });
});

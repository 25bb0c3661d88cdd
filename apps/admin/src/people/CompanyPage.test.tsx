import { cleanup, render, screen, waitFor } from '@testing-library/preact';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import type { SentRequest } from '../core/testing/fakeFetch';
import { signedInClient, writes } from '../projects/testing/signedInClient';
import CompanyPage from './CompanyPage';

afterEach(cleanup);

// The documents panel comes in lazily when its folder is there; loading it up
// front keeps its import from landing after a test has ended.
beforeAll(async () => {
  await Promise.all(
    Object.values(import.meta.glob('../templates/DocumentsPanel.tsx')).map((load) => load()),
  );
});

const COMPANY = 'a1000000-0000-4000-8000-000000000000';
const LOGO = 'iVBORw0KGgoAAAANSUhEUg==';

function backend(request: SentRequest) {
  const table = request.path.split('?')[0]!.replace('/rest/v1/', '');
  if (table === 'labour_burden_rates')
    return {
      body: [
        { id: 'b2', effective_from: '2099-01-01', burden_bp: 2000 },
        { id: 'b1', effective_from: '2020-01-01', burden_bp: 1850 },
      ],
    };
  if (table.startsWith('rpc/')) return { status: 204 };
  // The documents panel's reads: nothing saved yet.
  return { body: [] };
}

async function open(isOwner: boolean, hoursOn: boolean, logo: string | null) {
  const { client, requests } = await signedInClient(backend);
  const notify = vi.fn();
  const onLogo = vi.fn();
  render(
    <CompanyPage
      client={client}
      companyId={COMPANY}
      tenantName="Alder Ridge Builders"
      isOwner={isOwner}
      hoursOn={hoursOn}
      logo={logo}
      onLogo={onLogo}
      notify={notify}
    />,
  );
  return { requests, notify, onLogo };
}

describe('the company page', () => {
  it('shows others the logo without the controls, and no burden', async () => {
    await open(false, true, `data:image/png;base64,${LOGO}`);
    expect(screen.getByText('Only the company owner can change the logo.')).toBeTruthy();
    expect(screen.queryByRole('button', { name: 'Change logo…' })).toBeNull();
    expect(screen.getByAltText('Alder Ridge Builders logo')).toBeTruthy();
    expect(screen.queryByRole('heading', { name: 'Labour burden %' })).toBeNull();
  });

  it('shows the owner the company dot and name without a logo, and the burden timeline', async () => {
    await open(true, true, null);
    expect(screen.getByRole('button', { name: 'Choose logo…' })).toBeTruthy();
    expect(screen.queryByRole('button', { name: 'Remove logo' })).toBeNull();
    expect(screen.getAllByText('Alder Ridge Builders').length).toBe(2);
    await waitFor(() =>
      expect(screen.getByText('Today:', { exact: false }).textContent).toBe('Today: 18.5 %'),
    );
    expect(screen.getByText('starts later')).toBeTruthy();
  });

  it('hides the burden while Hours is off', async () => {
    await open(true, false, null);
    expect(screen.queryByRole('heading', { name: 'Labour burden %' })).toBeNull();
  });

  it('removes the logo, and Undo puts the same picture back', async () => {
    const { requests, notify, onLogo } = await open(true, false, `data:image/png;base64,${LOGO}`);
    await userEvent.click(screen.getByRole('button', { name: 'Remove logo' }));
    await waitFor(() => expect(notify).toHaveBeenCalled());
    expect(notify.mock.calls[0]![0]).toBe('Logo removed.');
    await (notify.mock.calls[0]![1] as () => Promise<void>)();
    expect(writes(requests)).toEqual([
      ['POST', 'rpc/admin_set_logo', { p_tenant_id: COMPANY, p_png_base64: null }],
      ['POST', 'rpc/admin_set_logo', { p_tenant_id: COMPANY, p_png_base64: LOGO }],
    ]);
    expect(onLogo.mock.calls).toEqual([[null], [LOGO]]);
  });

  it('refuses an SVG before reading it', async () => {
    const { requests } = await open(true, false, null);
    const input = document.querySelector<HTMLInputElement>('input[type=file]')!;
    await userEvent.upload(input, new File(['<svg/>'], 'logo.svg', { type: 'image/svg+xml' }), {
      applyAccept: false,
    });
    expect((await screen.findByRole('alert')).textContent).toBe(
      'Choose a PNG, JPG or WebP picture (SVG is not accepted).',
    );
    expect(writes(requests)).toEqual([]);
  });
});

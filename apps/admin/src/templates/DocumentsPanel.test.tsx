import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/preact';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { SentRequest } from '../core/testing/fakeFetch';
import { signedInClient, writes } from '../projects/testing/signedInClient';
import { CONFIG_PROBLEMS, defaultConfig } from '../documents/documentConfig';
import DocumentsPanel, { REPORT_NOTE, RESET_MESSAGE, SAVED_MESSAGE } from './DocumentsPanel';

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

const COMPANY = 'a1000000-0000-4000-8000-000000000000';
const INVOICE_VERSION = 'a7000000-0000-4000-8000-000000000002';
const OLDER_VERSION = 'a7000000-0000-4000-8000-000000000001';

const invoiceConfig = {
  ...defaultConfig(),
  accent: '#245D63',
  footer: 'Thanks for building with us',
};

function backend(modules: unknown[]) {
  return (request: SentRequest) => {
    const table = request.path.split('?')[0]!.replace('/rest/v1/', '');
    if (table === 'tenant_modules') return { body: modules };
    const invoiceFamily = request.path.includes('family=eq.invoice');
    if (table === 'document_defaults')
      return { body: invoiceFamily ? [{ version_id: INVOICE_VERSION }] : [] };
    if (table === 'document_template_versions') {
      return {
        body: invoiceFamily
          ? [
              { id: INVOICE_VERSION, config: invoiceConfig, created_at: '2026-12-01T10:00:00Z' },
              {
                id: OLDER_VERSION,
                config: { ...defaultConfig(), layout: 'compact' },
                created_at: '2026-11-01T10:00:00Z',
              },
            ]
          : [],
      };
    }
    return { body: null };
  };
}

const ALL_MODULES = [
  { module: 'time_hours', enabled: true },
  { module: 'billing', enabled: true },
  { module: 'crm', enabled: true },
];

async function open(modules: unknown[], isOwner = true) {
  const { client, requests } = await signedInClient(backend(modules));
  const notify = vi.fn();
  render(
    <DocumentsPanel
      client={client}
      companyId={COMPANY}
      isOwner={isOwner}
      notify={notify}
      logo={null}
    />,
  );
  return { requests, notify };
}

const pressed = () =>
  within(screen.getByRole('group', { name: 'Document family' }))
    .getAllByRole('button')
    .filter((button) => button.getAttribute('aria-pressed') === 'true')
    .map((button) => button.textContent);

describe('documents panel', () => {
  it('offers only the families of modules that are on, and opens on the first one', async () => {
    await open([
      { module: 'time_hours', enabled: true },
      { module: 'billing', enabled: false },
    ]);
    await screen.findByText(REPORT_NOTE);
    expect(
      within(screen.getByRole('group', { name: 'Document family' }))
        .getAllByRole('button')
        .map((b) => b.textContent),
    ).toEqual(['Hours Report']);
    expect(pressed()).toEqual(['Hours Report']);
  });

  it('checks the accent, lets the preview follow the edits, and saves a new version with Undo', async () => {
    const { requests, notify } = await open(ALL_MODULES);
    fireEvent.click(await screen.findByRole('button', { name: 'Invoice' }));
    const preview = await screen.findByRole('article', { name: 'Invoice document' });
    expect(within(preview).getByText('Thanks for building with us', { exact: false })).toBeTruthy();
    const save = () =>
      screen.getByRole('button', { name: /^(Save changes|Saved)$/ }) as HTMLButtonElement;
    expect(save().textContent).toBe('Saved');

    fireEvent.input(screen.getByLabelText('Document accent'), { target: { value: '#e0a273' } });
    expect(screen.getByRole('alert').textContent).toBe(CONFIG_PROBLEMS.contrast);
    expect(save().disabled).toBe(true);

    fireEvent.click(screen.getByRole('button', { name: 'Ink' }));
    fireEvent.input(screen.getByLabelText('Terms (one item per line)'), {
      target: { value: 'Net 15\n\nNo refunds' },
    });
    const article = screen.getByRole('article', { name: 'Invoice document' });
    expect(article.getAttribute('style')).toContain('--ref-accent: #241f1a');
    expect(within(article).getByText('No refunds')).toBeTruthy();
    expect(save().disabled).toBe(false);

    fireEvent.click(save());
    await waitFor(() => expect(notify).toHaveBeenCalled());
    const [method, path, body] = writes(requests)[0]!;
    expect([method, path]).toEqual(['POST', 'rpc/document_save_template']);
    expect(body).toMatchObject({
      p_tenant_id: COMPANY,
      p_family: 'invoice',
      p_config: { accent: '#241f1a', content: { terms: ['Net 15', '', 'No refunds'] } },
    });
    const [message, undo] = notify.mock.calls[0]!;
    expect(message).toBe(SAVED_MESSAGE);
    await undo();
    expect(writes(requests).at(-1)![2]).toMatchObject({ p_config: invoiceConfig });
  });

  it('keeps edits and family when leaving them is declined; restoring and resetting write nothing', async () => {
    const { requests, notify } = await open(ALL_MODULES);
    fireEvent.click(await screen.findByRole('button', { name: 'Invoice' }));
    await screen.findByRole('article', { name: 'Invoice document' });
    fireEvent.change(screen.getByLabelText('Restore saved version'), {
      target: { value: OLDER_VERSION },
    });
    expect((screen.getByLabelText('Layout') as HTMLSelectElement).value).toBe('compact');

    const confirm = vi.fn(() => false);
    vi.stubGlobal('confirm', confirm);
    fireEvent.click(screen.getByRole('button', { name: 'Estimate' }));
    expect(confirm).toHaveBeenCalledWith('Leave without saving your changes?');
    expect(pressed()).toEqual(['Invoice']);

    fireEvent.click(screen.getByRole('button', { name: 'Reset to default' }));
    expect(notify).toHaveBeenCalledWith(RESET_MESSAGE, expect.any(Function));
    expect((screen.getByLabelText('Layout') as HTMLSelectElement).value).toBe('reference');
    expect(screen.getByRole('button', { name: 'Save changes' })).toBeTruthy();
    expect(writes(requests)).toEqual([]);
  });

  it('shows the form disabled to anyone but the owner, with the sample still there to print', async () => {
    await open(ALL_MODULES, false);
    const fields = (await screen.findByRole('group', {
      name: 'Only the owner can change these defaults',
    })) as HTMLFieldSetElement;
    expect(fields.disabled).toBe(true);
    expect(screen.queryByRole('button', { name: /Save changes|Saved/ })).toBeNull();
    expect(screen.queryByRole('button', { name: 'Reset to default' })).toBeNull();
    expect(screen.queryByLabelText('Restore saved version')).toBeNull();
    expect(screen.getByRole('article', { name: 'Estimate document' })).toBeTruthy();
    expect(screen.getByRole('button', { name: /Print/ })).toBeTruthy();
  });
});

import { cleanup, render, screen, waitFor } from '@testing-library/preact';
import { afterEach, describe, expect, it } from 'vitest';
import type { SentRequest } from '../core/testing/fakeFetch';
import { signedInClient } from '../projects/testing/signedInClient';
import { BRANDING_FAILED, ReportFrame } from './ReportFrame';
import { SAMPLE_LOGO } from './testing/samples';

afterEach(cleanup);

const COMPANY = 'a1000000-0000-4000-8000-000000000000';
const VERSION = 'a7000000-0000-4000-8000-000000000001';

function backend(tables: Record<string, unknown[] | 'fail'>) {
  return (request: SentRequest) => {
    const table = request.path.split('?')[0]!.replace('/rest/v1/', '');
    const rows = tables[table];
    if (rows === 'fail') return { status: 503, body: { message: 'The backend is not reachable.' } };
    return { body: rows ?? [] };
  };
}

async function open(tables: Record<string, unknown[] | 'fail'>) {
  const { client, requests } = await signedInClient(backend(tables));
  render(
    <ReportFrame client={client} companyId={COMPANY} family="hours_report" title="Approved hours">
      <p>Report body</p>
    </ReportFrame>,
  );
  return { article: screen.getByRole('article', { name: 'Approved hours document' }), requests };
}

describe('report frame', () => {
  it('is not ready to print until the branding is in, then draws it', async () => {
    const { article, requests } = await open({
      document_defaults: [{ version_id: VERSION }],
      tenants: [{ name: 'Cedar Ridge' }],
      tenant_branding: [{ logo_png: SAMPLE_LOGO }],
      document_template_versions: [
        {
          config: {
            layout: 'clean',
            logo_position: 'center',
            claims: 'COR certified',
            footer: 'Thanks',
          },
        },
      ],
    });
    expect(article.dataset.printReady).toBe('false');
    expect(article.className).toBe('print-doc reference-doc report-doc layout-reference logo-left');
    await waitFor(() => expect(article.dataset.printReady).toBe('true'));
    expect(article.className).toBe('print-doc reference-doc report-doc layout-clean logo-center');
    expect(screen.getByRole('img', { name: 'Cedar Ridge logo' })).toBeTruthy();
    expect(article.querySelector('.badges')?.textContent).toBe('COR certified');
    expect(article.querySelector('.pv-footer')?.textContent).toBe('Thanks');
    expect(article.querySelector('.doc-dates')?.textContent).toMatch(/^Generated \S/);
    expect(screen.getByText('Report body')).toBeTruthy();
    expect(requests.map((request) => request.path.split('?')[0])).toContain(
      '/rest/v1/document_template_versions',
    );
    expect(requests.find((r) => r.path.startsWith('/rest/v1/document_defaults'))?.path).toContain(
      `tenant_id=eq.${COMPANY}&family=eq.hours_report`,
    );
  });

  it('falls back to the name and the default look when the company has no template or logo', async () => {
    const { article, requests } = await open({ tenants: [{ name: 'Cedar Ridge' }] });
    await waitFor(() => expect(article.dataset.printReady).toBe('true'));
    expect(article.querySelector('.logo-fallback')?.textContent).toBe('Cedar Ridge');
    expect(article.querySelector('.pv-footer')).toBeNull();
    expect(requests.some((r) => r.path.startsWith('/rest/v1/document_template_versions'))).toBe(
      false,
    );
  });

  it('says the branding failed and stays not ready when a read fails', async () => {
    const { article } = await open({ tenants: [{ name: 'Cedar Ridge' }], tenant_branding: 'fail' });
    await waitFor(() => expect(screen.getByRole('alert').textContent).toBe(BRANDING_FAILED));
    expect(article.dataset.printReady).toBe('false');
    expect(article.querySelector('.logo-fallback')?.textContent).toBe('');
  });
});

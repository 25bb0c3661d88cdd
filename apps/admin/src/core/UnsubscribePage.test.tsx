import { cleanup, fireEvent, render, screen } from '@testing-library/preact';
import { afterEach, describe, expect, it } from 'vitest';
import type { ConnectionSettings } from './settings';
import { fakeFetch, type FakeAnswer, type SentRequest } from './testing/fakeFetch';
import { NOT_VALID, UnsubscribePage } from './UnsubscribePage';

afterEach(cleanup);

const TOKEN = `3f2a7c1e-0000-4000-8000-00000000000a.${'a'.repeat(32)}`;
const SETTINGS: ConnectionSettings = {
  backendUrl: 'http://127.0.0.1:54321',
  publishableKey: 'sb_publishable_test',
  mode: 'production',
};
const LINK = { ok: true, company: 'Alder Ridge Builders', email: 'pat@example.test' };

function open(handler: (request: SentRequest) => FakeAnswer, settings = SETTINGS) {
  const backend = fakeFetch(handler);
  render(<UnsubscribePage token={TOKEN} settings={settings} fetch={backend.fetch} />);
  return backend.requests;
}

describe('the unsubscribe page', () => {
  it('asks first, then unsubscribes', async () => {
    const requests = open((request) => ({
      body: request.method === 'GET' ? { ...LINK, already: false } : LINK,
    }));
    expect(screen.getByText('Checking the link…')).toBeTruthy();
    await screen.findByText(/Stop all emails from/);
    expect(screen.getByText('Alder Ridge Builders').tagName).toBe('STRONG');
    fireEvent.click(screen.getByRole('button', { name: 'Unsubscribe' }));
    expect(
      await screen.findByText('Done. Alder Ridge Builders will not email pat@example.test again.'),
    ).toBeTruthy();
    expect(requests.map((r) => [r.method, r.path, r.headers['x-region'], r.body])).toEqual([
      ['GET', `/functions/v1/unsubscribe?t=${TOKEN}`, 'ca-central-1', undefined],
      ['POST', '/functions/v1/unsubscribe', 'ca-central-1', { t: TOKEN }],
    ]);
  });

  it('says done at once for a link followed before', async () => {
    const requests = open(() => ({ body: { ...LINK, already: true } }));
    expect(
      await screen.findByText('Done. Alder Ridge Builders will not email pat@example.test again.'),
    ).toBeTruthy();
    expect(screen.queryByRole('button', { name: 'Unsubscribe' })).toBeNull();
    expect(requests).toHaveLength(1);
  });

  it.each([
    [
      'a refusal',
      () => ({ status: 404, body: { error: 'This link is not valid or has expired.' } }),
      SETTINGS,
    ],
    ['an answer without ok', () => ({ body: { company: 'A', email: 'b@c.test' } }), SETTINGS],
    ['no backend address', () => ({ body: LINK }), { ...SETTINGS, backendUrl: '' }],
  ])('shows the not-valid text for %s', async (_name, handler, settings) => {
    open(handler, settings);
    expect(await screen.findByText(NOT_VALID)).toBeTruthy();
  });

  it('shows the not-valid text when the unsubscribe itself fails', async () => {
    open((request) =>
      request.method === 'GET' ? { body: { ...LINK, already: false } } : { status: 503 },
    );
    fireEvent.click(await screen.findByRole('button', { name: 'Unsubscribe' }));
    expect(await screen.findByText(NOT_VALID)).toBeTruthy();
  });
});

import { describe, expect, it } from 'vitest';
import { isDevelopmentBackend, readSettings } from './settings';

describe('connection settings', () => {
  it('drops trailing slashes and counts anything but production as test', () => {
    expect(
      readSettings({
        VITE_GX_BACKEND_URL: ' https://abc.example.co/// ',
        VITE_GX_PUBLISHABLE_KEY: ' sb_publishable_x ',
        VITE_GX_MODE: 'prod',
      }),
    ).toEqual({
      backendUrl: 'https://abc.example.co',
      publishableKey: 'sb_publishable_x',
      mode: 'test',
    });
    expect(readSettings({ VITE_GX_MODE: 'production' }).mode).toBe('production');
  });

  it.each([
    ['http://127.0.0.1:54321', true],
    ['http://127.8.0.1', true],
    ['http://localhost:54321', true],
    ['http://api.localhost', true],
    ['http://[::1]:54321', true],
    ['https://abcd.supabase.co', false],
    ['http://gx-backend.test:8080', false],
    ['not an address', false],
  ])('%s is the development backend: %s', (url, dev) => {
    expect(isDevelopmentBackend(url)).toBe(dev);
  });
});

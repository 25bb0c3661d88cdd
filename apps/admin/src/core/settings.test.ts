import { describe, expect, it } from 'vitest';
import type { BackendKind, BuildMode } from './settings';
import {
  PRODUCTION_ON_DEV,
  backendProblem,
  readBackendDescription,
  readSettings,
} from './settings';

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
});

describe('what the backend says it is', () => {
  it.each<[string, unknown, BackendKind, boolean]>([
    ['the demo', { gantrex: { backend: 'development' } }, 'development', false],
    ['a new office', { gantrex: { backend: 'office', first_start: true } }, 'office', true],
    [
      'an office with its company',
      { gantrex: { backend: 'office', first_start: false } },
      'office',
      false,
    ],
    [
      'the hosted service, which says nothing of itself',
      { external: { email: true } },
      'production',
      false,
    ],
    [
      'an unknown kind',
      { gantrex: { backend: 'staging', first_start: true } },
      'production',
      false,
    ],
    [
      'a development backend claiming a first start',
      { gantrex: { backend: 'development', first_start: true } },
      'development',
      false,
    ],
    ['no answer body', undefined, 'production', false],
  ])('%s', (_case, body, kind, firstStart) => {
    expect(readBackendDescription(body)).toEqual({ kind, firstStart });
  });

  // A production page refuses only a development backend, wherever it is:
  // an office backend on this PC is a company's real data.
  it.each<[BuildMode, BackendKind, string | null]>([
    ['production', 'development', PRODUCTION_ON_DEV],
    ['production', 'office', null],
    ['production', 'production', null],
    ['test', 'development', null],
    ['test', 'office', null],
  ])('a %s page on a %s backend: %s', (mode, kind, problem) => {
    expect(backendProblem(mode, { kind, firstStart: false })).toBe(problem);
  });
});

/// <reference types="vitest/config" />
import { officeHeadScript } from '@gantrex/theme/vite';
import preact from '@preact/preset-vite';
import { defineConfig, loadEnv } from 'vite';
import { cspPlugin } from './vite.csp.ts';

export default defineConfig(({ mode }) => {
  // VITE_* from the process environment win over apps/admin/.env.local, so
  // test builds can point at their own backend.
  const env = { ...loadEnv(mode, process.cwd(), 'VITE_'), ...process.env };
  return {
    base: './',
    plugins: [preact(), officeHeadScript(), cspPlugin(env.VITE_GX_BACKEND_URL)],
    build: {
      target: 'chrome102',
      cssTarget: 'chrome102',
      outDir: 'dist',
      assetsInlineLimit: 0,
    },
    test: {
      environment: 'happy-dom',
      include: ['src/**/*.test.{ts,tsx}'],
      restoreMocks: true,
    },
  };
});

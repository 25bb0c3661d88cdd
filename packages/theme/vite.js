// Vite plugin that puts the head script in front of the page's first paint.
//
// The page's content security policy allows only scripts from the page's own origin, so the
// script is not inlined: it is written next to index.html as its own file and loaded by a plain
// (blocking, non-module) script tag in the head, which runs before the body is painted.
import { readFileSync } from 'node:fs';

export const headScriptFileName = 'gx-head.js';
export const headScriptSource = readFileSync(
  new URL('./src/head-script.js', import.meta.url),
  'utf8',
);

/** @returns {import('vite').Plugin} */
export function officeHeadScript() {
  return {
    name: 'gantrex-office-head-script',
    configureServer(server) {
      server.middlewares.use((req, res, next) => {
        const path = (req.url ?? '').split('?')[0];
        if (path !== `/${headScriptFileName}`) return next();
        res.setHeader('Content-Type', 'text/javascript; charset=utf-8');
        res.end(headScriptSource);
      });
    },
    generateBundle() {
      this.emitFile({ type: 'asset', fileName: headScriptFileName, source: headScriptSource });
    },
    transformIndexHtml() {
      return [{ tag: 'script', attrs: { src: `./${headScriptFileName}` }, injectTo: 'head' }];
    },
  };
}

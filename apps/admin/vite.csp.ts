import { createHash } from 'node:crypto';
import type { Plugin } from 'vite';

// The desktop program cannot send response headers for its own pages, so the
// content security policy travels in a <meta> tag. The backend's origin is
// the only outside address the page may talk to.
export function backendOrigin(url: string | undefined): string | null {
  if (!url) return null;
  try {
    const parsed = new URL(url.trim());
    if (parsed.protocol !== 'http:' && parsed.protocol !== 'https:') return null;
    return parsed.origin;
  } catch {
    return null;
  }
}

export function contentSecurityPolicy(
  backend: string | null,
  inlineScriptHashes: string[],
): string {
  const remote = backend ? ` ${backend}` : '';
  const scripts = ["'self'", ...inlineScriptHashes.map((hash) => `'${hash}'`)].join(' ');
  return [
    "default-src 'self'",
    `script-src ${scripts}`,
    "style-src 'self' 'unsafe-inline'",
    `img-src 'self' data: blob:${remote}`,
    "font-src 'self' data:",
    `connect-src 'self'${remote}`,
    "frame-src 'self' blob:",
    "object-src 'none'",
    "base-uri 'self'",
    "form-action 'none'",
  ].join('; ');
}

const INLINE_SCRIPT = /<script(?![^>]*\bsrc=)[^>]*>([\s\S]*?)<\/script>/gi;

function inlineHashes(html: string): string[] {
  const hashes: string[] = [];
  for (const match of html.matchAll(INLINE_SCRIPT)) {
    const body = match[1] ?? '';
    if (body.trim() === '') continue;
    hashes.push(`sha256-${createHash('sha256').update(body, 'utf8').digest('base64')}`);
  }
  return hashes;
}

// Fills the policy placeholder of index.html in builds. Inline scripts (the
// head script that applies style and colour mode before the first paint) are
// allowed by their hash, so no 'unsafe-inline' is ever needed for scripts.
export function cspPlugin(backendUrl: string | undefined): Plugin {
  return {
    name: 'gx-csp',
    apply: 'build',
    transformIndexHtml: {
      order: 'post',
      handler(html) {
        const policy = contentSecurityPolicy(backendOrigin(backendUrl), inlineHashes(html));
        return html.replace(
          '<!-- gx:csp -->',
          `<meta http-equiv="Content-Security-Policy" content="${policy}" />`,
        );
      },
    },
  };
}

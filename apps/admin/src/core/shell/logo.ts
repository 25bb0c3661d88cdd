// A stored logo is base64 PNG text without a data-URL prefix. Anything else
// (another picture type, stray characters, an empty text) is no logo.

const PNG_BASE64 = /^iVBORw0KGgo[A-Za-z0-9+/]*={0,2}$/;

/** The data URL to show for a stored logo text, or null when it is not a logo. */
export function logoDataUrl(stored: unknown): string | null {
  if (typeof stored !== 'string' || !PNG_BASE64.test(stored)) return null;
  return `data:image/png;base64,${stored}`;
}

// File names that Windows accepts, made the same way as the desktop side does.

const MAX_LENGTH = 120;
const RESERVED = /^(con|prn|aux|nul|com[1-9]|lpt[1-9])$/i;
// eslint-disable-next-line no-control-regex
const FORBIDDEN_RUN = /[<>:"/\\|?*\u0000-\u001f\u007f-\u009f]+/g;

/** A Windows-safe file name for `wanted`, ending in "." and `extension`. */
export function safeFileName(wanted: string, extension: string): string {
  const ext = extension.toLowerCase();
  let name = wanted.trim();
  if (name.toLowerCase().endsWith(`.${ext}`)) name = name.slice(0, name.length - ext.length - 1);
  name = name
    .replace(FORBIDDEN_RUN, '-')
    .replace(/\s+/g, ' ')
    .replace(/-+/g, '-')
    .replace(/^[ .-]+/, '');
  name = Array.from(name)
    .slice(0, MAX_LENGTH)
    .join('')
    .replace(/[ .]+$/, '');
  const stem = (name.split('.')[0] ?? '').trim();
  // The same base names as the desktop side: only a PDF copy is a "document".
  if (name === '' || RESERVED.test(stem)) name = ext === 'pdf' ? 'document' : 'export';
  return `${name}.${ext}`;
}

/** Name parts (kind, number, customer) joined with " - ", blanks left out. */
export function nameFromParts(parts: Array<string | null | undefined>): string {
  return parts
    .map((part) => (part ?? '').trim())
    .filter((part) => part !== '')
    .join(' - ');
}

/** The file name of a PDF copy from its name parts, such as a number and a customer. */
export function pdfFileName(parts: string[]): string {
  return safeFileName(nameFromParts(parts), 'pdf');
}

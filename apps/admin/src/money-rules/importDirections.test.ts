import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';

// The money rules sit below the areas that print and edit documents, and
// those below the billing pages: imports between these folders run one way.

const SRC = join(import.meta.dirname, '..');

/** The folders above each one, which it must never import from. */
const ABOVE: Record<string, string[]> = {
  'money-rules': ['documents', 'templates', 'billing'],
  documents: ['templates', 'billing'],
  templates: ['billing'],
};

function importsOf(folder: string): Array<{ file: string; target: string }> {
  const found: Array<{ file: string; target: string }> = [];
  for (const entry of readdirSync(join(SRC, folder), { recursive: true, withFileTypes: true })) {
    if (!entry.isFile() || !/\.tsx?$/.test(entry.name)) continue;
    const path = join(entry.parentPath, entry.name);
    const text = readFileSync(path, 'utf8');
    for (const match of text.matchAll(/from '((?:\.\.\/)+)([\w-]+)\//g)) {
      const depth = path.slice(SRC.length + 1).split('/').length - 1;
      // Only imports that climb out of src/<folder>/ name another area.
      if (match[1]!.length / 3 === depth) found.push({ file: entry.name, target: match[2]! });
    }
  }
  return found;
}

describe('imports between the billing folders', () => {
  it.each(Object.entries(ABOVE))(
    '%s imports nothing from the folders above it',
    (folder, above) => {
      expect(importsOf(folder).filter(({ target }) => above.includes(target))).toEqual([]);
    },
  );
});

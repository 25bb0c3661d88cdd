// Writes src/fonts.css: the @font-face rules for the fonts the page carries, pointing at the
// woff2 files of the installed @fontsource packages so the page's bundler copies them in.
//
//   node packages/theme/scripts/fonts.mjs
//
// Our own rules rather than the packages' stylesheets because the body text is set at weight 450:
// with separate 400 and 500 files a browser would round 450 up to the heavier 500 file, so the
// regular file is declared for the whole 400-450 range.
import { existsSync, readFileSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import * as prettier from 'prettier';

const require = createRequire(import.meta.url);
const here = dirname(fileURLToPath(import.meta.url));

// Latin and its extension cover English and French with every accent.
const subsets = ['latin-ext', 'latin'];
const families = [
  { family: 'Inter', pkg: '@fontsource/inter', id: 'inter', weights: [400, 500, 600, 700] },
  {
    family: 'Geist',
    pkg: '@fontsource/geist-sans',
    id: 'geist-sans',
    weights: [400, 500, 600, 700],
  },
  { family: 'DM Sans', pkg: '@fontsource/dm-sans', id: 'dm-sans', weights: [400, 500, 600, 700] },
  // Concrete stretches its headings to 118 %: only the variable file has a width axis, and it
  // carries every weight, so it stands in for the separate weight files.
  {
    family: 'Archivo',
    pkg: '@fontsource-variable/archivo',
    id: 'archivo',
    variable: { axis: 'wdth', weight: '100 900', stretch: '62% 125%' },
  },
  {
    family: 'Instrument Serif',
    pkg: '@fontsource/instrument-serif',
    id: 'instrument-serif',
    weights: [400],
  },
];

function packageDir(pkg) {
  return dirname(require.resolve(`${pkg}/package.json`));
}

const rules = [];
for (const { family, pkg, id, weights = [], variable } of families) {
  const ranges = JSON.parse(readFileSync(join(packageDir(pkg), 'unicode.json'), 'utf8'));
  // A family published as one latin file has no subset table.
  const parts = Object.keys(ranges).length ? subsets.filter((s) => s in ranges) : ['latin'];
  if (variable) {
    for (const subset of parts) {
      const name = `${id}-${subset}-${variable.axis}-normal.woff2`;
      if (!existsSync(join(packageDir(pkg), 'files', name)))
        throw new Error(`${pkg} has no ${name}`);
      const lines = [
        `  font-family: '${family}';`,
        '  font-style: normal;',
        `  font-weight: ${variable.weight};`,
        `  font-stretch: ${variable.stretch};`,
        '  font-display: swap;',
        `  src: url('${pkg}/files/${name}') format('woff2');`,
      ];
      if (ranges[subset]) lines.push(`  unicode-range: ${ranges[subset]};`);
      rules.push(`@font-face {\n${lines.join('\n')}\n}`);
    }
  }
  for (const weight of weights) {
    for (const subset of parts) {
      const name = `${id}-${subset}-${weight}-normal.woff2`;
      if (!existsSync(join(packageDir(pkg), 'files', name)))
        throw new Error(`${pkg} has no ${name}`);
      const lines = [
        `  font-family: '${family}';`,
        '  font-style: normal;',
        `  font-weight: ${weight === 400 ? '400 450' : weight};`,
        '  font-display: swap;',
        `  src: url('${pkg}/files/${name}') format('woff2');`,
      ];
      if (ranges[subset]) lines.push(`  unicode-range: ${ranges[subset]};`);
      rules.push(`@font-face {\n${lines.join('\n')}\n}`);
    }
  }
}

const head =
  '/* Written by scripts/fonts.mjs from the installed @fontsource packages; run it again after\n' +
  ' * changing them. Every file is carried with the page: nothing is fetched from outside. */\n';
const target = join(here, '..', 'src', 'fonts.css');
const text = `${head}\n${rules.join('\n\n')}\n`;
const options = (await prettier.resolveConfig(target)) ?? {};
writeFileSync(target, await prettier.format(text, { ...options, filepath: target }));

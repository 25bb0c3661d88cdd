import { PROVINCES } from './address';

// Printed documents show an address on two lines. Older addresses are one
// free text, so the break is found from commas or from the street word.

const STREET_WORDS = new Set(
  (
    'street st avenue ave av road rd drive dr crescent cres cr boulevard blvd way place pl ' +
    'court ct lane ln highway hwy terrace terr close gate circle cir trail trl parkway pkwy ' +
    'row mews walk grove square sq bay rise green wynd loop path point pt'
  ).split(' '),
);
const DIRECTION_WORDS = new Set('n s e w ne nw se sw north south east west'.split(' '));
const PROVINCE_PIECE = new RegExp(
  `^(?:${PROVINCES.map((p) => p.code).join('|')})\\.?(?:\\s+[a-z]\\d[a-z] ?\\d[a-z]\\d)?$`,
  'i',
);

function wordOf(word: string, words: Set<string>): boolean {
  return words.has(word.toLowerCase().replace(/\.$/, ''));
}

function byWords(line: string): string {
  const words = line.split(/\s+/).filter((word) => word !== '');
  const count = words.length;
  const last = words[count - 1] ?? '';
  const beforeLast = words[count - 2] ?? '';
  if (
    wordOf(last, STREET_WORDS) ||
    (wordOf(last, DIRECTION_WORDS) && wordOf(beforeLast, STREET_WORDS))
  ) {
    return line;
  }
  for (let index = count - 2; index >= 1; index -= 1) {
    if (!wordOf(words[index]!, STREET_WORDS)) continue;
    let end = index;
    if (index + 2 <= count - 1 && wordOf(words[index + 1]!, DIRECTION_WORDS)) end = index + 1;
    if (end >= count - 1) return line;
    return `${words.slice(0, end + 1).join(' ')}\n${words.slice(end + 1).join(' ')}`;
  }
  return line;
}

/** The address text on two lines (or one, when no break can be found). */
export function twoLineAddress(text: string): string {
  const lines = text
    .split(/\r?\n/)
    .map((line) => line.trim().replace(/,$/, '').trim())
    .filter((line) => line !== '');
  if (lines.length >= 2) return `${lines.slice(0, -1).join(', ')}\n${lines[lines.length - 1]}`;
  const line = lines[0] ?? '';
  const pieces = line
    .split(',')
    .map((piece) => piece.trim())
    .filter((piece) => piece !== '');
  if (pieces.length >= 2) {
    const lastTwo = pieces.length >= 3 && PROVINCE_PIECE.test(pieces[pieces.length - 1]!);
    const cut = pieces.length - (lastTwo ? 2 : 1);
    return `${pieces.slice(0, cut).join(', ')}\n${pieces.slice(cut).join(', ')}`;
  }
  return byWords(line);
}

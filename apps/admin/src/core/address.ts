// Canadian postal addresses: the object kept in `address_parts` and the
// address text stored beside it.

export interface Address {
  line1: string;
  line2: string;
  city: string;
  province: string;
  postal_code: string;
}

export const PROVINCES: ReadonlyArray<{ code: string; name: string }> = [
  { code: 'AB', name: 'Alberta' },
  { code: 'BC', name: 'British Columbia' },
  { code: 'MB', name: 'Manitoba' },
  { code: 'NB', name: 'New Brunswick' },
  { code: 'NL', name: 'Newfoundland and Labrador' },
  { code: 'NS', name: 'Nova Scotia' },
  { code: 'NT', name: 'Northwest Territories' },
  { code: 'NU', name: 'Nunavut' },
  { code: 'ON', name: 'Ontario' },
  { code: 'PE', name: 'Prince Edward Island' },
  { code: 'QC', name: 'Quebec' },
  { code: 'SK', name: 'Saskatchewan' },
  { code: 'YT', name: 'Yukon' },
];

const POSTAL_LETTERS: Record<string, string> = {
  AB: 'T',
  BC: 'V',
  MB: 'R',
  NB: 'E',
  NL: 'A',
  NS: 'B',
  NT: 'X',
  NU: 'X',
  ON: 'KLMNP',
  PE: 'C',
  QC: 'GHJ',
  SK: 'S',
  YT: 'Y',
};

export function isProvince(code: string): boolean {
  return Object.prototype.hasOwnProperty.call(POSTAL_LETTERS, code);
}

export const ADDRESS_PROBLEMS = {
  line1: 'Enter the street or mailing address.',
  city: 'Enter the city or municipality.',
  province: 'Choose a province or territory.',
  postal: 'Enter a Canadian postal code, such as V0V 0V0.',
  tooLong: 'The address is too long (300 characters altogether).',
} as const;
export const PROVINCE_HINT = 'Check the province: it does not match the postal-code prefix.';

export function emptyAddress(province = ''): Address {
  return { line1: '', line2: '', city: '', province, postal_code: '' };
}

/** v0v0v0 → V0V 0V0. */
export function postalFormat(text: string): string {
  const compact = text.replace(/\s+/g, '').toUpperCase();
  return compact.length > 3 ? `${compact.slice(0, 3)} ${compact.slice(3)}` : compact;
}

/** The address's summary: its non-empty lines joined by line breaks. */
export function addressText(address: Address): string {
  const place = [address.city.trim(), address.province.trim(), postalFormat(address.postal_code)]
    .filter((part) => part !== '')
    .join(' ');
  return [address.line1.trim(), address.line2.trim(), place]
    .filter((line) => line !== '')
    .join('\n');
}

const POSTAL = /^[ABCEGHJKLMNPRSTVXY]\d[ABCEGHJKLMNPRSTV-Z] \d[ABCEGHJKLMNPRSTV-Z]\d$/;

export function isBlankAddress(address: Address): boolean {
  return Object.values(address).every((value) => String(value).trim() === '');
}

/** The first problem of an address; empty when it is good. Job sites may leave out the postal code. */
export function addressProblem(address: Address, postalOptional = false): string {
  if (isBlankAddress(address)) return '';
  if (address.line1.trim() === '') return ADDRESS_PROBLEMS.line1;
  if (address.city.trim() === '') return ADDRESS_PROBLEMS.city;
  if (!isProvince(address.province)) return ADDRESS_PROBLEMS.province;
  const postal = postalFormat(address.postal_code);
  if ((!postalOptional || postal !== '') && !POSTAL.test(postal)) return ADDRESS_PROBLEMS.postal;
  if (
    address.line1.trim().length > 200 ||
    address.line2.trim().length > 100 ||
    address.city.trim().length > 100 ||
    addressText(address).length > 300
  ) {
    return ADDRESS_PROBLEMS.tooLong;
  }
  return '';
}

/** A warning when the postal code's first letter belongs to another province. */
export function provinceHint(address: Address): string {
  const postal = postalFormat(address.postal_code);
  const letters = POSTAL_LETTERS[address.province];
  if (postal === '' || !letters || !isProvince(address.province)) return '';
  return letters.includes(postal[0]!) ? '' : PROVINCE_HINT;
}

/** An address object read from the backend, or null when it is not one. */
export function readAddress(value: unknown): Address | null {
  if (!value || typeof value !== 'object') return null;
  const record = value as Record<string, unknown>;
  const text = (name: string) => (typeof record[name] === 'string' ? (record[name] as string) : '');
  return {
    line1: text('line1'),
    line2: text('line2'),
    city: text('city'),
    province: text('province'),
    postal_code: text('postal_code'),
  };
}

// GST registration numbers: 9 digits, RT and 4 digits, stored without spaces
// or hyphens and in capitals.

export const GST_NUMBER_PROBLEM =
  'GST number: 9 digits, RT, 4 digits (example: 123456789 RT 0001).';

const STORED = /^(\d{9})RT(\d{4})$/;

/** The stored form of a typed number. */
export function gstNumberStored(text: string): string {
  return text.replace(/[\s-]/g, '').toUpperCase();
}

/** The problem with a typed number; empty when it is good or empty. */
export function gstNumberProblem(text: string): string {
  const stored = gstNumberStored(text);
  return stored === '' || STORED.test(stored) ? '' : GST_NUMBER_PROBLEM;
}

/** 123456789 RT 0001; a stored value of another form shows unchanged. */
export function gstNumberDisplay(stored: string | null | undefined): string {
  const match = STORED.exec(stored ?? '');
  return match ? `${match[1]} RT ${match[2]}` : (stored ?? '');
}

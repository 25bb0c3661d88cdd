import { describe, expect, it } from 'vitest';
import type { Address } from './address';
import {
  ADDRESS_PROBLEMS,
  PROVINCE_HINT,
  addressProblem,
  addressText,
  emptyAddress,
  postalFormat,
  provinceHint,
} from './address';
import { twoLineAddress } from './twoLineAddress';

const HOME: Address = {
  line1: '100 Example Road',
  line2: '',
  city: 'Surrey',
  province: 'BC',
  postal_code: 'v3s0a1',
};

describe('postal codes and address text', () => {
  it.each([
    ['v5k0a1', 'V5K 0A1'],
    [' v5k 0a1 ', 'V5K 0A1'],
    ['V5K', 'V5K'],
    ['', ''],
  ])('formats %j as %j', (typed, formatted) => {
    expect(postalFormat(typed)).toBe(formatted);
  });

  it('joins the non-empty lines', () => {
    expect(addressText(HOME)).toBe('100 Example Road\nSurrey BC V3S 0A1');
    expect(addressText({ ...HOME, line2: ' Unit 4 ', postal_code: '' })).toBe(
      '100 Example Road\nUnit 4\nSurrey BC',
    );
    expect(addressText(emptyAddress('BC'))).toBe('BC');
    expect(addressText(emptyAddress())).toBe('');
  });
});

describe('address check', () => {
  it.each([
    ['a complete address', HOME, false, ''],
    ['an empty address', emptyAddress(), false, ''],
    ['no street', { ...HOME, line1: ' ' }, false, ADDRESS_PROBLEMS.line1],
    ['only the default province', emptyAddress('BC'), false, ADDRESS_PROBLEMS.line1],
    ['no city', { ...HOME, city: '' }, false, ADDRESS_PROBLEMS.city],
    ['no province', { ...HOME, province: '' }, false, ADDRESS_PROBLEMS.province],
    ['an unknown province', { ...HOME, province: 'bc' }, false, ADDRESS_PROBLEMS.province],
    [
      'a mailing address without postal code',
      { ...HOME, postal_code: '' },
      false,
      ADDRESS_PROBLEMS.postal,
    ],
    ['a job site without postal code', { ...HOME, postal_code: '' }, true, ''],
    [
      'a job site with a bad postal code',
      { ...HOME, postal_code: 'V5K' },
      true,
      ADDRESS_PROBLEMS.postal,
    ],
    ['a code starting with D', { ...HOME, postal_code: 'D5K 0A1' }, false, ADDRESS_PROBLEMS.postal],
    ['a W in the first place', { ...HOME, postal_code: 'W5K 0A1' }, false, ADDRESS_PROBLEMS.postal],
    ['a W in the third place', { ...HOME, postal_code: 'V5W 0A1' }, false, ''],
    [
      'a street of 201 characters',
      { ...HOME, line1: 'a'.repeat(201) },
      false,
      ADDRESS_PROBLEMS.tooLong,
    ],
    ['a street of 200 characters', { ...HOME, line1: 'a'.repeat(200) }, false, ''],
    [
      'a unit of 101 characters',
      { ...HOME, line2: 'a'.repeat(101) },
      false,
      ADDRESS_PROBLEMS.tooLong,
    ],
    [
      'a text over 300 characters',
      { ...HOME, line1: 'a'.repeat(200), line2: 'b'.repeat(100) },
      false,
      ADDRESS_PROBLEMS.tooLong,
    ],
  ])('%s', (_case, address, jobSite, problem) => {
    expect(addressProblem(address, jobSite)).toBe(problem);
  });

  it.each([
    ['ON', 'V5K 0A1', PROVINCE_HINT],
    ['ON', 'm5v 2t6', ''],
    ['QC', 'H2X 1Y4', ''],
    ['NU', 'X0A 0H0', ''],
    ['NT', 'Y1A 1A1', PROVINCE_HINT],
    ['', 'V5K 0A1', ''],
    ['BC', '', ''],
  ])('hints at %s with %j', (province, postal, hint) => {
    expect(provinceHint({ ...HOME, province, postal_code: postal })).toBe(hint);
  });
});

describe('two-line address', () => {
  it.each([
    [
      'street, unit, city and province with postal code',
      '123 Main St, Unit 4, Vancouver, BC V5K 0A1',
      '123 Main St, Unit 4\nVancouver, BC V5K 0A1',
    ],
    [
      'province with a dot and a compact code',
      '123 Main St, Vancouver, bc. v5k0a1',
      '123 Main St\nVancouver, bc. v5k0a1',
    ],
    ['two pieces', '123 Main St, Vancouver', '123 Main St\nVancouver'],
    [
      'three pieces without province',
      '123 Main St, Unit 4, Vancouver',
      '123 Main St, Unit 4\nVancouver',
    ],
    [
      'lines already',
      '100 Example Road,\nUnit 4\n\nSurrey BC V3S 0A1',
      '100 Example Road, Unit 4\nSurrey BC V3S 0A1',
    ],
    ['a street word then the city', '123 Main St Vancouver', '123 Main St\nVancouver'],
    [
      'a street word with its direction',
      '123 Main St. NW Calgary AB',
      '123 Main St. NW\nCalgary AB',
    ],
    ['a street word alone at the end', '123 Main Street', '123 Main Street'],
    [
      'a direction after the street word at the end',
      '123 Main Street West',
      '123 Main Street West',
    ],
    [
      'a direction that is the last word after the street',
      '123 Main St N Victoria',
      '123 Main St N\nVictoria',
    ],
    ['no street word', '123 Somewhere Vancouver', '123 Somewhere Vancouver'],
    ['a street word first', 'Bay 4 Kelowna', 'Bay 4 Kelowna'],
    ['nothing', '', ''],
  ])('%s', (_case, text, twoLines) => {
    expect(twoLineAddress(text)).toBe(twoLines);
  });
});

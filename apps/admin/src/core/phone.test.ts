import fc from 'fast-check';
import { describe, expect, it } from 'vitest';
import { PHONE_PROBLEM, parsePhone, phoneDisplay, phoneStored } from './phone';

describe('phone parser', () => {
  it.each([
    ['(604) 555-0123 x12', '+16045550123', '12', '+16045550123 ext. 12', '(604) 555-0123 ext. 12'],
    ['604.555.0123 Ext. 4', '+16045550123', '4', '+16045550123 ext. 4', '(604) 555-0123 ext. 4'],
    [
      '604 555 0123 #123456',
      '+16045550123',
      '123456',
      '+16045550123 ext. 123456',
      '(604) 555-0123 ext. 123456',
    ],
    ['1-604-555-0123', '+16045550123', '', '+16045550123', '(604) 555-0123'],
    ['+1 (604) 555-0123', '+16045550123', '', '+16045550123', '(604) 555-0123'],
    ['+44 20 7946 0958', '+442079460958', '', '+442079460958', '+442079460958'],
    ['+49 30 1234567 ext 9', '+49301234567', '9', '+49301234567 ext. 9', '+49301234567 ext. 9'],
  ])('reads %j', (text, number, extension, stored, display) => {
    expect(parsePhone(text)).toEqual({ number, extension, problem: '' });
    expect(phoneStored(text)).toBe(stored);
    expect(phoneDisplay(text)).toBe(display);
  });

  it.each([
    ['555-0123', ''],
    ['(104) 555-0123', ''],
    ['(604) 155-0123', ''],
    ['+0 44 1234 5678', ''],
    ['+1 123 555 0123', ''],
    ['604 555 0123 x1234567', ''],
    ['call me x12', '12'],
    ['+212345', ''],
    ['+2123456789012345', ''],
  ])('refuses %j', (text, extension) => {
    expect(parsePhone(text)).toEqual({ number: '', extension, problem: PHONE_PROBLEM });
    expect(phoneStored(`  ${text} `)).toBe(text);
    expect(phoneDisplay(text)).toBe(text);
  });

  it('reads an empty entry as no number and no problem', () => {
    expect(parsePhone('   ')).toEqual({ number: '', extension: '', problem: '' });
    expect(phoneStored('  ')).toBe('');
    expect(phoneDisplay('')).toBe('');
  });

  it('reads back the numbers it shows', () => {
    const local = fc
      .tuple(
        fc.integer({ min: 2, max: 9 }),
        fc.integer({ min: 0, max: 99 }),
        fc.integer({ min: 2, max: 9 }),
        fc.integer({ min: 0, max: 999_999 }),
      )
      .map(
        ([a, b, c, d]) => `+1${a}${String(b).padStart(2, '0')}${c}${String(d).padStart(6, '0')}`,
      );
    const extension = fc.option(fc.integer({ min: 0, max: 999_999 }).map(String), { nil: '' });
    fc.assert(
      fc.property(local, extension, (number, ext) => {
        const stored = ext ? `${number} ext. ${ext}` : number;
        expect(phoneStored(phoneDisplay(stored))).toBe(stored);
      }),
    );
  });
});

import { describe, expect, it } from 'vitest';
import { EMAIL_PROBLEM, EMAIL_REQUIRED, emailProblem, emailStored } from './email';

describe('e-mail check', () => {
  it.each([
    'office@example.test',
    "o'brien+quotes@mail.example.ca",
    'first.last@sub-domain.example.co.uk',
    "!#$%&'*+/=?^_`{|}~-@x.io",
    'rené@exemple.québec',
  ])('accepts %j', (email) => {
    expect(emailProblem(email)).toBe('');
  });

  it.each([
    'two..dots@example.test',
    '.starts@example.test',
    'ends.@example.test',
    'office@localhost',
    'office@-bad.example',
    'office@bad-.example',
    'office@example..test',
    'two@at@example.test',
    'spa ce@example.test',
    'no-at-sign.example.test',
    `${'a'.repeat(245)}@example.test`,
  ])('refuses %j', (email) => {
    expect(emailProblem(email)).toBe(EMAIL_PROBLEM);
  });

  it('asks for an address only when one is required', () => {
    expect(emailProblem('  ', true)).toBe(EMAIL_REQUIRED);
    expect(emailProblem('  ')).toBe('');
  });

  it('stores the address trimmed with the domain in lower case', () => {
    expect(emailStored('  Dana.Sample@FakeView.Example.TEST ')).toBe(
      'Dana.Sample@fakeview.example.test',
    );
  });
});

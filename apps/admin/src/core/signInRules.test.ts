import { describe, expect, it } from 'vitest';
import { checkSignInCode, checkSignInEmail, readStartFragments } from './signInRules';

const TYPE_EMAIL = 'Type your email address.';
const TEST_ONLY = 'Test app: use a seeded fake @example.test account only.';

describe('sign-in e-mail rule', () => {
  it.each([
    ['  Owner@Example.TEST ', 'production', { ok: true, value: 'owner@example.test' }],
    ['first.last@mail.co.uk', 'production', { ok: true, value: 'first.last@mail.co.uk' }],
    ['owner@gantrex.ca', 'test', { ok: false, problem: TEST_ONLY }],
    ['office@example.test', 'test', { ok: true, value: 'office@example.test' }],
    ['owner@localhost', 'production', { ok: false, problem: TYPE_EMAIL }],
    ['own er@gantrex.ca', 'production', { ok: false, problem: TYPE_EMAIL }],
    ['a@b@c.ca', 'production', { ok: false, problem: TYPE_EMAIL }],
    ['@gantrex.ca', 'production', { ok: false, problem: TYPE_EMAIL }],
    ['owner@gantrex.', 'production', { ok: false, problem: TYPE_EMAIL }],
    ['', 'test', { ok: false, problem: TYPE_EMAIL }],
  ] as const)('%j in a %s build', (text, mode, expected) => {
    expect(checkSignInEmail(text, mode)).toEqual(expected);
  });
});

describe('sign-in code rule', () => {
  it.each([
    ['123456', '123456'],
    [' 12 34 56 ', '123456'],
    ['123-456', '123456'],
    ['1234567890', '1234567890'],
  ])('keeps the digits of %j', (text, digits) => {
    expect(checkSignInCode(text)).toEqual({ ok: true, value: digits });
  });

  it.each(['12345', '12345678901', 'abcdef', ''])('refuses %j', (text) => {
    expect(checkSignInCode(text)).toEqual({
      ok: false,
      problem: 'Type the 6 numbers from the email.',
    });
  });
});

describe('start fragments', () => {
  const hex32 = '0123456789abcdef0123456789abcdef';
  const unsubscribe = `3f2a7c1e-0000-4000-8000-00000000000a.${'aZ_-'.repeat(8)}`;

  it.each([
    [`#invite=${hex32}`, hex32, null],
    [`  #invite=${hex32}  `, hex32, null],
    [`#invite=${hex32.slice(1)}`, null, null],
    [`#invite=${hex32.toUpperCase()}`, null, null],
    [`#invite=${hex32}0`, null, null],
    [`#/projects?invite=${hex32}`, null, null],
    [`#unsubscribe=${unsubscribe}`, null, unsubscribe],
    [`#unsubscribe=${unsubscribe}x`, null, null],
    [`#unsubscribe=${unsubscribe.replace('.', '-')}`, null, null],
    ['', null, null],
  ])('reads %j', (hash, invite, unsubscribeToken) => {
    expect(readStartFragments(hash)).toEqual({ inviteToken: invite, unsubscribeToken });
  });
});

import { describe, expect, it } from 'vitest';
import { invitableRoles, mayChangeAccess, mayEditProfile, rolesOffered } from './roles';

describe('who may invite whom', () => {
  it.each([
    ['owner', ['worker', 'foreman', 'office', 'owner']],
    ['office', ['worker', 'foreman']],
    ['foreman', []],
    ['worker', []],
  ])('%s invites %j', (role, roles) => {
    expect(invitableRoles(role)).toEqual(roles);
  });
});

describe('what a person may do on another row', () => {
  // me, them, own row, roles offered, may edit, may remove or give back
  it.each([
    ['owner', 'owner', false, ['worker', 'foreman', 'office', 'owner'], true, true],
    ['owner', 'worker', false, ['worker', 'foreman', 'office', 'owner'], true, true],
    ['owner', 'owner', true, [], true, false],
    ['office', 'owner', false, [], false, false],
    ['office', 'office', false, ['worker', 'foreman'], false, true],
    ['office', 'foreman', false, ['worker', 'foreman'], true, true],
    ['office', 'office', true, [], true, false],
    ['foreman', 'worker', false, [], false, false],
    ['worker', 'worker', true, [], false, false],
  ])('%s on %s (own row %s)', (me, them, self, offered, edit, access) => {
    expect(rolesOffered(me, them, self)).toEqual(offered);
    expect(mayEditProfile(me, them, self)).toBe(edit);
    expect(mayChangeAccess(me, them, self)).toBe(access);
  });
});

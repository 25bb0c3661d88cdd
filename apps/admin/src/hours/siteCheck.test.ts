import { describe, expect, it } from 'vitest';
import {
  clockInProblemText,
  distanceText,
  notVerifiedOnSite,
  SITE_CHECK_PROBLEMS,
  siteCheckFormProblem,
  siteCheckSummary,
  TAG_NAME_PROBLEMS,
  tagIdText,
  tagNameProblem,
} from './siteCheck';

describe('the company setting', () => {
  it.each([
    [{ mode: 'off', enforcement: 'block', default_radius_m: 300 }, 'Off'],
    [{ mode: 'gps', enforcement: 'block', default_radius_m: 150 }, 'GPS location · Block · 150 m'],
    [{ mode: 'tag', enforcement: 'flag', default_radius_m: 50 }, 'NFC tag · Flag · 50 m'],
    [
      { mode: 'gps_or_tag', enforcement: 'flag', default_radius_m: 1000 },
      'Either (GPS or tag) · Flag · 1000 m',
    ],
  ] as const)('%o reads %j', (settings, summary) => {
    expect(siteCheckSummary(settings)).toBe(summary);
  });

  it.each([
    ['gps', 'flag', '150', ''],
    ['off', 'block', ' 1000 ', ''],
    ['gps', 'flag', '50', ''],
    ['wifi', 'flag', '150', SITE_CHECK_PROBLEMS.mode],
    ['gps', 'warn', 'x', SITE_CHECK_PROBLEMS.enforcement],
    ['gps', 'flag', '49', SITE_CHECK_PROBLEMS.radius],
    ['gps', 'flag', '1001', SITE_CHECK_PROBLEMS.radius],
    ['gps', 'flag', '150.5', SITE_CHECK_PROBLEMS.radius],
    ['gps', 'flag', '', SITE_CHECK_PROBLEMS.radius],
  ])('mode %j, enforcement %j, radius %j: %j', (mode, enforcement, radius, problem) => {
    expect(siteCheckFormProblem(mode, enforcement, radius)).toBe(problem);
  });
});

describe('clock-in problem texts', () => {
  it.each([
    [950, '950 m'],
    [999.4, '999 m'],
    [0, '0 m'],
    [1000, '1.0 km'],
    [1260, '1.3 km'],
    [9949, '9.9 km'],
    [12_400, '12 km'],
    [10_000, '10 km'],
  ])('a distance of %s m reads %j', (metres, text) => {
    expect(distanceText(metres)).toBe(text);
  });

  it.each([
    ['site_outside', 1260, 'Outside site (1.3 km)'],
    ['site_outside', null, 'Outside site'],
    ['site_outside', undefined, 'Outside site'],
    ['site_no_location', 40, 'No location'],
    ['site_mocked', null, 'Fake GPS'],
    ['site_no_tag', null, 'No tag tap'],
    ['site_bad_tag', null, 'Tag not valid'],
    ['site_old_tag', null, 'Old tag scan'],
    ['site_no_location_set', null, 'Site has no location'],
    ['no_out', null, 'Clocked in, no clock-out for over 16 h — not counted'],
    ['device_clock', null, 'Phone clock ahead of the server by over 5 min'],
    ['battery_low', null, 'battery_low'],
    ['toString', null, 'toString'],
  ])('%s (%j) reads %j', (code, distance, text) => {
    expect(clockInProblemText(code, distance)).toBe(text);
  });

  it.each([
    [['no_out', 'site_mocked'], true],
    [['site_no_location_set'], true],
    [['no_out', 'double_in'], false],
    [[], false],
  ])('%o is not verified on site: %s', (codes, expected) => {
    expect(notVerifiedOnSite(codes)).toBe(expected);
  });
});

describe('tags', () => {
  it.each([
    ['04a1b2', '04:a1:b2'],
    ['04A1B2C', '04:A1:B2:C'],
    [null, '—'],
    ['', '—'],
  ])('the uid %j shows as %j', (uid, text) => {
    expect(tagIdText(uid)).toBe(text);
  });

  it.each([
    ['Gate', ''],
    ['  ', TAG_NAME_PROBLEMS.empty],
    ['é'.repeat(60), ''],
    ['x'.repeat(61), TAG_NAME_PROBLEMS.tooLong],
    [` ${'x'.repeat(60)} `, ''],
  ])('the name %j: %j', (name, problem) => {
    expect(tagNameProblem(name)).toBe(problem);
  });
});

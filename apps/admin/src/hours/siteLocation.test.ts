import { describe, expect, it } from 'vitest';
import {
  parseLocation,
  parseRadius,
  SITE_LOCATION_PROBLEMS,
  siteLocationInput,
} from './siteLocation';

const { location: BAD_LOCATION, radius: BAD_RADIUS } = SITE_LOCATION_PROBLEMS;

describe('reading a pasted location', () => {
  it.each([
    ['', null],
    ['   ', null],
    ['49.1044, -122.8011', { lat: 49.1044, lng: -122.8011 }],
    ['49.1044 -122.8011', { lat: 49.1044, lng: -122.8011 }],
    ['49.1044;-122.8011', { lat: 49.1044, lng: -122.8011 }],
    ['49.1044 ,  -122.8011', { lat: 49.1044, lng: -122.8011 }],
    ['49.12345678, -122.80119999', { lat: 49.123457, lng: -122.8012 }],
    ['-90, 180', { lat: -90, lng: 180 }],
    ['0, 10', { lat: 0, lng: 10 }],
    // a place link holds the view after "@" and the pin after !3d/!4d: the pin wins
    [
      'https://www.google.com/maps/place/Site/@49.2000,-122.9000,17z/data=!3m1!4b1!4m6!3m5!8m2!3d49.1044!4d-122.8011',
      { lat: 49.1044, lng: -122.8011 },
    ],
    ['https://www.google.com/maps/@49.1044,-122.8011,15z', { lat: 49.1044, lng: -122.8011 }],
    ['https://maps.google.com/?q=49.1044,-122.8011', { lat: 49.1044, lng: -122.8011 }],
    ['https://maps.google.com/?hl=en&QUERY=49.1044%2C-122.8011', { lat: 49.1044, lng: -122.8011 }],
    ['https://www.google.com/maps/dir/?api=1&destination=49.1044,%20-122.8011', null],
    [
      'https://www.google.com/maps/dir/?api=1&destination=49.1044, -122.8011',
      { lat: 49.1044, lng: -122.8011 },
    ],
    ['https://maps.google.com/?ll=49.1044,-122.8011&z=15', { lat: 49.1044, lng: -122.8011 }],
  ])('%j gives %o', (text, point) => {
    const result = parseLocation(text);
    if (point === null && text.trim() !== '')
      expect(result).toEqual({ point: null, problem: BAD_LOCATION });
    else expect(result).toEqual({ point, problem: '' });
  });

  it.each([
    ['0, 0'],
    ['91, 10'],
    ['49.1, 181'],
    ['1234.5, 10'],
    ['49.1044'],
    ['somewhere near the gate'],
    ['https://maps.google.com/?q=Main+Street'],
    ['49.1044, -122.8011, 17z'],
  ])('%j is not a location', (text) => {
    expect(parseLocation(text)).toEqual({ point: null, problem: BAD_LOCATION });
  });
});

describe('the site radius and the values saved', () => {
  it.each([
    ['', null, ''],
    ['50', 50, ''],
    [' 1000 ', 1000, ''],
    ['49', null, BAD_RADIUS],
    ['1001', null, BAD_RADIUS],
    ['150m', null, BAD_RADIUS],
    ['-100', null, BAD_RADIUS],
  ])('%j gives %s', (text, radius, problem) => {
    expect(parseRadius(text)).toEqual({ radius, problem });
  });

  it('checks the radius before the location', () => {
    expect(siteLocationInput('0, 0', '49').problem).toBe(BAD_RADIUS);
    expect(siteLocationInput('0, 0', '').problem).toBe(BAD_LOCATION);
  });

  it.each([
    ['49.1044, -122.8011', '200', { lat: 49.1044, lng: -122.8011, radius_m: 200, problem: '' }],
    ['', '', { lat: null, lng: null, radius_m: null, problem: '' }],
  ])('%j and %j are saved as %o', (location, radius, expected) => {
    expect(siteLocationInput(location, radius)).toEqual(expected);
  });
});

import { describe, expect, it } from 'vitest';
import { PHONE_PROBLEM } from '../core/phone';
import { GST_NUMBER_PROBLEM } from '../money-rules/gstNumber';
import {
  DEFAULT_SETTINGS,
  formOf,
  readSettings,
  restorePayload,
  SETTINGS_PROBLEMS,
  settingsPayload,
  settingsProblem,
  type SettingsForm,
  type SettingsRow,
} from './settingsRules';

const stored: SettingsRow = {
  ...DEFAULT_SETTINGS,
  next_invoice_number: 1062,
  next_estimate_number: 1028,
  business_name: 'Alder Ridge Builders Ltd.',
  business_phone: '555-01',
  gst_number: '798765432RT0001',
};

const form = (patch: Partial<SettingsForm>): SettingsForm => ({ ...formOf(stored), ...patch });

describe('billing settings check', () => {
  it.each<[string, Partial<SettingsForm>, string]>([
    ['the stored settings, an old phone kept as it is', {}, ''],
    ['an empty invoice prefix', { invoice_prefix: '' }, ''],
    ['a prefix of 12 allowed characters', { invoice_prefix: 'A1 #/_.-bcde' }, ''],
    [
      'an invoice prefix of 13',
      { invoice_prefix: 'INVOICE-2026-' },
      SETTINGS_PROBLEMS.invoicePrefix,
    ],
    [
      'an estimate prefix with a dollar sign',
      { estimate_prefix: 'E$' },
      SETTINGS_PROBLEMS.estimatePrefix,
    ],
    ['next invoice number 0', { next_invoice_number: '0' }, SETTINGS_PROBLEMS.nextInvoice],
    [
      'next invoice number of ten digits',
      { next_invoice_number: '1000000000' },
      SETTINGS_PROBLEMS.nextInvoice,
    ],
    [
      'next estimate number with a decimal',
      { next_estimate_number: '10.5' },
      SETTINGS_PROBLEMS.nextEstimate,
    ],
    ['GST of 25', { gst_rate: '25' }, ''],
    ['GST of 0', { gst_rate: '0' }, ''],
    ['GST of 25.01', { gst_rate: '25.01' }, SETTINGS_PROBLEMS.gst],
    ['GST of 30', { gst_rate: '30' }, SETTINGS_PROBLEMS.gst],
    ['an empty GST box', { gst_rate: '' }, SETTINGS_PROBLEMS.gst],
    ['an empty PST box', { pst_rate: ' ' }, SETTINGS_PROBLEMS.pst],
    ['terms of 121', { default_terms_days: '121' }, SETTINGS_PROBLEMS.terms],
    ['a changed phone that is no phone', { business_phone: '555-0123' }, PHONE_PROBLEM],
    ['a business name of 201', { business_name: 'x'.repeat(201) }, SETTINGS_PROBLEMS.name],
    ['a GST number of the wrong form', { gst_number: '12345 RT 0001' }, GST_NUMBER_PROBLEM],
    ['a PST number with a space', { pst_number: 'PST 1234' }, SETTINGS_PROBLEMS.pstNumber],
    ['an invoice note of 1001', { invoice_note: 'x'.repeat(1001) }, SETTINGS_PROBLEMS.note],
  ])('%s', (_why, patch, problem) => {
    expect(settingsProblem(form(patch), stored)).toBe(problem);
  });
});

describe('what billing_save_settings is sent', () => {
  it('sends no next numbers when only the prefix changed', () => {
    const payload = settingsPayload(form({ invoice_prefix: 'AR-' }), stored);
    expect(payload).not.toHaveProperty('next_invoice_number');
    expect(payload).not.toHaveProperty('next_estimate_number');
    expect(payload).toMatchObject({
      invoice_prefix: 'AR-',
      gst_rate_bp: 500,
      pst_rate_bp: 700,
      gst_number: '798765432RT0001',
    });
  });

  it('sends a changed next number, and normalises changed contacts only', () => {
    const payload = settingsPayload(
      form({
        next_estimate_number: ' 2000 ',
        business_email: ' Office@EXAMPLE.test',
        gst_rate: '5.5 %',
      }),
      stored,
    );
    expect(payload).toMatchObject({
      next_estimate_number: 2000,
      business_phone: '555-01',
      business_email: 'Office@example.test',
      gst_rate_bp: 550,
    });
    expect(payload).not.toHaveProperty('next_invoice_number');
  });

  it('puts back every stored field on Undo, the next numbers included', () => {
    expect(restorePayload(stored)).toMatchObject({
      next_invoice_number: 1062,
      next_estimate_number: 1028,
      business_phone: '555-01',
    });
  });
});

describe('reading the settings', () => {
  it('uses the defaults without a row and shows rates as percent text', () => {
    const copy = formOf(readSettings(undefined));
    expect(copy).toMatchObject({
      invoice_prefix: 'INV-',
      next_invoice_number: '1001',
      gst_rate: '5',
      pst_rate: '7',
      default_terms_days: '30',
    });
    expect(formOf(readSettings({ gst_rate_bp: 475, gst_number: '123456789RT0001' }))).toMatchObject(
      {
        gst_rate: '4.75',
        gst_number: '123456789 RT 0001',
      },
    );
  });
});

describe('the company holdback default', () => {
  it.each<[string, string, string, number | null]>([
    ['10 % as BC has it', '10', '', 1000],
    ['a rate with a decimal', '7.5', '', 750],
    ['no rate', '', SETTINGS_PROBLEMS.holdbackRate, null],
    ['a rate of 0', '0', SETTINGS_PROBLEMS.holdbackRate, null],
    ['a rate over 100 %', '101', SETTINGS_PROBLEMS.holdbackRate, null],
  ])('%s', (_why, rate, problem, rateBp) => {
    const typed = form({ holdback_default_on: true, holdback_rate: rate });
    expect(settingsProblem(typed, stored)).toBe(problem);
    if (!problem) {
      expect(settingsPayload(typed, stored)).toMatchObject({
        holdback_default_on: true,
        holdback_rate_bp: rateBp,
      });
    }
  });

  it('reads a company without one as off at 10 %', () => {
    expect(formOf(readSettings(undefined))).toMatchObject({
      holdback_default_on: false,
      holdback_rate: '10',
    });
    expect(
      formOf(readSettings({ holdback_default_on: true, holdback_rate_bp: 500 })),
    ).toMatchObject({ holdback_default_on: true, holdback_rate: '5' });
  });
});

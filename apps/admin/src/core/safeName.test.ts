import fc from 'fast-check';
import { describe, expect, it } from 'vitest';
import { pdfFileName, safeFileName } from './safeName';

describe('safe file names', () => {
  it.each([
    ['Report: March / April?', 'csv', 'Report- March - April-.csv'],
    ['  ..hidden', 'csv', 'hidden.csv'],
    ['CON', 'csv', 'export.csv'],
    ['con.backup', 'csv', 'export.csv'],
    ['Lpt9 .txt', 'csv', 'export.csv'],
    ['com10', 'csv', 'com10.csv'],
    ['report.CSV', 'csv', 'report.csv'],
    ['payroll\u0000\u001f\u0085tab', 'csv', 'payroll-tab.csv'],
    ['a \u00a0\u2003 b', 'csv', 'a b.csv'],
    ['a \t b', 'csv', 'a - b.csv'],
    ['a---b', 'csv', 'a-b.csv'],
    ['name. . .', 'csv', 'name.csv'],
    ['....', 'pdf', 'document.pdf'],
    ['////', 'pdf', 'document.pdf'],
    ['', 'csv', 'export.csv'],
    ['nul', 'pdf', 'document.pdf'],
  ])('%j as %s is %j', (wanted, extension, expected) => {
    expect(safeFileName(wanted, extension)).toBe(expected);
  });

  it('keeps the first 120 characters, counting whole characters', () => {
    expect(safeFileName(`${'a'.repeat(130)}.csv`, 'csv')).toBe(`${'a'.repeat(120)}.csv`);
    const emoji = '😀'.repeat(125);
    expect(safeFileName(emoji, 'csv')).toBe(`${'😀'.repeat(120)}.csv`);
  });

  it('drops spaces and dots left at the cut', () => {
    expect(safeFileName(`${'a'.repeat(118)} . b`, 'csv')).toBe(`${'a'.repeat(118)}.csv`);
  });

  it('always gives a name Windows accepts', () => {
    fc.assert(
      fc.property(fc.string({ unit: 'binary', maxLength: 200 }), (wanted) => {
        const name = safeFileName(wanted, 'csv');
        const stem = name.slice(0, -'.csv'.length);
        expect(name.endsWith('.csv')).toBe(true);
        expect(stem).not.toMatch(/[<>:"/\\|?*\u0000-\u001f\u007f-\u009f]/);
        expect(Array.from(stem).length).toBeLessThanOrEqual(120);
        expect(stem).not.toMatch(/^[ .-]|[ .]$/);
        expect(stem.split('.')[0]!.trim()).not.toMatch(/^(con|prn|aux|nul|com[1-9]|lpt[1-9])$/i);
      }),
    );
  });
});

describe('PDF file names', () => {
  it('joins the non-empty parts', () => {
    expect(pdfFileName(['Invoice INV-1001', '', '  Birch  '])).toBe('Invoice INV-1001 - Birch.pdf');
  });

  it('falls back to document.pdf when nothing is usable', () => {
    expect(pdfFileName(['', '  '])).toBe('document.pdf');
  });
});

import { describe, expect, it } from 'vitest';
import { csvCell, csvText } from './csv';

describe('a CSV cell', () => {
  it.each([
    ['plain text', 'Ana Silva', 'Ana Silva'],
    ['no value', null, ''],
    ['undefined', undefined, ''],
    ['a number', 7.5, '7.5'],
    ['a negative number stays a number', -3, '-3'],
    ['negative-looking text is guarded', '-3', "'-3"],
    ['a formula', '=SUM(A1:A9)', "'=SUM(A1:A9)"],
    ['a plus', '+1 604 555 0101', "'+1 604 555 0101"],
    ['an at sign', '@home', "'@home"],
    ['a leading tab', '\tx', "'\tx"],
    ['a leading carriage return is guarded and quoted', '\rx', `"'\rx"`],
    [
      'a formula with a comma is guarded, then quoted',
      '=HYPERLINK("x","y")',
      `"'=HYPERLINK(""x"",""y"")"`,
    ],
    ['a comma and a quote', 'Rain, "heavy"', '"Rain, ""heavy"""'],
    ['a line feed', 'two\nlines', '"two\nlines"'],
    ['a dash inside is left alone', 'EMP-001', 'EMP-001'],
    ['an empty text', '', ''],
  ])('%s', (_, value, expected) => {
    expect(csvCell(value)).toBe(expected);
  });
});

describe('a CSV file', () => {
  const columns = [
    { header: 'Worker', value: (row: { worker: string; hours: number }) => row.worker },
    { header: 'Regular hours', value: (row: { worker: string; hours: number }) => row.hours },
  ];

  it('has the header, a line per row, CRLF after every line', () => {
    expect(
      csvText(columns, [
        { worker: 'Ana Silva', hours: 8 },
        { worker: '=cmd', hours: 7.25 },
      ]),
    ).toBe("Worker,Regular hours\r\nAna Silva,8\r\n'=cmd,7.25\r\n");
  });

  it('is the header line alone without rows', () => {
    expect(csvText(columns, [])).toBe('Worker,Regular hours\r\n');
  });
});

import { describe, expect, it } from 'vitest';
import type { ImportEntry } from './libraryFile';
import {
  FILE_TOO_BIG,
  NOT_JSON,
  NO_DOCUMENTS,
  TOO_MANY,
  exportFiles,
  fileSizeProblem,
  privacyWarnings,
  readLibraryFile,
} from './libraryFile';
import type { LibraryVersion } from './libraryRules';

const talk = (
  key: string,
  title = 'Ladder safety',
  body: object = { sections: [{ title: 'Set-up' }] },
) => ({
  template_key: key,
  record_type: 'toolbox',
  title,
  body,
});

function entries(templates: unknown[]): ImportEntry[] {
  const read = readLibraryFile(JSON.stringify({ templates }));
  if ('problem' in read) throw new Error(read.problem);
  return read.entries;
}

describe('reading an import file', () => {
  it.each([
    ['a file of 2,000,000 bytes', 2_000_000, ''],
    ['one byte more', 2_000_001, FILE_TOO_BIG],
  ])('%s', (_case, bytes, problem) => {
    expect(fileSizeProblem(bytes)).toBe(problem);
  });

  it.each([
    ['text that is not JSON', '{"templates": [', NOT_JSON],
    ['a list at the top', '[{"template_key": "toolbox.a"}]', NO_DOCUMENTS],
    ['another shape', '{"documents": [{"title": "A"}]}', NO_DOCUMENTS],
    ['an empty list', '{"templates": []}', NO_DOCUMENTS],
    [
      '101 entries',
      JSON.stringify({ templates: Array.from({ length: 101 }, (_, n) => talk(`toolbox.t${n}`)) }),
      TOO_MANY,
    ],
  ])('refuses %s as a whole', (_case, text, problem) => {
    expect(readLibraryFile(text)).toEqual({ problem });
  });

  it('reads 100 entries', () => {
    expect(entries(Array.from({ length: 100 }, (_, n) => talk(`toolbox.t${n}`)))).toHaveLength(100);
  });

  it('gives each entry the first thing that keeps it out', () => {
    const read = entries([
      talk(' toolbox.ladders '),
      { ...talk('toolbox.memo'), record_type: 'memo' },
      { ...talk('toolbox.none'), record_type: undefined },
      talk('Toolbox.Ladders'),
      { ...talk('induction'), record_type: 'orientation' },
      talk('toolbox.ladders'),
      { ...talk('toolbox.memo'), title: '' },
      talk('toolbox.empty', 'Empty', { sections: [] }),
      'not an object',
      {
        template_key: 'inspection.ladder',
        record_type: 'inspection',
        title: 'Ladder',
        body: { equipment_type: 'Ladder', items: [{ id: 'x', label: 'Feet' }] },
      },
    ]);
    expect(read.map((entry) => entry.problem)).toEqual([
      '',
      'Unknown kind "memo".',
      'Unknown kind "undefined".',
      'Bad template key.',
      'The orientation must use the key "orientation".',
      'The same key is in the file twice.',
      // An entry with a problem still takes its key.
      'The same key is in the file twice.',
      'Add at least one section with text or a list.',
      'Unknown kind "undefined".',
      '',
    ]);
    expect(read[0]).toMatchObject({
      key: 'toolbox.ladders',
      kind: 'toolbox',
      recordType: 'toolbox',
    });
    // An unknown kind is shown as an SWP.
    expect(read[1]!.kind).toBe('swp');
  });

  it('keeps the body exactly as the file has it', () => {
    const body = { sections: [{ title: ' Set-up ', extra: [1, 2] }], from_old_app: { id: 7 } };
    expect(entries([talk('toolbox.a', '  Ladders  ', body)])[0]).toMatchObject({
      title: 'Ladders',
      body,
    });
  });
});

describe('people in a document', () => {
  it.each([
    ['604-555-0100', 'phone'],
    ['Call (604) 555-0100 after 5', 'phone'],
    ['+1 604 555 0100', 'phone'],
    ['1.604.555.0100', 'phone'],
    ['16045550100', 'phone'],
    ['6045550100', 'phone'],
    ['mail jo.smith@example.ca', 'email'],
    ['Call 911 first', ''],
    ['Tie off to an anchor rated for 22 kN (5,000 lb)', ''],
    ['Order 12345678901234, dated 2026-05-01', ''],
    ['604-555-01000', ''],
    ['at the yard @ 7', ''],
  ])('%s', (text, kind) => {
    const warnings = privacyWarnings({ sections: [{ text }] });
    const expected = {
      phone: 'Looks like a phone number: ',
      email: 'Looks like an email address: ',
      '': '',
    }[kind]!;
    expect(warnings).toEqual(expected ? [`${expected}"${text}"`] : []);
  });

  it('searches every text however deep, and quotes the first 60 characters', () => {
    const long = `Site lead: 604 555 0100 ${'x'.repeat(80)}`;
    const body = {
      sections: [{ title: 'A', more: { notes: ['ok', long] } }],
      contact: 'boss@site.example.org',
    };
    expect(privacyWarnings(body)).toEqual([
      `Looks like a phone number: "${long.slice(0, 60)}"`,
      'Looks like an email address: "boss@site.example.org"',
    ]);
    const [entry] = entries([talk('toolbox.a', 'A', body)]);
    expect(entry!.problem).toBe('');
    expect(entry!.warnings).toHaveLength(2);
  });
});

const version = (
  key: string,
  kind: string,
  title: string,
  body: object,
  current = true,
): LibraryVersion => ({
  id: key,
  template_key: key,
  record_type: kind,
  version: 1,
  title,
  body: body as LibraryVersion['body'],
  is_current: current,
  created_at: '2026-01-01T00:00:00Z',
});

describe('exporting', () => {
  it('writes the current version of every document in a file the import reads back the same', () => {
    const library = [
      version('toolbox.heat', 'toolbox', 'Heat stress', { sections: [{ title: 'Water' }] }),
      version('toolbox.heat-old', 'toolbox', 'Heat', { sections: [{ title: 'Old' }] }, false),
      version('orientation', 'orientation', 'Crew orientation', {
        sections: [{ title: 'Welcome', text: 'Été : « bienvenue »' }],
        acknowledgement: 'I agree.',
      }),
      version('swp.roof', 'swp', 'Roof work', {
        sections: [{ title: 'Anchors' }],
        required: false,
        trades: ['Roofer'],
      }),
    ];
    const files = exportFiles(library, '2026-12-01T10:00:00.000Z');
    expect(files).toHaveLength(1);
    const read = readLibraryFile(files[0]!.text);
    if ('problem' in read) throw new Error(read.problem);
    expect(
      read.entries.map(({ key, recordType, title, body, problem }) => ({
        key,
        recordType,
        title,
        body,
        problem,
      })),
    ).toEqual([
      {
        key: 'orientation',
        recordType: 'orientation',
        title: 'Crew orientation',
        body: library[2]!.body,
        problem: '',
      },
      {
        key: 'swp.roof',
        recordType: 'swp',
        title: 'Roof work',
        body: library[3]!.body,
        problem: '',
      },
      {
        key: 'toolbox.heat',
        recordType: 'toolbox',
        title: 'Heat stress',
        body: library[0]!.body,
        problem: '',
      },
    ]);
  });

  it('splits a library into files the import takes: 100 documents, 2,000,000 bytes', () => {
    const many = Array.from({ length: 230 }, (_, n) =>
      version(`toolbox.t${n}`, 'toolbox', `Talk ${n}`, { sections: [{ title: 'A' }] }),
    );
    expect(exportFiles(many, 'now').map((file) => file.documents)).toEqual([100, 100, 30]);

    const big = { sections: [{ title: 'A', text: 'é'.repeat(99_000) }] };
    const heavy = Array.from({ length: 25 }, (_, n) =>
      version(`toolbox.h${n}`, 'toolbox', `Heavy ${n}`, big),
    );
    const files = exportFiles(heavy, 'now');
    expect(files.map((file) => file.documents)).toEqual([10, 10, 5]);
    for (const file of files) {
      expect(new TextEncoder().encode(file.text).length).toBeLessThanOrEqual(2_000_000);
      expect('problem' in readLibraryFile(file.text)).toBe(false);
    }
  });
});

import { describe, expect, it } from 'vitest';
import { typedFormTitle } from './fieldView';
import { recordPdfName, recordView, summaryLine } from './recordView';
import type { LibraryVersion, SafetyRecord } from './safetyRecord';
import { readRecord } from './safetyRecord';
import { readSignature } from './signature';

const WES = 'a2000000-0000-4000-8000-000000000004';
const FERN = 'a2000000-0000-4000-8000-000000000003';
const people = [
  { member_id: WES, display_name: 'Wes Worker' },
  { member_id: FERN, display_name: 'Fern Foreman' },
];
const typed = (name: string) => ({ kind: 'typed', name });

function record(type: string, payload: object, over: object = {}): SafetyRecord {
  return readRecord({
    id: 'f1000000-0000-4000-8000-000000000001',
    received_at: '2026-12-15T10:00:00Z',
    record_type: type,
    schema_version: 1,
    payload,
    ...over,
  })!;
}

const doc = (title: string, version: number): LibraryVersion => ({
  id: 'a9000000-0000-4000-8000-000000000001',
  title,
  version,
  body: {},
  is_current: true,
  created_at: '2026-10-01T15:00:00Z',
});

describe('the summary line in the list', () => {
  it.each([
    ['flha', { task: '  Framing walls ' }, null, 'Framing walls'],
    ['flha', { task: '' }, null, 'FLHA'],
    ['toolbox', { attendees: [{}, {}, {}] }, 'Ladder safety', 'Ladder safety · 3 signed'],
    ['toolbox', {}, null, 'Talk · 0 signed'],
    ['incident', { kind: 'near_miss', where_on_site: 'Stairwell' }, null, 'Near miss · Stairwell'],
    [
      'incident',
      { kind: 'fall', injury: true, where_on_site: 'Roof' },
      null,
      'Incident · injury · Roof',
    ],
    [
      'inspection',
      { equipment_type: 'Telehandler', equipment_id: 'TH-02', overall_pass: true },
      null,
      'Telehandler TH-02 · PASS',
    ],
    ['inspection', { overall_pass: false }, null, '· FAIL'],
    ['doc_ack', { template_key: 'orientation' }, 'Crew orientation', 'Crew orientation'],
    ['doc_ack', { template_key: 'orientation' }, null, 'orientation'],
  ])('%s %j with document %j reads %j', (type, payload, title, line) => {
    expect(summaryLine(record(type, payload), title)).toBe(line);
  });
});

type Shown = { title: string; lines: string[]; signatures: string[] };

function shown(r: SafetyRecord, d: LibraryVersion | null = null): Shown {
  const view = recordView(r, d, people);
  return {
    title: view.title,
    lines: view.lines.map((l) => `${l.label}: ${l.value}${l.tone ? ` [${l.tone}]` : ''}`),
    signatures: view.signatures.map(
      (s) => `${s.label} · ${s.signature.name} (${s.signature.kind})`,
    ),
  };
}

describe('the record page of each type', () => {
  it.each<[string, SafetyRecord, LibraryVersion | null, Shown]>([
    [
      'an FLHA of layout 1 has no PPE line',
      record('flha', {
        task: 'Roofing',
        hazards: ['Fall', ' ', 'Heat'],
        ppe: ['Harness'],
        signature: typed('Wes Worker'),
      }),
      null,
      {
        title: 'FLHA',
        lines: ['Task: Roofing', 'Hazards: Fall, Heat', 'Controls: —'],
        signatures: ['Signed by · Wes Worker (typed)'],
      },
    ],
    [
      'an FLHA of layout 2 shows its PPE, "—" when empty, and a missing signature',
      record(
        'flha',
        { task: 'Roofing', signature: { name: '  ', kind: 'typed' } },
        { schema_version: 2 },
      ),
      null,
      {
        title: 'FLHA',
        lines: ['Task: Roofing', 'Hazards: —', 'PPE: —', 'Controls: —', 'Signed by: Missing [bad]'],
        signatures: [],
      },
    ],
    [
      'a toolbox talk on a library version, one signature per attendee by name',
      record(
        'toolbox',
        {
          notes: 'At the trailer',
          attendees: [
            { member_id: WES, signature: typed('Wes W') },
            { member_id: 'a2000000-0000-4000-8000-000000000099', signature: typed('New Hire') },
            { member_id: FERN },
          ],
        },
        {
          template_id: 'a9000000-0000-4000-8000-000000000001',
          template_version: 2,
          template_current: false,
        },
      ),
      doc('Ladder safety', 3),
      {
        title: 'Toolbox talk: Ladder safety (version 3)',
        lines: [
          'Notes: At the trailer',
          "Attendees: 3 (signed on the foreman's phone = witnessed)",
          'Template: Made on an older version (accepted)',
          'Fern Foreman: Missing [bad]',
        ],
        signatures: ['Wes Worker · Wes W (typed)', 'Person · New Hire (typed)'],
      },
    ],
    [
      'a toolbox talk without a template',
      record('toolbox', {}),
      null,
      {
        title: 'Toolbox talk',
        lines: ['Notes: —', "Attendees: 0 (signed on the foreman's phone = witnessed)"],
        signatures: [],
      },
    ],
    [
      'an incident with an injury but no details',
      record('incident', {
        kind: 'incident',
        happened_at: 'not a time',
        where_on_site: 'Roof',
        injury: true,
        signature: typed('Wes Worker'),
      }),
      null,
      {
        title: 'Incident',
        lines: [
          'Kind: Incident [bad]',
          'Happened: —',
          'Where on site: Roof',
          'What happened: —',
          'Injury: Yes — — [bad]',
          'People involved: —',
          'Witnesses: —',
          'Immediate action: —',
        ],
        signatures: ['Reported by · Wes Worker (typed)'],
      },
    ],
    [
      'a near miss without injury',
      record('incident', { kind: 'near_miss', injury: false, signature: typed('Wes Worker') }),
      null,
      {
        title: 'Near miss',
        lines: [
          'Kind: Near miss',
          'Happened: —',
          'Where on site: —',
          'What happened: —',
          'Injury: No',
          'People involved: —',
          'Witnesses: —',
          'Immediate action: —',
        ],
        signatures: ['Reported by · Wes Worker (typed)'],
      },
    ],
    [
      'a failed inspection on a checklist',
      record(
        'inspection',
        {
          equipment_type: 'Telehandler',
          equipment_id: 'TH-02',
          overall_pass: false,
          signature: typed('Fern'),
        },
        { template_id: 'a9000000-0000-4000-8000-000000000001', template_version: 1 },
      ),
      doc('Telehandler daily check', 1),
      {
        title: 'Inspection: Telehandler',
        lines: [
          'Checklist: Telehandler daily check (version 1)',
          'Equipment: Telehandler · ID TH-02',
          'Result: FAIL — take it out of service [bad]',
          'Notes: —',
        ],
        signatures: ['Inspected by · Fern (typed)'],
      },
    ],
    [
      'a passed inspection without a checklist',
      record('inspection', { overall_pass: true, signature: typed('Fern') }),
      null,
      {
        title: 'Inspection: equipment',
        lines: ['Checklist: —', 'Equipment: — · ID —', 'Result: PASS [ok]', 'Notes: —'],
        signatures: ['Inspected by · Fern (typed)'],
      },
    ],
    [
      'a sign-off whose document did not load',
      record(
        'doc_ack',
        {
          template_key: 'swp-fall-protection',
          read_seconds: 312.4,
          signature: typed('Wes Worker'),
        },
        { template_id: 'a9000000-0000-4000-8000-000000000001', template_version: 2 },
      ),
      null,
      {
        title: 'Sign-off: swp-fall-protection',
        lines: ['Document: swp-fall-protection (version 2)', 'Reading time: 5 min 12 s'],
        signatures: ['Signed by · Wes Worker (typed)'],
      },
    ],
    [
      'a sign-off of a loaded document with no reading time',
      record(
        'doc_ack',
        { read_seconds: 'long', signature: typed('Wes Worker') },
        { template_id: 'x' },
      ),
      doc('Crew orientation', 2),
      {
        title: 'Sign-off: Crew orientation',
        lines: ['Document: Crew orientation (version 2)', 'Reading time: —'],
        signatures: ['Signed by · Wes Worker (typed)'],
      },
    ],
    [
      'a clock-in by the foreman',
      record('punch', { kind: 'in', subject_member_id: WES, punched_at: '', by_foreman: true }),
      null,
      {
        title: 'Clock in / out',
        lines: ['Clock: In', 'Person: Wes Worker', 'Time on the phone: —', 'By foreman: Yes'],
        signatures: [],
      },
    ],
  ])('%s', (_, r, d, expected) => {
    expect(shown(r, d)).toEqual(expected);
  });
});

describe('the PDF name', () => {
  it.each([
    [
      'Incident',
      'Harbourview Duplex',
      '2026-12-07T15:21:00Z',
      'Incident - Harbourview Duplex - 2026-12-07',
    ],
    [
      'Sign-off: Crew orientation',
      'No project (sign-off)',
      null,
      'Sign-off: Crew orientation - No project (sign-off)',
    ],
  ])('%s on %s made %s', (title, project, made, name) => {
    expect(recordPdfName(title, project, record('incident', {}, { created_at_device: made }))).toBe(
      name,
    );
  });
});

describe('the forms pages name each form by its type', () => {
  it.each([
    ['flha', { task: 'Sheathing' }, 'Sheathing'],
    ['flha', {}, 'Hazard assessment (FLHA)'],
    ['', { task: 'Old phone' }, 'Old phone'],
    ['toolbox', { task: 'ignored' }, 'Toolbox talk'],
    ['incident', { kind: 'near_miss' }, 'Near miss'],
    ['incident', {}, 'Incident'],
    ['inspection', { equipment_type: 'Scaffold' }, 'Inspection: Scaffold'],
    ['doc_ack', { template_key: 'orientation' }, 'Sign-off: orientation'],
  ])('%j %j is titled %j', (type, payload, title) => {
    expect(typedFormTitle(type, payload)).toBe(title);
  });
});

describe('signatures', () => {
  const drawn = (over: object) => ({
    name: 'Wes Worker',
    kind: 'drawn',
    width: 300,
    height: 100,
    strokes: ['M10 20 L30.5,40 c1-2 3 4 5 6 z', 'm 1 1 h 10 v -2'],
    ...over,
  });
  it.each([
    ['a drawn one of path commands and numbers', drawn({}), 'drawn'],
    ['a stroke with an "x"', drawn({ strokes: ['M10 20 L30 40 x'] }), 'typed'],
    [
      'a stroke that would close the path and add markup',
      drawn({ strokes: ['M1 1"/><script>'] }),
      'typed',
    ],
    ['no stroke', drawn({ strokes: [] }), 'typed'],
    ['an empty stroke', drawn({ strokes: [''] }), 'typed'],
    [
      'a stroke over 20,000 characters',
      drawn({ strokes: ['M1 1' + ' L1 1'.repeat(4000)] }),
      'typed',
    ],
    ['a stroke of exactly 20,000 characters', drawn({ strokes: ['M'.repeat(20_000)] }), 'drawn'],
    ['a stroke that is not text', drawn({ strokes: [12] }), 'typed'],
    ['a width of 0', drawn({ width: 0 }), 'typed'],
    ['a height over 10,000', drawn({ height: 10_001 }), 'typed'],
    ['a height of 10,000', drawn({ height: 10_000 }), 'drawn'],
    ['a width as text', drawn({ width: '300' }), 'typed'],
    ['a typed one', { name: 'Wes Worker', kind: 'typed' }, 'typed'],
    ['another kind', { name: 'Wes Worker', kind: 'stamp' }, 'missing'],
    ['no name', { kind: 'typed' }, 'missing'],
    ['a blank name', drawn({ name: '   ' }), 'missing'],
    ['nothing', null, 'missing'],
  ])('%s shows as %s', (_, value, kind) => {
    expect(readSignature(value)?.kind ?? 'missing').toBe(kind);
  });
});

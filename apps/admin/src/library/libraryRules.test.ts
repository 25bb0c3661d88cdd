import { describe, expect, it } from 'vitest';
import type { DocumentForm, Kind } from './libraryRules';
import {
  buildBody,
  checklistItems,
  cleanTrades,
  documentProblem,
  emptyForm,
  formFromBody,
  jsonBytes,
  newTemplateKey,
  slug,
} from './libraryRules';

describe('keys of new documents', () => {
  it.each([
    ['Working at heights', 'swp', [], 'swp.working-at-heights'],
    ['Échafaudage : côté ﬁnition', 'toolbox', [], 'toolbox.echafaudage-cote-finition'],
    ['!!! ??? ***', 'toolbox', [], 'toolbox.item'],
    ['Working at heights', 'swp', ['swp.working-at-heights'], 'swp.working-at-heights-2'],
    [
      'Working at heights',
      'swp',
      ['swp.working-at-heights', 'swp.working-at-heights-2'],
      'swp.working-at-heights-3',
    ],
    ['Scaffold', 'inspection', ['swp.scaffold'], 'inspection.scaffold'],
    ['Anything', 'orientation', ['orientation'], 'orientation'],
    // Cut at 40, then the hyphen the cut left at the end goes.
    [`${'a'.repeat(39)} b`, 'toolbox', [], `toolbox.${'a'.repeat(39)}`],
  ] as const)('%s (%s) with %j taken gets %s', (title, kind, taken, key) => {
    expect(newTemplateKey(kind, title, taken)).toBe(key);
  });

  it('slugs drop accents and squeeze every run of other characters to one hyphen', () => {
    expect(slug('  Ladder -- feet & rungs ', 70)).toBe('ladder-feet-rungs');
    expect(slug('Crème brûlée', 5)).toBe('creme');
    expect(slug('—', 70)).toBe('item');
  });
});

describe('checklist item ids', () => {
  it('numbers equal labels and keeps ids across versions', () => {
    const first = checklistItems(['Ladder feet', 'Ladder feet', 'Rungs'], []);
    expect(first.map((item) => item.id)).toEqual(['ladder-feet', 'ladder-feet-2', 'rungs']);

    const moved = checklistItems(['Rungs', 'Ladder feet', 'Rails straight', 'Ladder feet'], first);
    expect(moved).toEqual([
      { id: 'rungs', label: 'Rungs' },
      { id: 'ladder-feet', label: 'Ladder feet' },
      { id: 'rails-straight', label: 'Rails straight' },
      { id: 'ladder-feet-2', label: 'Ladder feet' },
    ]);

    const renamed = checklistItems(['Rungs uncracked', 'Ladder feet'], moved);
    expect(renamed.map((item) => item.id)).toEqual(['rungs-uncracked', 'ladder-feet']);
  });

  it('gives a new label whose slug is a kept id the next free one, not the kept id', () => {
    const previous = [{ id: 'tag', label: 'Tag current' }];
    expect(checklistItems(['Tag', 'Tag current'], previous)).toEqual([
      { id: 'tag-2', label: 'Tag' },
      { id: 'tag', label: 'Tag current' },
    ]);
  });
});

function form(kind: Kind, patch: Partial<DocumentForm>): DocumentForm {
  return { ...emptyForm(kind), title: 'Ladders', ...patch };
}

const section = (title: string, text = '', items = '') => ({ key: '', title, text, items });

describe('the body built from the form', () => {
  it('keeps what the page does not know, and writes a section part only when it is there', () => {
    const previous = {
      sections: [{ title: 'Old' }],
      language_note: 'kept',
      acknowledgement: 'Old',
    };
    const body = buildBody(
      'orientation',
      form('orientation', {
        sections: [
          { key: 'welcome', title: ' Welcome ', text: '  Read it.  ', items: '' },
          section('  ', ' ', ' \n '),
          section('Rules', '', ' Hard   hat \n\n boots '),
        ],
        acknowledgement: '   ',
      }),
      previous,
    );
    expect(body).toEqual({
      language_note: 'kept',
      sections: [
        { key: 'welcome', title: 'Welcome', text: 'Read it.' },
        { title: 'Rules', items: ['Hard hat', 'boots'] },
      ],
    });
  });

  it('sets who signs an SWP, with each trade once', () => {
    const body = buildBody(
      'swp',
      form('swp', {
        sections: [section('Nail guns', 'Single shot.')],
        everyWorker: false,
        trades: ' Framer, framer\nLabourer ,, ',
      }),
    );
    expect([body.required, body.trades]).toEqual([false, ['Framer', 'Labourer']]);
    expect(cleanTrades('Roofer')).toEqual(['Roofer']);
  });

  it('gives a checklist its equipment and items with ids', () => {
    const body = buildBody(
      'inspection',
      form('inspection', { equipmentType: ' Ladder ', items: 'Feet\n\n Rungs ' }),
      { items: [{ id: 'feet-old', label: 'Feet' }], equipment_type: 'Step ladder' },
    );
    expect(body).toEqual({
      equipment_type: 'Ladder',
      items: [
        { id: 'feet-old', label: 'Feet' },
        { id: 'rungs', label: 'Rungs' },
      ],
    });
  });

  it('fills the form from a version the way it was built', () => {
    const body = {
      sections: [{ title: 'A', items: ['x', 'y'] }],
      required: false,
      trades: ['Framer', 'Roofer'],
    };
    const filled = formFromBody('swp', 'Roof work', body);
    expect(filled).toMatchObject({
      title: 'Roof work',
      sections: [{ key: '', title: 'A', text: '', items: 'x\ny' }],
      everyWorker: false,
      trades: 'Framer, Roofer',
    });
    expect(buildBody('swp', filled, body)).toEqual(body);
    expect(formFromBody('toolbox', 'Empty', { sections: 'none' }).sections).toEqual([section('')]);
    expect(emptyForm('swp').everyWorker).toBe(true);
  });
});

describe('the document checks', () => {
  const astral = '𝔸'.repeat(200);
  it.each([
    ['toolbox', { title: '  ' }, 'Type a title.'],
    ['toolbox', { title: `${astral}`, sections: [section('A')] }, ''],
    ['toolbox', { title: `${astral}x` }, 'The title is too long (200 characters at most).'],
    ['inspection', { equipmentType: ' ', items: 'Feet' }, 'Type the equipment type (e.g. Ladder).'],
    [
      'inspection',
      { equipmentType: 'Ladder', items: ' \n ' },
      'A checklist needs 1 to 50 items, one per line.',
    ],
    [
      'inspection',
      {
        equipmentType: 'Ladder',
        items: Array.from({ length: 51 }, (_, n) => `Item ${n}`).join('\n'),
      },
      'A checklist needs 1 to 50 items, one per line.',
    ],
    [
      'inspection',
      { equipmentType: 'Ladder', items: 'x'.repeat(201) },
      'An item is too long (200 characters at most).',
    ],
    ['inspection', { equipmentType: 'Ladder', items: 'x'.repeat(200), sections: [] }, ''],
    [
      'toolbox',
      { sections: [section(' ', '\n')] },
      'Add at least one section with text or a list.',
    ],
    [
      'toolbox',
      { sections: [section('Set-up'), section('', '', 'a point')] },
      'Every section needs a title.',
    ],
    [
      'swp',
      { sections: [section('A')], everyWorker: false, trades: ' , ' },
      'Tick "Every worker" or list at least one trade.',
    ],
    [
      'swp',
      { sections: [section('A')], everyWorker: false, trades: 't'.repeat(61) },
      'A trade name is too long (60 characters at most).',
    ],
    ['swp', { sections: [section('A')], everyWorker: true, trades: '' }, ''],
  ] as const)('%s %j: %s', (kind, patch, problem) => {
    expect(documentProblem(kind, form(kind, patch as Partial<DocumentForm>))).toBe(problem);
  });

  it('measures the body as compact JSON in bytes, at most 200,000', () => {
    // The frame around the text: {"sections":[{"title":"A","text":""}]}
    const frame = jsonBytes({ sections: [{ title: 'A', text: '' }] });
    const text = (bytes: number) =>
      '€'.repeat(Math.floor((bytes - frame) / 3)) + 'a'.repeat((bytes - frame) % 3);
    const fits = form('toolbox', { sections: [section('A', text(200_000))] });
    expect(jsonBytes(buildBody('toolbox', fits))).toBe(200_000);
    expect(documentProblem('toolbox', fits)).toBe('');
    const over = form('toolbox', { sections: [section('A', text(200_001))] });
    expect(documentProblem('toolbox', over)).toBe('The document is too long (200 KB at most).');
  });
});

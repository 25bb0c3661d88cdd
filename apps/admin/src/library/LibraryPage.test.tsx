import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/preact';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { FakeAnswer } from '../core/testing/fakeFetch';
import { COMPANY, fieldBackend } from '../safety/testing/fieldBackend';
import LibraryPage from './LibraryPage';
import type { LibraryVersion } from './libraryRules';

afterEach(cleanup);

const row = (
  key: string,
  kind: string,
  version: number,
  title: string,
  body: object,
  current = true,
): LibraryVersion => ({
  id: `${key}-${version}`,
  template_key: key,
  record_type: kind,
  version,
  title,
  body: body as LibraryVersion['body'],
  is_current: current,
  created_at: '2026-11-04T23:20:00Z',
});

const LIBRARY = [
  row('orientation', 'orientation', 1, 'Crew orientation', { sections: [{ title: 'Hi' }] }, false),
  row('orientation', 'orientation', 2, 'Crew orientation', { sections: [{ title: 'Welcome' }] }),
  row('swp.roof', 'swp', 1, 'Roof work', {
    sections: [{ title: 'A' }],
    required: false,
    trades: ['Roofer'],
  }),
  row('swp.fall', 'swp', 1, 'Fall protection', { sections: [{ title: 'A' }], required: true }),
];

async function openLibrary(
  library: LibraryVersion[],
  call: (name: string, body: unknown) => FakeAnswer = () => ({ body: { version: 1 } }),
) {
  const backend = await fieldBackend(
    (table) => ({ body: table === 'library_templates' ? library : [] }),
    call,
  );
  const notify = vi.fn();
  render(
    <LibraryPage
      client={backend.client}
      companyId={COMPANY}
      tenantName="Alder Ridge Builders"
      notify={notify}
    />,
  );
  await screen.findByRole('heading', { name: 'Library' });
  await waitFor(() => expect(screen.getByRole('table').getAttribute('aria-busy')).toBeNull());
  return { backend, notify };
}

function chooseFile(text: string, name = 'old-app.json') {
  const input = screen.getByLabelText('Library export file') as HTMLInputElement;
  const file = new File([text], name, { type: 'application/json' });
  Object.defineProperty(input, 'files', { value: [file], configurable: true });
  fireEvent.change(input);
}

const talk = (key: string, title: string, text = 'Keep three points of contact.') => ({
  template_key: key,
  record_type: 'toolbox',
  title,
  body: { sections: [{ title: 'Ladders', text }] },
});

describe('the library list', () => {
  it('shows the current version of each document of the kind, by title, with the older ones counted', async () => {
    await openLibrary(LIBRARY);
    const table = await screen.findByRole('table', { name: 'Orientation' });
    expect(within(table).getByText('Crew orientation')).toBeTruthy();
    expect(within(table).getByText('1 older kept')).toBeTruthy();
    expect(screen.queryByRole('button', { name: 'New orientation' })).toBeNull();

    fireEvent.click(screen.getByRole('tab', { name: 'Safe work procedures (SWP)' }));
    const swps = screen.getByRole('table', { name: 'Safe work procedures (SWP)' });
    expect(
      within(swps)
        .getAllByRole('row')
        .slice(1)
        .map((tr) => tr.querySelector('td')!.textContent),
    ).toEqual(['Fall protectionEvery worker', 'Roof workTrades: Roofer']);
    expect(
      screen.getByRole('tab', { name: 'Safe work procedures (SWP)' }).getAttribute('aria-selected'),
    ).toBe('true');
    expect(screen.getByRole('button', { name: 'New SWP' })).toBeTruthy();
  });

  it('offers a first orientation to a company without one', async () => {
    await openLibrary([]);
    screen.getByText(
      'No orientation yet. Press New orientation and write your company orientation.',
    );
    fireEvent.click(screen.getByRole('button', { name: 'New orientation' }));
    expect(screen.getByRole('heading', { name: 'New: Orientation' })).toBeTruthy();
  });
});

describe('publishing from the editor', () => {
  it('gives a new document a free key and reports the version the backend made', async () => {
    const { backend, notify } = await openLibrary(LIBRARY, () => ({ body: { version: 1 } }));
    fireEvent.click(screen.getByRole('tab', { name: 'Safe work procedures (SWP)' }));
    fireEvent.click(screen.getByRole('button', { name: 'New SWP' }));
    const publish = screen.getByRole('button', {
      name: 'Publish new version',
    }) as HTMLButtonElement;
    expect(screen.getByText('Type a title.')).toBeTruthy();
    expect(publish.disabled).toBe(true);

    fireEvent.input(screen.getByLabelText('Title'), { target: { value: ' Roof work ' } });
    const first = screen.getByRole('group', { name: 'Section 1' });
    fireEvent.input(within(first).getByLabelText('Section 1 title'), {
      target: { value: 'Anchors' },
    });
    fireEvent.click(publish);
    await waitFor(() =>
      expect(notify).toHaveBeenCalledWith(
        'Published "Roof work" version 1. Phones get it at their next sync.',
      ),
    );
    expect(backend.calls()).toEqual([
      [
        'library_publish',
        {
          p_tenant_id: COMPANY,
          p_template_key: 'swp.roof-work',
          p_record_type: 'swp',
          p_title: 'Roof work',
          p_body: { sections: [{ title: 'Anchors' }], required: true, trades: [] },
        },
      ],
    ]);
    await screen.findByRole('heading', { name: 'Library' });
  });
});

describe('importing a file', () => {
  it('refuses a whole file with the sentence of its problem', async () => {
    await openLibrary(LIBRARY);
    chooseFile('{"templates": 3}');
    await screen.findByText('No documents in this file ("templates" is empty).');
    expect(screen.getByRole('heading', { name: 'Library' })).toBeTruthy();
  });

  it('blocks publishing while a text looks like a phone number, wherever it is', async () => {
    await openLibrary(LIBRARY);
    const nested = {
      ...talk('toolbox.b', 'Heat'),
      body: { sections: [{ title: 'Water', more: { who: ['Ask at 604 555 0100'] } }] },
    };
    chooseFile(JSON.stringify({ templates: [talk('toolbox.a', 'Ladders'), nested] }));
    await screen.findByRole('heading', { name: 'Import documents' });
    expect(screen.getByText('Looks like a phone number: "Ask at 604 555 0100"')).toBeTruthy();
    expect((screen.getByRole('checkbox') as HTMLInputElement).disabled).toBe(true);
    expect(
      (screen.getByRole('button', { name: 'Publish 2 documents' }) as HTMLButtonElement).disabled,
    ).toBe(true);
  });

  it('publishes the good entries in file order and stops at a refusal, keeping what went out', async () => {
    const { backend, notify } = await openLibrary(LIBRARY, (_name, body) =>
      (body as { p_template_key: string }).p_template_key === 'toolbox.c'
        ? {
            status: 400,
            body: { code: '22023', message: 'the document is too long (200 KB at most).' },
          }
        : { body: { version: 4 } },
    );
    chooseFile(
      JSON.stringify({
        templates: [
          talk('toolbox.a', 'Ladders'),
          { ...talk('toolbox.a', 'Again') },
          talk('toolbox.b', 'Heat'),
          talk('toolbox.c', 'Silica'),
          talk('toolbox.d', 'Noise'),
        ],
      }),
    );
    await screen.findByText('Not imported: The same key is in the file twice.');
    const publish = screen.getByRole('button', {
      name: 'Publish 4 documents',
    }) as HTMLButtonElement;
    expect(publish.disabled).toBe(true);
    fireEvent.click(screen.getByRole('checkbox'));
    fireEvent.click(publish);

    await screen.findByText('Not possible: the document is too long (200 KB at most).');
    expect(
      backend.calls().map(([, body]) => (body as { p_template_key: string }).p_template_key),
    ).toEqual(['toolbox.a', 'toolbox.b', 'toolbox.c']);
    expect(screen.getAllByText('Published as version 4.')).toHaveLength(2);
    expect(screen.getByRole('heading', { name: 'Import documents' })).toBeTruthy();
    expect(notify).not.toHaveBeenCalled();

    // Back on the list, it shows what did go out.
    const reads = () =>
      backend.requests.filter((r) => r.path.startsWith('/rest/v1/library_templates?')).length;
    const before = reads();
    fireEvent.click(screen.getByRole('button', { name: 'Cancel' }));
    await screen.findByRole('heading', { name: 'Library' });
    await waitFor(() => expect(reads()).toBe(before + 1));
  });
});

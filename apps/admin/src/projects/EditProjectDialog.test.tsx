import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/preact';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { SentRequest } from '../core/testing/fakeFetch';
import { EditProjectDialog, SAVED, SAVED_WITH_SITE } from './EditProjectDialog';
import { signedInClient, writes } from './testing/signedInClient';
import type { ProjectRow, SiteRow } from './types';

afterEach(cleanup);

const COMPANY = 'a1000000-0000-4000-8000-000000000000';

const project: ProjectRow = {
  id: 'a3000000-0000-4000-8000-000000000002',
  tenant_id: COMPANY,
  name: 'Maple Lane Renovation',
  status: 'active',
  created_at: '2026-12-01T00:00:00Z',
  customer_id: null,
  start_date: null,
  end_date: null,
  notes: null,
  color: null,
  permit_number: null,
  on_hold: true,
};

const site: SiteRow = {
  id: 'a4000000-0000-4000-8000-000000000002',
  tenant_id: COMPANY,
  project_id: project.id,
  name: 'Maple Lane Renovation',
  address_parts: null,
  site_address: '300 Placeholder Lane, Langley',
  contact_name: null,
  contact_phone: null,
  site_contact: 'Site office, ask for Dana',
  known_hazards: [],
};

async function open(
  options: { site?: SiteRow | null; fail?: (request: SentRequest) => boolean } = {},
) {
  const { client, requests } = await signedInClient((request) => {
    if (options.fail?.(request))
      return { status: 400, body: { code: '23514', message: 'bad row' } };
    return { body: { project: true, site: true } };
  });
  const notify = vi.fn();
  const onClose = vi.fn();
  const onSaved = vi.fn();
  render(
    <div>
      <button type="button">Outside</button>
      <EditProjectDialog
        client={client}
        companyId={COMPANY}
        project={project}
        site={options.site === undefined ? site : options.site}
        customers={[
          { id: 'a5000000-0000-4000-8000-000000000001', name: 'Fakeview Developments Ltd' },
        ]}
        defaultProvince="BC"
        notify={notify}
        onClose={onClose}
        onSaved={onSaved}
      />
    </div>,
  );
  return { requests, notify, onClose, onSaved };
}

const save = () => screen.getByRole('button', { name: 'Save' }) as HTMLButtonElement;

describe('the edit project dialog as a modal', () => {
  it('is a named modal that starts in the project name and keeps Tab inside', async () => {
    await open();
    const dialog = screen.getByRole('dialog', { name: 'Edit project' });
    expect(dialog.getAttribute('aria-modal')).toBe('true');
    const name = screen.getByLabelText('Project name');
    expect(document.activeElement).toBe(name);

    // Save is disabled until something changes, so Cancel is the last stop.
    const cancel = screen.getByRole('button', { name: 'Cancel' });
    cancel.focus();
    await userEvent.tab();
    expect(document.activeElement).toBe(name);
    await userEvent.tab({ shift: true });
    expect(document.activeElement).toBe(cancel);
    await userEvent.tab({ shift: true });
    expect(dialog.contains(document.activeElement)).toBe(true);
    expect(document.activeElement).not.toBe(cancel);
  });

  it('closes on Escape and on a press on the overlay, not inside the box', async () => {
    const { onClose } = await open();
    fireEvent.mouseDown(screen.getByRole('dialog'));
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.mouseDown(document.querySelector('.overlay')!);
    expect(onClose).toHaveBeenCalledTimes(1);
    await userEvent.keyboard('{Escape}');
    expect(onClose).toHaveBeenCalledTimes(2);
  });
});

describe('saving the edit project dialog', () => {
  it('holds the unsaved-changes guard only while the form differs from what is stored', async () => {
    await open();
    const marked = () => document.documentElement.dataset.unsaved === 'true';
    expect(marked()).toBe(false);
    const notes = screen.getByLabelText('Notes');
    await userEvent.type(notes, 'x');
    expect(marked()).toBe(true);
    expect(save().disabled).toBe(false);
    await userEvent.clear(notes);
    expect(marked()).toBe(false);
    expect(save().disabled).toBe(true);
    await userEvent.type(notes, 'y');
    cleanup();
    expect(marked()).toBe(false);
  });

  it('writes only the project for a project change, and Undo writes the stored values back', async () => {
    const { requests, notify, onClose, onSaved } = await open();
    await userEvent.click(screen.getByLabelText(/On hold/));
    await userEvent.selectOptions(screen.getByLabelText('Colour'), 'Amber');
    await userEvent.click(save());
    await waitFor(() => expect(onClose).toHaveBeenCalled());
    expect(writes(requests)).toEqual([
      [
        'POST',
        'rpc/project_save',
        {
          p_tenant_id: COMPANY,
          p_project_id: project.id,
          p_project: {
            name: 'Maple Lane Renovation',
            customer_id: null,
            start_date: null,
            end_date: null,
            on_hold: false,
            color: 'amber',
            permit_number: null,
            notes: null,
          },
          p_site_id: site.id,
          p_site: null,
        },
      ],
    ]);
    expect(notify.mock.calls[0]![0]).toBe(SAVED);

    requests.length = 0;
    await notify.mock.calls[0]![1]();
    expect(writes(requests)).toEqual([
      [
        'POST',
        'rpc/project_save',
        expect.objectContaining({
          p_project: expect.objectContaining({ on_hold: true, color: null }),
          p_site: null,
        }),
      ],
    ]);
    expect(onSaved).toHaveBeenCalledTimes(2);
  });

  it('writes only the site for a site change, and Undo restores the older free-text site', async () => {
    const { requests, notify } = await open();
    await userEvent.click(screen.getByRole('button', { name: 'Enter separate fields' }));
    await userEvent.type(screen.getByLabelText('Street / mailing address'), '300 Placeholder Lane');
    await userEvent.type(screen.getByLabelText('City / municipality'), 'Langley');
    await userEvent.click(screen.getByRole('button', { name: 'Enter separate contact fields' }));
    await userEvent.type(screen.getByLabelText('Contact name'), 'Dana Sample');
    await userEvent.type(screen.getByLabelText('Contact phone (optional)'), '604 555 0199');
    await userEvent.type(screen.getByLabelText(/Known hazards/), 'Ladder\nladder \n LADDER');
    expect(screen.getByLabelText('Known hazards (one per line, 1 of 30)')).toBeTruthy();
    await userEvent.click(save());
    await waitFor(() => expect(notify).toHaveBeenCalled());
    expect(writes(requests)).toEqual([
      [
        'POST',
        'rpc/project_save',
        {
          p_tenant_id: COMPANY,
          p_project_id: project.id,
          p_project: null,
          p_site_id: site.id,
          p_site: {
            name: 'Maple Lane Renovation',
            address_parts: {
              line1: '300 Placeholder Lane',
              line2: '',
              city: 'Langley',
              province: 'BC',
              postal_code: '',
            },
            contact_name: 'Dana Sample',
            contact_phone: '+16045550199',
            site_address: '300 Placeholder Lane\nLangley BC',
            site_contact: 'Site office, ask for Dana',
            known_hazards: ['Ladder'],
          },
        },
      ],
    ]);
    expect(notify.mock.calls[0]![0]).toBe(SAVED_WITH_SITE);

    requests.length = 0;
    await notify.mock.calls[0]![1]();
    expect(writes(requests)).toEqual([
      [
        'POST',
        'rpc/project_save',
        {
          p_tenant_id: COMPANY,
          p_project_id: project.id,
          p_project: null,
          p_site_id: site.id,
          p_site: {
            name: 'Maple Lane Renovation',
            address_parts: null,
            site_address: '300 Placeholder Lane, Langley',
            contact_name: null,
            contact_phone: null,
            site_contact: 'Site office, ask for Dana',
            known_hazards: [],
          },
        },
      ],
    ]);
  });

  it('makes the missing site on the first site change, with one id however often Save is pressed, and Undo leaves it', async () => {
    let failures = 1;
    const { requests, notify } = await open({
      site: null,
      fail: (request) => request.method === 'POST' && failures-- > 0,
    });
    expect((screen.getByLabelText('Site name') as HTMLInputElement).value).toBe(project.name);
    await userEvent.type(screen.getByLabelText(/Known hazards/), 'Trench');
    await userEvent.click(save());
    await screen.findByRole('alert');
    await userEvent.click(save());
    await waitFor(() => expect(notify).toHaveBeenCalled());
    const sent = writes(requests) as Array<[string, string, Record<string, unknown>]>;
    expect(sent.map(([method, path]) => [method, path])).toEqual([
      ['POST', 'rpc/project_save'],
      ['POST', 'rpc/project_save'],
    ]);
    const [first, second] = sent.map(([, , body]) => body);
    expect(first).toMatchObject({
      p_tenant_id: COMPANY,
      p_project_id: project.id,
      p_project: null,
      p_site: expect.objectContaining({ known_hazards: ['Trench'] }),
    });
    expect(first!.p_site_id).toMatch(
      /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/,
    );
    expect(second!.p_site_id).toBe(first!.p_site_id);

    requests.length = 0;
    await notify.mock.calls[0]![1]();
    expect(writes(requests)).toEqual([]);
  });

  it('shows the first check, writes nothing, and keeps what was typed', async () => {
    const { requests, onClose } = await open();
    await userEvent.type(screen.getByLabelText('Start date'), '2026-05-02');
    await userEvent.type(screen.getByLabelText('End date'), '2026-05-01');
    await userEvent.click(save());
    expect((await screen.findByRole('alert')).textContent).toBe(
      'The end date cannot be before the start date.',
    );
    expect(writes(requests)).toEqual([]);
    expect(onClose).not.toHaveBeenCalled();
    expect((screen.getByLabelText('End date') as HTMLInputElement).value).toBe('2026-05-01');
  });

  it('stays open with the backend refusal', async () => {
    const { onClose, notify } = await open({ fail: (request) => request.method === 'POST' });
    await userEvent.type(screen.getByLabelText('Permit number'), 'BP-7');
    await userEvent.click(save());
    expect((await screen.findByRole('alert')).textContent).toBe(
      'Blocked by a safety rule: bad row',
    );
    expect(onClose).not.toHaveBeenCalled();
    expect(notify).not.toHaveBeenCalled();
  });
});

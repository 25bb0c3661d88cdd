import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/preact';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { signedInClient, writes } from '../projects/testing/signedInClient';
import {
  DocumentWordingPanel,
  LATEST_APPLIED,
  REPLACE_QUESTION,
  WORDING_SAVED,
} from './DocumentWordingPanel';

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

const COMPANY = 'a1000000-0000-4000-8000-000000000000';
const INVOICE = 'e8000000-0000-4000-8000-000000000001';
const stored = {
  intro: '',
  included: [],
  excluded: [],
  terms: ['Net 30'],
  closing: 'Thanks',
  milestones: [],
};

async function open(templateId: string | null) {
  const { client, requests } = await signedInClient(() => ({ body: null }));
  const notify = vi.fn();
  const reload = vi.fn();
  const onChangedChange = vi.fn();
  render(
    <DocumentWordingPanel
      client={client}
      companyId={COMPANY}
      family="invoice"
      documentId={INVOICE}
      content={stored}
      templateId={templateId}
      version="1"
      notify={notify}
      reload={reload}
      onChangedChange={onChangedChange}
    />,
  );
  return { requests, notify, reload, onChangedChange };
}

const rpcBodies = (requests: Parameters<typeof writes>[0]) =>
  writes(requests).map(([, , body]) => body);

describe('document wording panel', () => {
  it('saves the edited wording of an invoice, and Undo saves the wording before', async () => {
    const { requests, notify, reload, onChangedChange } = await open(null);
    expect(screen.queryByLabelText(/Introduction/)).toBeNull();
    const save = screen.getByRole('button', { name: 'Save wording' }) as HTMLButtonElement;
    expect(save.disabled).toBe(true);
    fireEvent.input(screen.getByLabelText('Terms (one item per line)'), {
      target: { value: 'Net 30\nNet 15' },
    });
    expect(onChangedChange).toHaveBeenLastCalledWith(true);
    fireEvent.click(save);
    await waitFor(() => expect(notify).toHaveBeenCalled());
    expect(rpcBodies(requests)).toEqual([
      {
        p_tenant_id: COMPANY,
        p_family: 'invoice',
        p_document_id: INVOICE,
        p_content: { ...stored, terms: ['Net 30', 'Net 15'] },
      },
    ]);
    const [message, undo] = notify.mock.calls[0]!;
    expect(message).toBe(WORDING_SAVED);
    await undo();
    expect(rpcBodies(requests).at(-1)).toMatchObject({ p_content: stored });
    expect(reload).toHaveBeenCalledTimes(2);
  });

  it('asks before the latest template replaces unsaved wording, and its Undo returns to the style before', async () => {
    const confirm = vi.fn(() => false);
    vi.stubGlobal('confirm', confirm);
    const { requests, notify } = await open(null);
    fireEvent.input(screen.getByLabelText('Closing (optional)'), { target: { value: 'Bye' } });
    fireEvent.click(screen.getByRole('button', { name: 'Use latest template' }));
    expect(confirm).toHaveBeenCalledWith(REPLACE_QUESTION);
    expect(writes(requests)).toEqual([]);

    confirm.mockReturnValue(true);
    fireEvent.click(screen.getByRole('button', { name: 'Use latest template' }));
    await waitFor(() => expect(notify).toHaveBeenCalled());
    expect(rpcBodies(requests)[0]).toMatchObject({ p_use_latest: true });
    const [message, undo] = notify.mock.calls[0]!;
    expect(message).toBe(LATEST_APPLIED);
    await undo();
    expect(rpcBodies(requests).at(-1)).toMatchObject({
      p_content: stored,
      p_version_id: null,
      p_reset_style: true,
    });
  });
});

describe('the wording of an estimate or a change order', () => {
  it.each([
    [false, true],
    [true, false],
  ])(
    'as a change order %s offers an introduction and a schedule: %s',
    async (changeOrder, offered) => {
      const { client } = await signedInClient(() => ({ body: null }));
      render(
        <DocumentWordingPanel
          client={client}
          companyId={COMPANY}
          family="estimate"
          changeOrder={changeOrder}
          documentId={INVOICE}
          content={stored}
          templateId={null}
          version="1"
          notify={vi.fn()}
          reload={vi.fn()}
        />,
      );
      expect(screen.queryByLabelText('Introduction (optional)') !== null).toBe(offered);
      expect(screen.queryByText('Proposed payment schedule (optional)') !== null).toBe(offered);
      expect(screen.getByLabelText('Included work (one item per line)')).toBeTruthy();
    },
  );
});

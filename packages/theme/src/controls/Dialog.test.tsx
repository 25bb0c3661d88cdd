import { cleanup, fireEvent, render, screen, within } from '@testing-library/preact';
import userEvent from '@testing-library/user-event';
import { useState } from 'preact/hooks';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { Dialog } from './Dialog';

afterEach(cleanup);

function Opener({ onClose = () => {} }: { onClose?: () => void }) {
  const [open, setOpen] = useState(false);
  return (
    <>
      <button type="button" onClick={() => setOpen(true)}>
        Edit
      </button>
      {open && (
        <Dialog
          title="Edit project"
          onClose={() => {
            onClose();
            setOpen(false);
          }}
        >
          <input aria-label="Name" />
          <button type="button" disabled>
            Off
          </button>
          <button type="button">Save</button>
        </Dialog>
      )}
    </>
  );
}

async function openDialog(onClose = vi.fn()) {
  render(<Opener onClose={onClose} />);
  await userEvent.click(screen.getByRole('button', { name: 'Edit' }));
  return onClose;
}

describe('Dialog', () => {
  it('shows the error of its action inside itself, where it can be seen', () => {
    render(
      <>
        <p role="alert">Under the overlay</p>
        <Dialog
          title="Void invoice INV-1001?"
          onClose={() => {}}
          error="Type the reason (3 to 500 characters)."
        >
          <button type="button">Void invoice</button>
        </Dialog>
      </>,
    );
    const dialog = screen.getByRole('dialog', { name: 'Void invoice INV-1001?' });
    expect(within(dialog).getByRole('alert').textContent).toBe(
      'Type the reason (3 to 500 characters).',
    );
  });

  it('is a modal named by its title that takes focus', async () => {
    await openDialog();
    const dialog = screen.getByRole('dialog', { name: 'Edit project' });
    expect(dialog.getAttribute('aria-modal')).toBe('true');
    expect(document.activeElement).toBe(screen.getByRole('textbox', { name: 'Name' }));
  });

  it('cycles Tab and Shift+Tab through its enabled controls', async () => {
    await openDialog();
    const name = screen.getByRole('textbox', { name: 'Name' });
    const save = screen.getByRole('button', { name: 'Save' });
    await userEvent.tab();
    expect(document.activeElement).toBe(save);
    await userEvent.tab();
    expect(document.activeElement).toBe(name);
    await userEvent.tab({ shift: true });
    expect(document.activeElement).toBe(save);
  });

  it('closes on Escape and gives focus back to what opened it', async () => {
    const onClose = await openDialog();
    await userEvent.keyboard('{Escape}');
    expect(onClose).toHaveBeenCalledTimes(1);
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(document.activeElement).toBe(screen.getByRole('button', { name: 'Edit' }));
  });

  it('closes on a press on the overlay, not on one inside the box', async () => {
    const onClose = await openDialog();
    fireEvent.mouseDown(screen.getByRole('dialog'));
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.mouseDown(document.querySelector('.gx-overlay')!);
    expect(onClose).toHaveBeenCalledTimes(1);
  });
});

import { cleanup, render, screen, waitFor } from '@testing-library/preact';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it } from 'vitest';
import { ApiError } from './apiError';
import { useAction } from './useAction';

function Form({ action }: { action: () => Promise<unknown> }) {
  const { error, busy, run } = useAction();
  return (
    <div>
      <input aria-label="Name" />
      <input aria-label="Amount" aria-invalid="true" />
      <button type="button" disabled={busy} onClick={() => void run(action)}>
        {busy ? 'Saving…' : 'Save'}
      </button>
      {error && <p role="alert">{error}</p>}
    </div>
  );
}

afterEach(cleanup);

describe('the action runner', () => {
  it('is busy while the action runs, then shows its failure and focuses the problem', async () => {
    let fail: (reason: unknown) => void = () => {};
    render(<Form action={() => new Promise((_, reject) => (fail = reject))} />);
    await userEvent.click(screen.getByRole('button', { name: 'Save' }));
    expect((screen.getByRole('button', { name: 'Saving…' }) as HTMLButtonElement).disabled).toBe(
      true,
    );
    fail(new ApiError('hours over 24', '23514', 400));
    expect((await screen.findByRole('alert')).textContent).toBe(
      'Blocked by a safety rule: hours over 24',
    );
    expect((screen.getByRole('button', { name: 'Save' }) as HTMLButtonElement).disabled).toBe(
      false,
    );
    await waitFor(() => expect(document.activeElement).toBe(screen.getByLabelText('Amount')));
  });

  it('clears the last failure when the next action starts and succeeds', async () => {
    let attempts = 0;
    render(
      <Form
        action={async () => {
          attempts += 1;
          if (attempts === 1) throw new Error('Type a name.');
        }}
      />,
    );
    await userEvent.click(screen.getByRole('button', { name: 'Save' }));
    expect((await screen.findByRole('alert')).textContent).toBe('Type a name.');
    await userEvent.click(screen.getByRole('button', { name: 'Save' }));
    await waitFor(() => expect(screen.queryByRole('alert')).toBeNull());
  });
});

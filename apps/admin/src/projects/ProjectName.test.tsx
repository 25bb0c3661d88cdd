import { cleanup, fireEvent, render, screen } from '@testing-library/preact';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { ProjectName } from './ProjectName';

afterEach(cleanup);

function setup(name = 'Harbourview Duplex') {
  const onRename = vi.fn();
  const setError = vi.fn();
  render(<ProjectName name={name} onRename={onRename} setError={setError} />);
  return { onRename, setError };
}

async function startEditing(): Promise<HTMLInputElement> {
  await userEvent.click(screen.getByRole('button', { name: 'Harbourview Duplex' }));
  const box = screen.getByRole('textbox', { name: 'Project name' }) as HTMLInputElement;
  expect(document.activeElement).toBe(box);
  return box;
}

describe('renaming a project in place', () => {
  it('saves the trimmed name on Enter and closes the box', async () => {
    const { onRename } = setup();
    const box = await startEditing();
    await userEvent.clear(box);
    await userEvent.type(box, '  Harbourview Duplex II {Enter}');
    expect(onRename).toHaveBeenCalledTimes(1);
    expect(onRename).toHaveBeenCalledWith('Harbourview Duplex II');
    expect(screen.queryByRole('textbox')).toBeNull();
  });

  it('saves nothing on Escape, nor on the blur that follows', async () => {
    const { onRename, setError } = setup();
    const box = await startEditing();
    await userEvent.type(box, ' changed');
    await userEvent.keyboard('{Escape}');
    fireEvent.blur(box);
    expect(onRename).not.toHaveBeenCalled();
    expect(setError).not.toHaveBeenCalled();
    expect(screen.getByRole('button', { name: 'Harbourview Duplex' })).toBeTruthy();
  });

  it('keeps the box open with the message for an invalid name', async () => {
    const { onRename, setError } = setup();
    const box = await startEditing();
    await userEvent.clear(box);
    await userEvent.type(box, '   ');
    fireEvent.blur(box);
    expect(setError).toHaveBeenCalledWith('Type a project name.');
    expect(onRename).not.toHaveBeenCalled();
    expect(screen.getByRole('textbox', { name: 'Project name' })).toBeTruthy();
  });

  it('writes nothing for the same name with spaces around it', async () => {
    const { onRename } = setup();
    const box = await startEditing();
    await userEvent.clear(box);
    await userEvent.type(box, '  Harbourview Duplex  ');
    fireEvent.blur(box);
    expect(onRename).not.toHaveBeenCalled();
    expect(screen.queryByRole('textbox')).toBeNull();
  });
});

import { cleanup, render, screen } from '@testing-library/preact';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { Button } from './Button';
import { Card, Panel } from './Panel';
import { Pill } from './Pill';
import { Skeleton } from './Skeleton';
import { StatusBox } from './StatusBox';
import { EmptyRow, LoadingRows, RowActions, Table } from './Table';
import { Toast } from './Toast';

afterEach(cleanup);

describe('Table', () => {
  it('is named, marks a running load, and keeps row actions in the last cell', async () => {
    const open = vi.fn();
    render(
      <Table label="Projects" busy>
        <tbody>
          <tr>
            <td>Maple Lane</td>
            <RowActions>
              <Button onClick={open}>Open</Button>
            </RowActions>
          </tr>
        </tbody>
      </Table>,
    );
    const table = screen.getByRole('table', { name: 'Projects' });
    expect(table.getAttribute('aria-busy')).toBe('true');
    const row = screen.getByRole('row');
    expect(row.lastElementChild!.tagName).toBe('TD');
    await userEvent.tab();
    await userEvent.keyboard('{Enter}');
    expect(open).toHaveBeenCalledTimes(1);
  });

  it('spans an empty list note across every column and reads loading rows once', () => {
    render(
      <Table label="Projects">
        <tbody>
          <EmptyRow columns={4}>No projects here yet.</EmptyRow>
          <LoadingRows columns={4} rows={3} />
        </tbody>
      </Table>,
    );
    expect(screen.getByText('No projects here yet.').getAttribute('colspan')).toBe('4');
    expect(screen.getAllByText('Loading…')).toHaveLength(1);
    expect(screen.getAllByRole('row')).toHaveLength(4);
  });
});

describe('messages and boxes', () => {
  it.each([
    ['error', 'alert'],
    ['warning', 'status'],
    ['ok', 'status'],
    ['info', 'status'],
  ] as const)('a %s box is announced as %s', (tone, role) => {
    render(<StatusBox tone={tone}>Something happened.</StatusBox>);
    expect(screen.getByRole(role).textContent).toBe('Something happened.');
  });

  it('names a panel by its title; pills and cards show their words', () => {
    render(
      <Panel title="Crew" actions={<Button>Add</Button>}>
        <Card>
          Dana <Pill tone="ok">received</Pill>
        </Card>
      </Panel>,
    );
    expect(screen.getByRole('region', { name: 'Crew' }).textContent).toContain('Dana received');
    expect(screen.getByText('received').className).toBe('gx-pill gx-tone-ok');
  });

  it('reads a skeleton as loading and hides its bars', () => {
    render(<Skeleton lines={3} />);
    expect(screen.getByRole('status').textContent).toBe('Loading…');
    expect(document.querySelectorAll('.gx-skeleton-line[aria-hidden="true"]')).toHaveLength(3);
  });
});

describe('Toast', () => {
  it('runs Undo once however often it is pressed while it runs', async () => {
    let finish = () => {};
    const undo = vi.fn(() => new Promise<void>((resolve) => (finish = resolve)));
    const close = vi.fn();
    render(<Toast message="“Maple Lane” closed." onUndo={undo} onClose={close} />);
    expect(screen.getByRole('status').textContent).toContain('“Maple Lane” closed.');
    const button = screen.getByRole('button', { name: 'Undo' });
    await userEvent.click(button);
    await userEvent.click(button);
    expect(undo).toHaveBeenCalledTimes(1);
    finish();
    await vi.waitFor(() => expect((button as HTMLButtonElement).disabled).toBe(false));
    // Focus stays on Undo after the press; the next stop is the close button.
    await userEvent.tab();
    await userEvent.keyboard('{Enter}');
    expect(close).toHaveBeenCalledTimes(1);
    expect(document.activeElement).toBe(screen.getByRole('button', { name: 'Close message' }));
  });

  it('shows no Undo when there is nothing to undo, and an action when given', async () => {
    const run = vi.fn();
    render(<Toast message="Saved." action={{ label: 'Open', run }} onClose={() => {}} />);
    expect(screen.queryByRole('button', { name: 'Undo' })).toBeNull();
    await userEvent.click(screen.getByRole('button', { name: 'Open' }));
    expect(run).toHaveBeenCalledTimes(1);
  });
});

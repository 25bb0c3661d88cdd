import { cleanup, render, screen } from '@testing-library/preact';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { Pager } from './Pager';

afterEach(cleanup);

const button = (name: string) => screen.getByRole('button', { name }) as HTMLButtonElement;

describe('pager', () => {
  it('shows only the text on a single first page, and nothing when it is empty', () => {
    const { container, rerender } = render(
      <Pager page={0} shown={12} hasNext={false} onPage={() => {}} />,
    );
    expect(container.textContent).toBe('1–12 of 12');
    expect(screen.queryByRole('button')).toBeNull();
    rerender(<Pager page={0} shown={0} hasNext={false} onPage={() => {}} />);
    expect(container.textContent).toBe('');
  });

  it('moves between pages', async () => {
    const onPage = vi.fn();
    render(<Pager page={0} shown={50} hasNext onPage={onPage} />);
    expect(screen.getByText('1–50 of 50+')).toBeTruthy();
    expect(button('← Previous 50').disabled).toBe(true);
    await userEvent.click(button('Next 50 →'));
    expect(onPage).toHaveBeenCalledWith(1);
  });

  it('names an empty later page by its number', () => {
    render(<Pager page={2} shown={0} hasNext={false} onPage={() => {}} />);
    expect(screen.getByText('Page 3')).toBeTruthy();
    expect(button('Next 50 →').disabled).toBe(true);
    expect(button('← Previous 50').disabled).toBe(false);
  });
});

import { cleanup, render, screen } from '@testing-library/preact';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { Button } from './Button';

afterEach(cleanup);

describe('Button', () => {
  it('is named by its words and pressed with Enter and Space', async () => {
    const press = vi.fn();
    render(<Button onClick={press}>Create project</Button>);
    const button = screen.getByRole('button', { name: 'Create project' });
    expect(button.getAttribute('type')).toBe('button');
    await userEvent.tab();
    expect(document.activeElement).toBe(button);
    await userEvent.keyboard('{Enter}');
    await userEvent.keyboard(' ');
    expect(press).toHaveBeenCalledTimes(2);
  });

  it.each([
    ['busy', { busy: true }],
    ['disabled', { disabled: true }],
  ])('cannot be pressed while %s', async (_, state) => {
    const press = vi.fn();
    render(
      <Button variant="primary" onClick={press} {...state}>
        Save
      </Button>,
    );
    const button = screen.getByRole('button', { name: 'Save' });
    await userEvent.click(button);
    expect(press).not.toHaveBeenCalled();
    expect(button.getAttribute('aria-busy')).toBe('busy' in state ? 'true' : null);
  });

  it.each([
    ['primary', 'standard', 'gx-button gx-button-primary'],
    ['danger', 'small', 'gx-button gx-button-danger gx-button-small'],
    ['quiet', 'large', 'gx-button gx-button-quiet gx-button-large'],
  ] as const)('draws %s at %s size', (variant, size, classes) => {
    render(
      <Button variant={variant} size={size}>
        Go
      </Button>,
    );
    expect(screen.getByRole('button', { name: 'Go' }).className).toBe(classes);
  });
});

import { cleanup, render, screen } from '@testing-library/preact';
import userEvent from '@testing-library/user-event';
import { useState } from 'preact/hooks';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { Checkbox } from './Checkbox';
import { RadioGroup } from './RadioGroup';
import { Tabs } from './Tabs';

afterEach(cleanup);

describe('Checkbox', () => {
  it('is named by its words and ticked with Space or a press on the words', async () => {
    const ticked = vi.fn();
    render(<Checkbox label="On hold" onChange={(e) => ticked(e.currentTarget.checked)} />);
    const box = screen.getByRole('checkbox', { name: 'On hold' });
    await userEvent.tab();
    expect(document.activeElement).toBe(box);
    await userEvent.keyboard(' ');
    expect(ticked).toHaveBeenLastCalledWith(true);
    await userEvent.click(screen.getByText('On hold'));
    expect(ticked).toHaveBeenLastCalledWith(false);
  });
});

function Mode() {
  const [mode, setMode] = useState('system');
  return (
    <RadioGroup
      legend="Mode"
      value={mode}
      onChange={setMode}
      choices={[
        { value: 'system', label: 'System' },
        { value: 'light', label: 'Light' },
        { value: 'dark', label: 'Dark' },
      ]}
    />
  );
}

describe('RadioGroup', () => {
  it('is one group named by its legend, entered once by Tab', async () => {
    render(
      <>
        <Mode />
        <button type="button">After</button>
      </>,
    );
    expect(screen.getByRole('group', { name: 'Mode' })).toBeTruthy();
    await userEvent.tab();
    expect(document.activeElement).toBe(screen.getByRole('radio', { name: 'System' }));
    await userEvent.click(screen.getByRole('radio', { name: 'Dark' }));
    expect((screen.getByRole('radio', { name: 'Dark' }) as HTMLInputElement).checked).toBe(true);
    expect((screen.getByRole('radio', { name: 'System' }) as HTMLInputElement).checked).toBe(false);
  });
});

function Shown({ start = 'active' }: { start?: string }) {
  const [tab, setTab] = useState(start);
  return (
    <Tabs
      label="Projects shown"
      value={tab}
      onChange={setTab}
      tabs={[
        { value: 'active', label: 'Active' },
        { value: 'closed', label: 'Closed' },
        { value: 'all', label: 'All' },
      ]}
    />
  );
}

describe('Tabs', () => {
  const tab = (name: string) => screen.getByRole('tab', { name });

  it('takes one Tab stop, the chosen tab', async () => {
    render(
      <>
        <Shown start="closed" />
        <button type="button">After</button>
      </>,
    );
    expect(screen.getByRole('tablist', { name: 'Projects shown' })).toBeTruthy();
    await userEvent.tab();
    expect(document.activeElement).toBe(tab('Closed'));
    await userEvent.tab();
    expect(document.activeElement).toBe(screen.getByRole('button', { name: 'After' }));
  });

  it.each([
    ['{ArrowRight}', 'Closed'],
    ['{ArrowRight}{ArrowRight}{ArrowRight}', 'Active'],
    ['{ArrowLeft}', 'All'],
    ['{End}', 'All'],
    ['{End}{Home}', 'Active'],
  ])('%s chooses and focuses %s', async (keys, name) => {
    render(<Shown />);
    await userEvent.tab();
    await userEvent.keyboard(keys);
    expect(document.activeElement).toBe(tab(name));
    expect(tab(name).getAttribute('aria-selected')).toBe('true');
    expect(screen.getAllByRole('tab').filter((t) => t.tabIndex === 0)).toEqual([tab(name)]);
  });

  it('leaves a way in when the value is none of the tabs', async () => {
    render(<Shown start="archived" />);
    await userEvent.tab();
    expect(document.activeElement).toBe(tab('Active'));
  });
});

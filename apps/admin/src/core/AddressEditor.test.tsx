import { cleanup, render, screen } from '@testing-library/preact';
import userEvent from '@testing-library/user-event';
import { useState } from 'preact/hooks';
import { afterEach, describe, expect, it } from 'vitest';
import type { Address } from './address';
import { ADDRESS_PROBLEMS, PROVINCE_HINT } from './address';
import { AddressEditor } from './AddressEditor';

let heard: (Address | null)[] = [];

function Page(props: { start?: Address | null; previous?: string; jobSite?: boolean }) {
  const [value, setValue] = useState<Address | null>(props.start ?? null);
  return (
    <div>
      <AddressEditor
        value={value}
        previousText={props.previous}
        jobSite={props.jobSite}
        defaultProvince="BC"
        onChange={(next) => {
          heard.push(next);
          setValue(next);
        }}
      />
      <input aria-label="Other" />
    </div>
  );
}

const field = (name: string | RegExp) => screen.getByLabelText(name) as HTMLInputElement;

afterEach(() => {
  cleanup();
  heard = [];
});

describe('address editor', () => {
  it('starts empty in the default province and tells the page only on an edit', async () => {
    render(<Page />);
    expect(screen.getByRole('group', { name: 'Mailing address (optional)' })).toBeTruthy();
    expect((screen.getByLabelText('Province / territory') as HTMLSelectElement).value).toBe('BC');
    expect(heard).toEqual([]);
    await userEvent.type(field('Street / mailing address'), '1');
    expect(heard.at(-1)).toEqual({
      line1: '1',
      line2: '',
      city: '',
      province: 'BC',
      postal_code: '',
    });
  });

  it('shows the problem once a field was left, and formats the postal code', async () => {
    render(<Page />);
    await userEvent.type(field('Street / mailing address'), '100 Example Road');
    expect(screen.queryByRole('alert')).toBeNull();
    await userEvent.type(field('City / municipality'), 'Surrey');
    expect(screen.getByRole('alert').textContent).toBe(ADDRESS_PROBLEMS.postal);
    await userEvent.type(field('Postal code'), 'v3s0a1');
    await userEvent.click(field('Other'));
    expect(field('Postal code').value).toBe('V3S 0A1');
    expect(screen.queryByRole('alert')).toBeNull();
    expect(screen.getByText(/100 Example Road/).textContent).toBe(
      '100 Example Road\nSurrey BC V3S 0A1',
    );
  });

  it('lets a job site leave out the postal code', async () => {
    render(<Page jobSite />);
    expect(screen.getByRole('group', { name: 'Job site address (optional)' })).toBeTruthy();
    await userEvent.type(field('Street / mailing address'), '12 Site Lane');
    await userEvent.type(field('City / municipality'), 'Langley');
    await userEvent.click(field('Other'));
    expect(field('Postal code (optional)')).toBeTruthy();
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('warns when the postal code belongs to another province', async () => {
    render(
      <Page
        start={{ line1: '1 Bay St', line2: '', city: 'Toronto', province: 'ON', postal_code: '' }}
      />,
    );
    await userEvent.type(field('Postal code'), 'V5K 0A1');
    expect(screen.getByRole('status').textContent).toBe(PROVINCE_HINT);
    await userEvent.selectOptions(screen.getByLabelText('Province / territory'), 'BC');
    expect(screen.queryByRole('status')).toBeNull();
  });

  it('keeps an older address until fields are asked for, and can go back to it', async () => {
    render(<Page previous={'100 Example Road\nSurrey BC'} />);
    expect(screen.getByText('Previous address')).toBeTruthy();
    expect(screen.queryByLabelText('Street / mailing address')).toBeNull();
    await userEvent.click(screen.getByRole('button', { name: 'Enter separate fields' }));
    expect(heard.at(-1)).toEqual({
      line1: '',
      line2: '',
      city: '',
      province: 'BC',
      postal_code: '',
    });
    await userEvent.click(screen.getByRole('button', { name: 'Keep previous address' }));
    expect(heard.at(-1)).toBeNull();
    expect(screen.getByText('Previous address')).toBeTruthy();
  });

  it('clears every field, the province too', async () => {
    render(
      <Page
        start={{
          line1: '1 Main St',
          line2: '',
          city: 'Hope',
          province: 'BC',
          postal_code: 'V0X 1L0',
        }}
      />,
    );
    await userEvent.click(screen.getByRole('button', { name: 'Clear address' }));
    expect(heard.at(-1)).toEqual({ line1: '', line2: '', city: '', province: '', postal_code: '' });
    expect(screen.queryByRole('button', { name: 'Keep previous address' })).toBeNull();
  });
});

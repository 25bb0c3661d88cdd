import { useId, useState } from 'preact/hooks';
import type { Address } from './address';
import {
  PROVINCES,
  addressProblem,
  addressText,
  emptyAddress,
  postalFormat,
  provinceHint,
} from './address';

export interface AddressEditorProps {
  /** The structured address, or null while the record has none. */
  value: Address | null;
  /** An older one-text address of the record, kept until fields are entered. */
  previousText?: string | null;
  jobSite?: boolean;
  defaultProvince: string;
  onChange: (address: Address | null) => void;
}

type TextField = 'line1' | 'line2' | 'city' | 'postal_code';

/** The structured address editor with its summary, check and province hint. */
export function AddressEditor(props: AddressEditorProps) {
  const { value, previousText, jobSite = false, defaultProvince, onChange } = props;
  const id = useId();
  const [touched, setTouched] = useState(false);
  // Shown while the record has no address; the page hears of it on the first edit.
  const [draft] = useState(() => emptyAddress(defaultProvince));
  const hasPrevious = Boolean(previousText && previousText.trim() !== '');

  if (value === null && hasPrevious) {
    return (
      <div class="gx-address-previous">
        <p class="gx-address-previous-title">Previous address</p>
        <p class="gx-address-text">{previousText}</p>
        <button type="button" onClick={() => onChange(emptyAddress(defaultProvince))}>
          Enter separate fields
        </button>
      </div>
    );
  }

  const address = value ?? draft;
  const optional = ' (optional)';
  const problem = touched ? addressProblem(address, jobSite) : '';
  const hint = provinceHint(address);
  const summary = addressText(address);

  function set(field: keyof Address, text: string): void {
    onChange({ ...address, [field]: text });
  }

  function textInput(field: TextField, label: string, maxLength: number, autoComplete: string) {
    return (
      <div class="gx-field">
        <label for={`${id}-${field}`}>{label}</label>
        <input
          id={`${id}-${field}`}
          type="text"
          maxLength={maxLength}
          autoComplete={autoComplete}
          value={address[field]}
          aria-invalid={problem ? 'true' : undefined}
          onInput={(event) => set(field, event.currentTarget.value)}
          onBlur={() => {
            setTouched(true);
            if (field === 'postal_code') {
              const formatted = postalFormat(address.postal_code);
              if (formatted !== address.postal_code) set('postal_code', formatted);
            }
          }}
        />
      </div>
    );
  }

  return (
    <fieldset class="gx-address">
      <legend>{(jobSite ? 'Job site address' : 'Mailing address') + optional}</legend>
      {textInput('line1', 'Street / mailing address', 200, 'address-line1')}
      {textInput('line2', 'Unit / address line 2 (optional)', 100, 'address-line2')}
      {textInput('city', 'City / municipality', 100, 'address-level2')}
      <div class="gx-field">
        <label for={`${id}-province`}>Province / territory</label>
        <select
          id={`${id}-province`}
          autoComplete="address-level1"
          value={address.province}
          aria-invalid={problem ? 'true' : undefined}
          onChange={(event) => set('province', event.currentTarget.value)}
          onBlur={() => setTouched(true)}
        >
          <option value="">Choose province / territory</option>
          {PROVINCES.map((province) => (
            <option key={province.code} value={province.code}>
              {province.name}
            </option>
          ))}
        </select>
      </div>
      {textInput('postal_code', `Postal code${jobSite ? optional : ''}`, 9, 'postal-code')}
      {summary && <p class="gx-field-help gx-address-text">{summary}</p>}
      {problem && (
        <p class="gx-field-problem" role="alert">
          {problem}
        </p>
      )}
      {hint && (
        <p class="gx-field-warning" role="status">
          {hint}
        </p>
      )}
      <div class="gx-address-actions">
        <button type="button" onClick={() => onChange(emptyAddress())}>
          Clear address
        </button>
        {hasPrevious && (
          <button type="button" onClick={() => onChange(null)}>
            Keep previous address
          </button>
        )}
      </div>
    </fieldset>
  );
}

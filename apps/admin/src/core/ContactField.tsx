import { useEffect, useId, useRef, useState } from 'preact/hooks';
import { emailProblem, emailStored } from './email';
import { parsePhone, phoneDisplay, splitExtension } from './phone';

export const PREVIOUS_VALUE_NOTE =
  'Previous value needs a check. You can keep it while changing other fields.';
const EXAMPLES = {
  phone: 'Example: (604) 555-0123. International: +country code and number.',
  email: 'Example: office@example.test',
} as const;

export type ContactKind = 'email' | 'phone';

/**
 * The problem that blocks saving a contact value. A stored value that has not
 * been changed never blocks: old records must stay editable.
 */
export function contactProblem(
  kind: ContactKind,
  value: string,
  required = false,
  storedValue?: string | null,
): string {
  if (storedValue !== undefined && storedValue !== null && value === storedValue) return '';
  return kind === 'phone' ? parsePhone(value).problem : emailProblem(value, required);
}

export interface ContactFieldProps {
  kind: ContactKind;
  label: string;
  value: string;
  onChange: (value: string) => void;
  required?: boolean;
  /** The stored value the field started from, if any. */
  storedValue?: string | null;
}

function joinPhone(main: string, extension: string): string {
  const number = main.trim();
  return extension ? `${number} ext. ${extension}` : number;
}

/**
 * What the two phone inputs hold, and the value they last wrote. The main
 * input keeps the text exactly as typed (spaces, a half-typed "x12") while the
 * person types; only a value that changed from outside is split afresh.
 */
interface PhoneDraft {
  value: string;
  main: string;
  extension: string;
}

/** A value from outside, split, with a good number shown in its display form as lists show it. */
function phoneDraftOf(value: string): PhoneDraft {
  const { main, extension } = splitExtension(value);
  const shown = main && !parsePhone(main).problem ? phoneDisplay(main) : main;
  return { value, main: shown, extension };
}

/** An e-mail or phone field with its example, its problem and the previous-value rule. */
export function ContactField(props: ContactFieldProps) {
  const { kind, label, value, onChange, required = false, storedValue } = props;
  const id = useId();
  const lineId = `${id}-line`;
  const input = useRef<HTMLInputElement>(null);
  const [touched, setTouched] = useState(false);
  const [draft, setDraft] = useState(() => phoneDraftOf(value));
  const phone = draft.value === value ? draft : phoneDraftOf(value);

  function writePhone(main: string, extension: string): void {
    const next = { value: joinPhone(main, extension), main, extension };
    setDraft(next);
    if (next.value !== value) onChange(next.value);
  }

  // A submitted form shows its problems even in fields nobody visited.
  useEffect(() => {
    const form = input.current?.form;
    if (!form) return;
    const onSubmit = () => setTouched(true);
    form.addEventListener('submit', onSubmit, true);
    return () => form.removeEventListener('submit', onSubmit, true);
  }, []);

  const rawProblem = kind === 'phone' ? parsePhone(value).problem : emailProblem(value, required);
  const unchanged = storedValue !== undefined && storedValue !== null && value === storedValue;
  const problem = touched && !unchanged ? rawProblem : '';
  const line = problem || (unchanged && rawProblem ? PREVIOUS_VALUE_NOTE : EXAMPLES[kind]);

  function leave(): void {
    setTouched(true);
    if (rawProblem || unchanged) return;
    const clean = kind === 'phone' ? phoneDisplay(value) : emailStored(value);
    if (clean !== value) onChange(clean);
  }

  const shownLabel = required ? label : `${label} (optional)`;

  return (
    <div class="gx-field">
      <label for={id}>{shownLabel}</label>
      {kind === 'email' ? (
        <input
          ref={input}
          id={id}
          type="email"
          autoComplete="email"
          maxLength={254}
          value={value}
          aria-invalid={problem ? 'true' : undefined}
          aria-describedby={lineId}
          onInput={(event) => onChange(event.currentTarget.value)}
          onBlur={leave}
        />
      ) : (
        <div class="gx-phone">
          <input
            ref={input}
            id={id}
            type="tel"
            autoComplete="tel"
            maxLength={40}
            value={phone.main}
            aria-invalid={problem ? 'true' : undefined}
            aria-describedby={lineId}
            onInput={(event) => writePhone(event.currentTarget.value, phone.extension)}
            onBlur={leave}
          />
          <label class="gx-phone-ext">
            <span aria-hidden="true">Extension (optional)</span>
            <input
              type="text"
              inputMode="numeric"
              maxLength={6}
              aria-label={`${label} extension`}
              value={phone.extension}
              onInput={(event) => {
                const digits = event.currentTarget.value.replace(/\D/g, '').slice(0, 6);
                event.currentTarget.value = digits;
                writePhone(phone.main, digits);
              }}
              onBlur={leave}
            />
          </label>
        </div>
      )}
      <p id={lineId} class={problem ? 'gx-field-problem' : 'gx-field-help'}>
        {line}
      </p>
    </div>
  );
}

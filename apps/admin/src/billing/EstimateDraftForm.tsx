import { Button, DateInput, Select, TextArea, TextInput } from '@gantrex/theme/controls';
import type { DocumentSums } from '../money-rules/billingMath';
import type { EstimateForm } from './documentRules';
import { LineEditor } from './LineEditor';
import type { LookupCustomer, LookupsState } from './lookups';
import { DraftSumsBox } from './SumsBox';

export interface EstimateDraftFormProps {
  form: EstimateForm;
  onChange: (form: EstimateForm) => void;
  projectName: string;
  customers: LookupCustomer[];
  lookups: LookupsState;
  sums: DocumentSums;
  gstRateBp: number;
  pstRateBp: number;
  nextKey: () => string;
  busy: boolean;
  /** Offered only for a draft that was never sent. */
  onDelete: (() => void) | null;
}

/** What a draft estimate or change order is edited in. */
export function EstimateDraftForm(props: EstimateDraftFormProps) {
  const { form, onChange, busy } = props;
  const set = (change: Partial<EstimateForm>) => onChange({ ...form, ...change });
  return (
    <div class="bill-form">
      <TextInput
        label="Title"
        maxLength={200}
        value={form.title}
        onInput={(event) => set({ title: event.currentTarget.value })}
      />
      <Select
        key={`Customer-${props.customers.length}`}
        label="Customer"
        value={form.customerId}
        options={props.customers.map((c) => ({ value: c.id, label: c.name }))}
        onChange={(event) => set({ customerId: event.currentTarget.value })}
      />
      <DateInput
        label="Valid until"
        help="Optional. After this date the list shows “expired”."
        value={form.validUntil}
        onInput={(event) => set({ validUntil: event.currentTarget.value })}
      />
      <TextInput
        label="Project"
        help="Fixed for this document."
        value={props.projectName}
        readOnly
      />
      <h2>Lines</h2>
      <LineEditor
        label="Estimate lines"
        rows={form.rows}
        nextKey={props.nextKey}
        disabled={busy}
        onChange={(rows) => set({ rows })}
      />
      <TextArea
        label="Notes on the document"
        help="Scope, exclusions, terms. Printed under the totals."
        rows={3}
        maxLength={4000}
        value={form.notes}
        onInput={(event) => set({ notes: event.currentTarget.value })}
      />
      <DraftSumsBox
        lookups={props.lookups}
        sums={props.sums}
        gstRateBp={props.gstRateBp}
        pstRateBp={props.pstRateBp}
        note="Preview with today’s tax rates. The rates are fixed on the document when you send it."
      />
      {props.onDelete && (
        <Button variant="quiet" class="bill-danger" disabled={busy} onClick={props.onDelete}>
          Delete draft
        </Button>
      )}
    </div>
  );
}

import { Button, DateInput, RadioGroup, StatusBox, TextInput } from '@gantrex/theme/controls';
import { useState } from 'preact/hooks';
import type { BackendClient } from '../core/api';
import { useLeadAction } from '../leads/useLeadAction';
import { CONSENT_BASES, type ConsentBasis } from './emailRules';

export interface ConsentFormProps {
  client: BackendClient;
  companyId: string;
  address: string;
  onCancel: () => void;
  onRecorded: () => void;
}

/** Records why the company may e-mail the address: its basis and evidence. */
export function ConsentForm({
  client,
  companyId,
  address,
  onCancel,
  onRecorded,
}: ConsentFormProps) {
  const [basis, setBasis] = useState<ConsentBasis>('published_business_contact');
  const [evidence, setEvidence] = useState('');
  const [until, setUntil] = useState('');
  const { error, busy, run } = useLeadAction();
  const chosen = CONSENT_BASES.find((b) => b.value === basis)!;

  function record(): void {
    void run(async () => {
      await client.rpc('crm_record_consent', {
        p_tenant_id: companyId,
        p_channel: 'email',
        p_value: address,
        p_basis: basis,
        p_evidence: evidence.trim() === '' ? null : evidence,
        p_expires_on: basis === 'existing_business' && until !== '' ? until : null,
      });
      onRecorded();
    });
  }

  return (
    <form
      class="crm-mail-form"
      aria-label="Record how you may email"
      onSubmit={(event) => {
        event.preventDefault();
        record();
      }}
    >
      <RadioGroup
        legend="Why you may email"
        choices={CONSENT_BASES.map((b) => ({ value: b.value, label: b.label }))}
        value={basis}
        onChange={(value) => setBasis(value as ConsentBasis)}
        disabled={busy}
      />
      <p class="crm-lead-muted">{chosen.help}</p>
      {basis === 'published_business_contact' && (
        <TextInput
          label="Where it is published"
          help="Website link or where you saw it."
          maxLength={2000}
          value={evidence}
          onInput={(event) => setEvidence(event.currentTarget.value)}
        />
      )}
      {basis === 'existing_business' && (
        <DateInput
          label="Valid until"
          value={until}
          onInput={(event) => setUntil(event.currentTarget.value)}
        />
      )}
      {error && <StatusBox tone="error">{error}</StatusBox>}
      <div class="crm-lead-actions">
        <Button type="submit" variant="primary" busy={busy}>
          Record
        </Button>
        <Button onClick={onCancel} disabled={busy}>
          Cancel
        </Button>
      </div>
    </form>
  );
}

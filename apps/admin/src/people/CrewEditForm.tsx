import { Button, StatusBox, TextInput } from '@gantrex/theme/controls';
import { useState } from 'preact/hooks';
import type { BackendClient } from '../core/api';
import type { Notify } from '../core/shell/useToast';
import { useAction } from '../core/useAction';
import type { CrewMember } from './crewList';
import { PROFILE_LIMITS, profileProblem } from './crewList';

export interface CrewEditFormProps {
  client: BackendClient;
  companyId: string;
  member: CrewMember;
  hoursOn: boolean;
  notify: Notify;
  /** Closes the form; `saved` when the list should load again. */
  onDone: (saved: boolean) => void;
}

/** A person's name, phone and (with Hours on) trade, edited in their row. */
export function CrewEditForm({
  client,
  companyId,
  member,
  hoursOn,
  notify,
  onDone,
}: CrewEditFormProps) {
  const [name, setName] = useState(member.name);
  const [phone, setPhone] = useState(member.phone ?? '');
  const [trade, setTrade] = useState(member.trade);
  const { error, setError, busy, run } = useAction();

  const saveProfile = (values: {
    name: string;
    phone: string | null;
    changeTrade: boolean;
    trade: string | null;
  }) =>
    client.rpc('admin_save_crew_profile', {
      p_tenant_id: companyId,
      p_member_id: member.memberId,
      p_display_name: values.name,
      p_phone: values.phone,
      p_change_trade: values.changeTrade,
      p_trade: values.trade,
    });

  function save(): void {
    const problem = profileProblem(name, phone, hoursOn ? trade : null);
    if (problem) {
      setError(problem);
      return;
    }
    const changeTrade = hoursOn && trade.trim() !== member.trade;
    const next = {
      name: name.trim(),
      phone: phone.trim() === '' ? null : phone.trim(),
      changeTrade,
      trade: changeTrade && trade.trim() !== '' ? trade.trim() : null,
    };
    void run(async () => {
      await saveProfile(next);
      const previous = {
        name: member.name,
        phone: member.phone,
        changeTrade,
        trade: changeTrade && member.trade !== '' ? member.trade : null,
      };
      notify(`${next.name} saved.`, async () => {
        await saveProfile(previous);
        onDone(true);
      });
      onDone(true);
    });
  }

  return (
    <form
      class="ppl-edit"
      aria-label={`Edit ${member.name}`}
      onSubmit={(event) => {
        event.preventDefault();
        save();
      }}
    >
      {error && <StatusBox tone="error">{error}</StatusBox>}
      <TextInput
        label="Name"
        maxLength={PROFILE_LIMITS.name}
        value={name}
        onInput={(event) => setName(event.currentTarget.value)}
      />
      <TextInput
        label="Phone"
        type="tel"
        maxLength={PROFILE_LIMITS.phone}
        value={phone}
        onInput={(event) => setPhone(event.currentTarget.value)}
      />
      {hoursOn && (
        <TextInput
          label="Trade"
          maxLength={PROFILE_LIMITS.trade}
          value={trade}
          onInput={(event) => setTrade(event.currentTarget.value)}
        />
      )}
      <p class="ppl-note">
        Sign-in email cannot be changed here.
        {member.status !== 'active' && ' Saving does not give access back.'}
      </p>
      <div class="ppl-edit-actions">
        <Button type="submit" variant="primary" disabled={busy}>
          {busy ? 'Saving…' : 'Save'}
        </Button>
        <Button onClick={() => onDone(false)}>Cancel</Button>
      </div>
    </form>
  );
}

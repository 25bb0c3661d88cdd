import type { BackendClient } from '../core/api';
import type { PageProps } from '../core/shell/pages';
import { DecisionCard } from './DecisionCard';
import type { FieldData } from './fieldData';
import type { Act } from './FieldFrame';
import { FieldFrame } from './FieldFrame';
import { heldInOrder } from './fieldView';

export interface QuarantineReviewProps {
  data: FieldData;
  client: BackendClient;
  company: string;
  act: Act;
}

export function QuarantineReview({ data, client, company, act }: QuarantineReviewProps) {
  const held = heldInOrder(data.held);
  return (
    <>
      <h1 class="shell-page-title">Office review (quarantine)</h1>
      <p class="sfy-intro">
        Forms from people whose access ended while the form waited on their phone. The form is
        exactly what the phone froze at Submit. <strong>Device time is never checked</strong> —
        treat it as the worker’s claim.
      </p>
      {held.length === 0 ? (
        <p class="sfy-empty">Nothing to review.</p>
      ) : (
        <div class="sfy-cards">
          {held.map((form) => (
            <DecisionCard
              key={form.id}
              form={form}
              data={data}
              client={client}
              company={company}
              act={act}
            />
          ))}
        </div>
      )}
    </>
  );
}

export default function QuarantineReviewPage({ client, companyId }: PageProps) {
  return (
    <FieldFrame client={client} company={companyId}>
      {(data, act) => (
        <QuarantineReview data={data} client={client} company={companyId} act={act} />
      )}
    </FieldFrame>
  );
}

import { useCallback } from 'preact/hooks';
import { useAction, type ActionRunner } from '../core/useAction';
import { leadErrorText } from './leadErrorText';

/** The action runner of the lead pages: failures read as the lead error text. */
export function useLeadAction(): ActionRunner {
  const runner = useAction();
  const { run: plainRun } = runner;
  const run = useCallback(
    (action: () => Promise<unknown> | unknown) =>
      plainRun(async () => {
        try {
          await action();
        } catch (failure) {
          throw new Error(leadErrorText(failure));
        }
      }),
    [plainRun],
  );
  return { ...runner, run };
}

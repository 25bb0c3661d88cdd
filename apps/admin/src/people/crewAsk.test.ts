import { describe, expect, it } from 'vitest';
import { questionText, roleChangeAsks } from './crewAsk';

describe('what the crew page asks first', () => {
  it.each([
    ['worker', 'owner', true],
    ['owner', 'office', true],
    ['worker', 'foreman', false],
    ['office', 'worker', false],
    ['owner', 'owner', false],
  ])('a change from %s to %s asks first: %s', (from, to, asks) => {
    expect(roleChangeAsks(from, to)).toBe(asks);
  });

  it('says what taking the Owner role means, by the role given instead', () => {
    expect(
      questionText({
        kind: 'role',
        memberId: 'm',
        name: 'Olive Owner',
        from: 'owner',
        to: 'office',
      }),
    ).toEqual({
      title: 'Take the Owner role from Olive Owner?',
      text: 'Olive Owner becomes Office: no more pay rates, labour cost or profit, and no say over owners.',
      confirm: 'Make Office',
    });
  });
});

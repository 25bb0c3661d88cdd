import { Narrow } from './Narrow';

/** The public page of an unsubscribe link; it needs no sign-in. */
export function UnsubscribePage(_props: { token: string }) {
  return (
    <Narrow>
      <h1>Unsubscribe</h1>
    </Narrow>
  );
}

import { Narrow } from './Narrow';

export interface NoAccessScreenProps {
  email: string;
  joinedMessage: string;
  signOut: () => void;
}

export function NoAccessScreen({ email, joinedMessage, signOut }: NoAccessScreenProps) {
  return (
    <Narrow>
      <h1>Admin app</h1>
      {joinedMessage && (
        <p class="auth-ok" role="status">
          {joinedMessage} Crews use the GX Field app on their phone.
        </p>
      )}
      <p class="auth-error">
        {email} is not an active owner, office or foreman member of any company. This screen is for
        office roles (and foremen for weekly hours).
      </p>
      <button type="button" class="auth-secondary" onClick={signOut}>
        Sign out
      </button>
    </Narrow>
  );
}

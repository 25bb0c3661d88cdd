import type { ComponentChildren } from 'preact';

/** The small centred page of the screens before the app shell. */
export function Narrow({ children }: { children: ComponentChildren }) {
  return (
    <main class="auth-page">
      <div class="auth-card">{children}</div>
    </main>
  );
}

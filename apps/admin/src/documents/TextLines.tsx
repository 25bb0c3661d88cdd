import { Fragment } from 'preact';

/** Text with its line breaks kept, for addresses and notes on paper. */
export function TextLines({ text }: { text: string }) {
  const lines = text.split(/\r?\n/);
  return (
    <>
      {lines.map((line, index) => (
        <Fragment key={index}>
          {index > 0 && <br />}
          {line}
        </Fragment>
      ))}
    </>
  );
}

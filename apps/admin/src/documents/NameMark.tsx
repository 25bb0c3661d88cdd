import { nameMark } from './documentText';

/** The company name in capitals, its words after the first in the accent. */
export function NameMark({ name }: { name: string }) {
  const { first, rest } = nameMark(name);
  return (
    <span class="name-mark">
      {first}
      {rest !== '' && (
        <>
          {' '}
          <span class="name-mark-rest">{rest}</span>
        </>
      )}
    </span>
  );
}

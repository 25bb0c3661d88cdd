import type { SignatureSlot } from './recordView';

/**
 * One signature as a figure. A drawn one is an SVG built here from strokes
 * that passed the path check, each one path; a typed one is the name in a
 * handwriting style.
 */
export function RecordSignature({ slot }: { slot: SignatureSlot }) {
  const { label, signature } = slot;
  return (
    <figure class="sfy-signature">
      {signature.kind === 'drawn' ? (
        <svg
          class="sfy-signature-drawn"
          viewBox={`0 0 ${signature.width} ${signature.height}`}
          role="img"
          aria-label={`Signature of ${signature.name}`}
        >
          {signature.strokes.map((stroke, index) => (
            <path key={index} d={stroke} />
          ))}
        </svg>
      ) : (
        <p class="sfy-signature-typed">{signature.name}</p>
      )}
      <figcaption>
        <strong>{label}</strong> · {signature.name}
        {signature.kind === 'typed' && ' (typed)'}
      </figcaption>
    </figure>
  );
}

import { hasBridge } from '../core/bridge';
import type { RecordPhoto } from './recordReads';

/**
 * The form's photos through their 5-minute links. Inside the desktop program
 * a photo shows in place; in a plain browser it is also a link that opens it
 * in a tab of its own.
 */
export function RecordPhotos({ photos }: { photos: RecordPhoto[] }) {
  const inDesktop = hasBridge();
  return (
    <section class="sfy-panel" aria-label="Photos">
      <h3>Photos</h3>
      <div class="sfy-photos">
        {photos.map((photo) => {
          if (!photo.url) {
            return (
              <p key={photo.id} class="sfy-photo-missing">
                {photo.state === 'complete'
                  ? 'Photo could not be opened'
                  : 'Photo not arrived yet (still on the phone)'}
              </p>
            );
          }
          const image = (
            <img class="sfy-photo" src={photo.url} alt="Photo from the form" loading="lazy" />
          );
          return inDesktop ? (
            <span key={photo.id}>{image}</span>
          ) : (
            <a key={photo.id} href={photo.url} target="_blank" rel="noopener noreferrer">
              {image}
            </a>
          );
        })}
      </div>
      <p class="sfy-small no-print">
        Photo links work for 5 minutes. Refresh the page for new ones.
      </p>
    </section>
  );
}

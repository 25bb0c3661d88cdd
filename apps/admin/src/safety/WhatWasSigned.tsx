import { mediumTime, versionOf } from './recordView';
import type { LibraryVersion, SafetyRecord } from './safetyRecord';
import { isObject } from './safetyRecord';

interface Section {
  title: string;
  text: string;
  items: string[];
}

/** The sections of a library version's body, in reading order. */
export function sectionsOf(body: Record<string, unknown>): Section[] {
  const sections = Array.isArray(body.sections) ? body.sections : [];
  return sections.filter(isObject).map((section) => ({
    title: typeof section.title === 'string' ? section.title : '',
    text: typeof section.text === 'string' ? section.text : '',
    items: Array.isArray(section.items)
      ? section.items.filter((item): item is string => typeof item === 'string')
      : [],
  }));
}

export interface WhatWasSignedProps {
  record: SafetyRecord;
  doc: LibraryVersion | null;
  failed: boolean;
}

/** The exact text of the library version a toolbox talk or sign-off points at. */
export function WhatWasSigned({ record, doc, failed }: WhatWasSignedProps) {
  const version = versionOf(record, doc);
  if (failed || !doc) {
    return (
      <section class="sfy-panel sfy-signed-text" aria-label="What was signed">
        <h3>What was signed</h3>
        <p class="sfy-bad" role="alert">
          The document text could not be loaded (document ID {record.template_id ?? '—'}, version{' '}
          {version}). Refresh the page.
        </p>
      </section>
    );
  }
  const sections = sectionsOf(doc.body);
  const acknowledgement =
    typeof doc.body.acknowledgement === 'string' ? doc.body.acknowledgement.trim() : '';
  const toolbox = record.record_type === 'toolbox';
  return (
    <section class="sfy-panel sfy-signed-text" aria-label="What was signed">
      <h3>What was signed</h3>
      <p class="sfy-small">
        {doc.title?.trim() || 'Document'} · version {version} · published{' '}
        {mediumTime(doc.created_at)}
      </p>
      {sections.length === 0 ? (
        <p>(This version has no text.)</p>
      ) : (
        sections.map((section, index) => (
          <div key={index} class="sfy-signed-section">
            <h4>{section.title}</h4>
            {section.text && <p>{section.text}</p>}
            {section.items.length > 0 && (
              <ul>
                {section.items.map((item, i) => (
                  <li key={i}>{item}</li>
                ))}
              </ul>
            )}
          </div>
        ))
      )}
      {record.record_type === 'doc_ack' && (
        <p class="sfy-ack">
          {acknowledgement && (
            <>
              {acknowledgement}
              <br />
            </>
          )}
          ☑ I have read and understood
        </p>
      )}
      <p class="sfy-small">
        {toolbox
          ? "The foreman read this talk with the crew. Each person below signed on the foreman's phone (the foreman is the witness)."
          : 'The worker opened this document on their own phone, ticked "I have read and understood" and signed.'}{' '}
        This is the exact text of version {version} (document ID{' '}
        <span class="sfy-mono">{doc.id}</span>). A published version is locked: it can never be
        edited or deleted.
        {doc.is_current === false && ' A newer version of this document exists today.'}
      </p>
    </section>
  );
}

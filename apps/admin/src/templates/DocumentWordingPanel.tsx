import { Button, Panel, StatusBox } from '@gantrex/theme/controls';
import { useEffect, useRef, useState } from 'preact/hooks';
import type { BackendClient } from '../core/api';
import { useUnsavedGuard } from '../core/shell/guard';
import type { Notify } from '../core/shell/useToast';
import { useAction } from '../core/useAction';
import { emptyContent, readContent, type DocumentContent } from '../documents/documentConfig';
import { WordingEditor } from './WordingEditor';
import '../documents/documents.css';
import './templates.css';

export const REPLACE_QUESTION = 'Replace unsaved wording with the latest defaults?';
export const WORDING_SAVED = 'Document wording saved.';
export const LATEST_APPLIED = 'Latest template applied to this draft.';

export interface DocumentWordingPanelProps {
  client: BackendClient;
  companyId: string;
  family: 'estimate' | 'invoice';
  /** A change order's wording: no introduction or payment schedule. */
  changeOrder?: boolean;
  documentId: string;
  /** The draft's `document_content` as read. */
  content: unknown;
  /** The draft's `document_template_id`, or null on older drafts. */
  templateId: string | null;
  /** Changes whenever the draft is read again (its `updated_at`), so the editor starts afresh. */
  version: string;
  notify: Notify;
  /** Reads the draft again. */
  reload: () => void;
  /** Told whether the wording differs from the draft's, so the page can hold back its actions. */
  onChangedChange?: (changed: boolean) => void;
  /** Told the wording as edited, so the page's preview can show it before it is saved. */
  onWordingChange?: (wording: DocumentContent) => void;
}

const same = (a: DocumentContent, b: DocumentContent) => JSON.stringify(a) === JSON.stringify(b);

/** The wording of one draft estimate or invoice, saved on its own. Hidden in print. */
export function DocumentWordingPanel(props: DocumentWordingPanelProps) {
  const {
    client,
    companyId,
    family,
    documentId,
    templateId,
    version,
    notify,
    reload,
    onChangedChange,
    onWordingChange,
  } = props;
  const stored = readContent(props.content) ?? emptyContent();
  const [wording, setWording] = useState(stored);
  const { error, busy, run } = useAction();

  // A reloaded draft starts the editor again from what was saved, when that
  // differs from what it started from: saving the rest of the draft reloads it
  // too, and must not throw away wording being typed. The first run comes after
  // the first paint and must not undo what was typed by then either.
  const shown = useRef({ version, stored: JSON.stringify(stored) });
  useEffect(() => {
    if (shown.current.version === version) return;
    const now = readContent(props.content) ?? emptyContent();
    const before = shown.current.stored;
    shown.current = { version, stored: JSON.stringify(now) };
    if (before !== shown.current.stored) setWording(now);
  }, [version]);

  const changed = !same(wording, stored);
  useUnsavedGuard(changed);
  useEffect(() => onChangedChange?.(changed), [changed, onChangedChange]);
  useEffect(() => onWordingChange?.(wording), [wording, onWordingChange]);
  // A page that keeps this panel's state must not think it is still edited once it is gone.
  useEffect(() => () => onChangedChange?.(false), [onChangedChange]);

  const save = (content: DocumentContent, extra: Record<string, unknown> = {}) =>
    client.rpc('document_save_content', {
      p_tenant_id: companyId,
      p_family: family,
      p_document_id: documentId,
      p_content: content,
      ...extra,
    });

  function saveWording(): void {
    const before = stored;
    void run(async () => {
      await save(wording);
      notify(WORDING_SAVED, async () => {
        await save(before);
        reload();
      });
      reload();
    });
  }

  function useLatest(): void {
    if (changed && !window.confirm(REPLACE_QUESTION)) return;
    const before = stored;
    const beforeTemplate = templateId;
    void run(async () => {
      await save(wording, { p_use_latest: true });
      reload();
      notify(LATEST_APPLIED, async () => {
        await save(before, {
          p_version_id: beforeTemplate,
          p_reset_style: beforeTemplate === null,
        });
        reload();
      });
    });
  }

  return (
    <div class="no-print tpl-wording-panel">
      <Panel title="Document wording">
        {error && <StatusBox tone="error">{error}</StatusBox>}
        <WordingEditor
          content={wording}
          onChange={setWording}
          invoiceMode={family === 'invoice'}
          changeOrder={props.changeOrder ?? false}
        />
        <div class="tpl-actions">
          <Button variant="primary" disabled={!changed} busy={busy} onClick={saveWording}>
            {busy ? 'Saving…' : 'Save wording'}
          </Button>
          <Button disabled={busy} onClick={useLatest}>
            Use latest template
          </Button>
        </div>
      </Panel>
    </div>
  );
}

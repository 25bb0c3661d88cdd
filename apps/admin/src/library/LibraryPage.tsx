import {
  Button,
  EmptyRow,
  LoadingRows,
  RowActions,
  StatusBox,
  Table,
  Tabs,
} from '@gantrex/theme/controls';
import { useCallback, useEffect, useRef, useState } from 'preact/hooks';
import type { BackendClient } from '../core/api';
import { resultSentence, saveJson } from '../core/bridge';
import { useCompanyCalendar } from '../core/companyCalendar';
import { errorText } from '../core/errorText';
import type { Notify } from '../core/shell/useToast';
import { useAction } from '../core/useAction';
import { DocumentEditor } from './DocumentEditor';
import { ImportReview } from './ImportReview';
import type { ImportEntry } from './libraryFile';
import { exportFiles, fileSizeProblem, readLibraryFile } from './libraryFile';
import { loadLibrary } from './libraryReads';
import type { Kind, LibraryVersion } from './libraryRules';
import {
  KINDS,
  KIND_HELP,
  KIND_LABEL,
  NEW_LABEL,
  publishedText,
  swpAudience,
} from './libraryRules';
import './library.css';

export interface LibraryPageProps {
  client: BackendClient;
  companyId: string;
  tenantName: string;
  notify: Notify;
}

type View =
  | { name: 'list' }
  | { name: 'editor'; kind: Kind; version: LibraryVersion | null }
  | { name: 'import'; entries: ImportEntry[] };

interface ListRow {
  version: LibraryVersion;
  older: number;
}

/** The current version of each document of a kind, by title, with how many older ones are kept. */
export function listRows(versions: LibraryVersion[], kind: Kind): ListRow[] {
  return versions
    .filter((version) => version.is_current && version.record_type === kind)
    .sort((a, b) => a.title.localeCompare(b.title))
    .map((version) => ({
      version,
      older: versions.filter(
        (other) => other.template_key === version.template_key && other.version < version.version,
      ).length,
    }));
}

/** The Library: the documents the phones show to crews, their versions, import and export. */
export default function LibraryPage({ client, companyId, tenantName, notify }: LibraryPageProps) {
  const [versions, setVersions] = useState<LibraryVersion[] | null>(null);
  const [loading, setLoading] = useState(false);
  const [kind, setKind] = useState<Kind>('orientation');
  const [view, setView] = useState<View>({ name: 'list' });
  const [reloads, setReloads] = useState(0);
  const { error, setError, busy, run } = useAction();
  const latest = useRef(0);
  const fileInput = useRef<HTMLInputElement>(null);
  const calendar = useCompanyCalendar();

  useEffect(() => {
    const ticket = ++latest.current;
    setLoading(true);
    loadLibrary(client, companyId)
      .then((next) => {
        if (ticket === latest.current) setVersions(next);
      })
      .catch((failure: unknown) => {
        if (ticket === latest.current) setError(errorText(failure));
      })
      .finally(() => {
        if (ticket === latest.current) setLoading(false);
      });
    return () => {
      latest.current += 1;
    };
  }, [client, companyId, reloads, setError]);

  const published = useCallback(
    (message: string) => {
      notify(message);
      setView({ name: 'list' });
      setReloads((count) => count + 1);
    },
    [notify],
  );

  function chooseFile(file: File): void {
    void run(async () => {
      const tooBig = fileSizeProblem(file.size);
      if (tooBig) throw new Error(tooBig);
      const read = readLibraryFile(await file.text());
      if ('problem' in read) throw new Error(read.problem);
      setView({ name: 'import', entries: read.entries });
    });
  }

  function exportLibrary(all: LibraryVersion[]): void {
    void run(async () => {
      const files = exportFiles(all, calendar.now().toISOString());
      const name = `Safety library - ${tenantName} - ${calendar.today()}`;
      const sentences: string[] = [];
      for (const [at, file] of files.entries()) {
        const part = files.length > 1 ? ` (${at + 1} of ${files.length})` : '';
        const result = await saveJson(name + part, file.text);
        sentences.push(resultSentence(result, `The library file${part}`));
        if (result.how === 'cancelled') break;
      }
      notify(sentences.join(' '));
    });
  }

  if (view.name === 'editor') {
    return (
      <DocumentEditor
        client={client}
        companyId={companyId}
        kind={view.kind}
        version={view.version}
        keys={(versions ?? []).map((version) => version.template_key)}
        onPublished={published}
        onCancel={() => setView({ name: 'list' })}
      />
    );
  }
  if (view.name === 'import') {
    return (
      <ImportReview
        client={client}
        companyId={companyId}
        entries={view.entries}
        onPublished={published}
        onCancel={() => {
          // A run stopped by a refusal may have published some documents.
          setView({ name: 'list' });
          setReloads((count) => count + 1);
        }}
      />
    );
  }

  const rows = versions ? listRows(versions, kind) : [];
  const hasOrientation = (versions ?? []).some((version) => version.record_type === 'orientation');
  const hasCurrent = (versions ?? []).some((version) => version.is_current);

  return (
    <section class="lib-page">
      <div class="lib-head">
        <h1>Library</h1>
        {(kind !== 'orientation' || (versions !== null && !hasOrientation)) && (
          <Button
            variant="primary"
            disabled={versions === null}
            onClick={() => setView({ name: 'editor', kind, version: null })}
          >
            New {NEW_LABEL[kind]}
          </Button>
        )}
      </div>
      <div class="lib-toolbar">
        <input
          ref={fileInput}
          type="file"
          hidden
          accept="application/json,.json"
          aria-label="Library export file"
          onChange={(event) => {
            const file = event.currentTarget.files?.[0] ?? null;
            // Emptied at once, so choosing the same file again is a new choice.
            event.currentTarget.value = '';
            if (file) chooseFile(file);
          }}
        />
        <Button disabled={busy} onClick={() => fileInput.current?.click()}>
          Import from file (old app export)
        </Button>
        <Button disabled={busy || !hasCurrent} onClick={() => versions && exportLibrary(versions)}>
          Export to file
        </Button>
      </div>
      <Tabs
        label="Kind"
        tabs={KINDS.map((choice) => ({ value: choice, label: KIND_LABEL[choice] }))}
        value={kind}
        onChange={setKind}
      />
      <p class="lib-intro">{KIND_HELP[kind]}</p>
      {error && <StatusBox tone="error">{error}</StatusBox>}

      <Table label={KIND_LABEL[kind]} busy={loading}>
        <thead>
          <tr>
            <th scope="col">Title</th>
            <th scope="col">Version</th>
            <th scope="col">Published</th>
            <th scope="col">
              <span class="gx-visually-hidden">Actions</span>
            </th>
          </tr>
        </thead>
        <tbody>
          {versions === null ? (
            loading ? (
              <LoadingRows columns={4} />
            ) : null
          ) : rows.length === 0 ? (
            <EmptyRow columns={4}>
              {kind === 'orientation'
                ? 'No orientation yet. Press New orientation and write your company orientation.'
                : 'Nothing here yet.'}
            </EmptyRow>
          ) : (
            rows.map(({ version, older }) => (
              <tr key={version.id}>
                <td>
                  <strong>{version.title}</strong>
                  {kind === 'swp' && <small class="lib-sub">{swpAudience(version.body)}</small>}
                </td>
                <td>
                  v{version.version}
                  {older > 0 && <small class="lib-sub">{older} older kept</small>}
                </td>
                <td>{publishedText(version.created_at, calendar.timeZone)}</td>
                <RowActions>
                  <Button
                    size="small"
                    aria-label={`Edit ${version.title}`}
                    onClick={() => setView({ name: 'editor', kind, version })}
                  >
                    Edit
                  </Button>
                </RowActions>
              </tr>
            ))
          )}
        </tbody>
      </Table>
    </section>
  );
}

import {
  Button,
  Checkbox,
  Select,
  Skeleton,
  StatusBox,
  TextArea,
  TextInput,
} from '@gantrex/theme/controls';
import { useCallback, useEffect, useRef, useState } from 'preact/hooks';
import type { BackendClient } from '../core/api';
import { PROVINCES } from '../core/address';
import { timeStamp } from '../core/dates';
import { errorText } from '../core/errorText';
import { LEAVE_QUESTION, useUnsavedGuard } from '../core/shell/guard';
import type { Notify } from '../core/shell/useToast';
import { useAction } from '../core/useAction';
import {
  ACCENT_PRESETS,
  configProblem,
  defaultConfig,
  readConfig,
  type DocumentConfig,
  type DocumentFamily,
} from '../documents/documentConfig';
import { PreviewPane } from '../documents/PreviewPane';
import { PrintButtons } from '../documents/PrintButtons';
import { ReferenceDocument } from '../documents/ReferenceDocument';
import { familiesFrom, familyLabel } from './families';
import { sampleDocument } from './sampleDocument';
import { WordingEditor } from './WordingEditor';
import './templates.css';

export const PANEL_INTRO =
  "Each company has its own document style. Reference follows the original HTML tool; the office app's appearance stays separate.";
export const SAVED_MESSAGE =
  'Document defaults saved. Existing drafts and issued documents keep their appearance.';
export const RESET_MESSAGE = 'Default style restored in this draft.';
export const LOAD_FAILED = 'Could not load document settings.';
export const NO_FAMILIES = 'No document modules are enabled.';
export const REPORT_NOTE =
  'Reports use this branding around their evidence and hours summary; the sample above shows document typography.';

export interface DocumentsPanelProps {
  client: BackendClient;
  companyId: string;
  isOwner: boolean;
  notify: Notify;
  /** The company logo (base64 PNG, or a data URL of one), or null. */
  logo: string | null;
}

interface TemplateVersion {
  id: string;
  config: DocumentConfig;
  created_at: string;
}

interface Loaded {
  family: DocumentFamily;
  families: DocumentFamily[];
  config: DocumentConfig;
  versions: TemplateVersion[];
}

function readVersions(rows: Record<string, unknown>[]): TemplateVersion[] {
  return rows.flatMap((row) => {
    const config = readConfig(row.config);
    if (typeof row.id !== 'string' || !config) return [];
    return [
      { id: row.id, config, created_at: typeof row.created_at === 'string' ? row.created_at : '' },
    ];
  });
}

// Shown by what they look like on paper, never by the word that is stored.
const LAYOUTS = [
  { value: 'reference', label: 'Standard (cards, dark footer)' },
  { value: 'clean', label: 'Clean (no cards, light footer)' },
  { value: 'compact', label: 'Compact (narrow margins)' },
];
const FONTS = [
  { value: 'reference', label: 'Serif headings, sans-serif text' },
  { value: 'sans', label: 'Sans-serif throughout' },
  { value: 'serif', label: 'Serif throughout' },
];
const LOGO_PLACES = [
  { value: 'left', label: 'Left' },
  { value: 'center', label: 'Centred' },
];
const PROVINCE_CHOICES = [
  { value: '', label: 'No default' },
  ...PROVINCES.map((p) => ({ value: p.code, label: p.name })),
];
const SHOWN = [
  { key: 'show_logo', label: 'show logo' },
  { key: 'show_contact', label: 'show contact' },
  { key: 'show_acceptance', label: 'show acceptance' },
] as const;

const sameConfig = (a: DocumentConfig, b: DocumentConfig) =>
  JSON.stringify(a) === JSON.stringify(b);

/** The company's document style and default wording per family, with a live sample. */
export default function DocumentsPanel({
  client,
  companyId,
  isOwner,
  notify,
  logo,
}: DocumentsPanelProps) {
  const [family, setFamily] = useState<DocumentFamily>('estimate');
  const [loaded, setLoaded] = useState<Loaded | null>(null);
  const [config, setConfig] = useState<DocumentConfig | null>(null);
  const [families, setFamilies] = useState<DocumentFamily[] | null>(null);
  const [loadError, setLoadError] = useState('');
  const [longSample, setLongSample] = useState(false);
  const [reloads, setReloads] = useState(0);
  const saving = useAction();
  const printing = useAction();
  // Each load is numbered; an answer that arrives after a newer load began is dropped.
  const latest = useRef(0);

  useEffect(() => {
    const ticket = ++latest.current;
    const company = encodeURIComponent(companyId);
    const stillCurrent = () => ticket === latest.current;
    (async () => {
      const modules = await client.select(
        'tenant_modules',
        `select=module,enabled&tenant_id=eq.${company}`,
      );
      if (!stillCurrent()) return;
      const offered = familiesFrom(modules);
      setFamilies(offered);
      if (offered.length === 0) return;
      if (!offered.includes(family)) {
        setFamily(offered[0]!);
        return;
      }
      const [defaults, versionRows] = await Promise.all([
        client.select<{ version_id?: unknown }>(
          'document_defaults',
          `select=version_id&tenant_id=eq.${company}&family=eq.${family}`,
        ),
        client.select(
          'document_template_versions',
          `select=id,tenant_id,family,config,created_at&tenant_id=eq.${company}&family=eq.${family}&order=created_at.desc,id.desc&limit=50`,
        ),
      ]);
      if (!stillCurrent()) return;
      const versions = readVersions(versionRows);
      const current = versions.find((version) => version.id === defaults[0]?.version_id);
      const next = current?.config ?? defaultConfig();
      setLoaded({ family, families: offered, config: next, versions });
      setConfig(next);
      setLoadError('');
    })().catch((failure: unknown) => {
      // The last loaded configuration stays on screen.
      if (!stillCurrent()) return;
      setLoadError(failure instanceof Error && failure.message ? errorText(failure) : LOAD_FAILED);
    });
    return () => {
      latest.current += 1;
    };
  }, [client, companyId, family, reloads]);

  const reload = useCallback(() => setReloads((count) => count + 1), []);
  const changed = Boolean(loaded && config && !sameConfig(config, loaded.config));
  useUnsavedGuard(changed);

  function chooseFamily(next: DocumentFamily): void {
    if (next === family) return;
    if (changed && !window.confirm(LEAVE_QUESTION)) return;
    setLoaded(null);
    setConfig(null);
    setFamily(next);
  }

  const problem = config ? configProblem(config) : '';

  function save(): void {
    if (!loaded || !config) return;
    const before = loaded.config;
    const savedFamily = loaded.family;
    void saving.run(async () => {
      if (problem) throw new Error(problem);
      await client.rpc('document_save_template', {
        p_tenant_id: companyId,
        p_family: savedFamily,
        p_config: config,
      });
      notify(SAVED_MESSAGE, async () => {
        await client.rpc('document_save_template', {
          p_tenant_id: companyId,
          p_family: savedFamily,
          p_config: before,
        });
        reload();
      });
      reload();
    });
  }

  function resetToDefault(): void {
    if (!config) return;
    const previous = config;
    setConfig(defaultConfig());
    notify(RESET_MESSAGE, async () => setConfig(previous));
  }

  if (families !== null && families.length === 0) {
    return (
      <section class="tpl-panel" aria-label="Documents">
        <h2>Documents</h2>
        <p>{NO_FAMILIES}</p>
      </section>
    );
  }

  const busy = saving.busy;
  const error = saving.error || printing.error || loadError;

  return (
    <section class="tpl-panel" aria-label="Documents">
      <h2>Documents</h2>
      <p>{PANEL_INTRO}</p>
      <div class="tpl-families" role="group" aria-label="Document family">
        {(families ?? []).map((choice) => (
          <Button
            key={choice}
            size="small"
            variant={choice === family ? 'primary' : 'secondary'}
            aria-pressed={choice === family}
            disabled={busy}
            onClick={() => chooseFamily(choice)}
          >
            {familyLabel(choice)}
          </Button>
        ))}
      </div>
      {error && <StatusBox tone="error">{error}</StatusBox>}

      {!loaded || !config ? (
        <Skeleton lines={6} />
      ) : (
        <>
          <form
            class="tpl-form"
            onSubmit={(event) => {
              event.preventDefault();
              save();
            }}
          >
            <fieldset class="tpl-fields" disabled={!isOwner || busy}>
              <legend>
                {isOwner ? 'Company defaults' : 'Only the owner can change these defaults'}
              </legend>
              <ConfigFields config={config} onChange={setConfig} family={loaded.family} />
            </fieldset>
            {problem && (
              <p class="tpl-problem" role="alert">
                {problem}
              </p>
            )}
            {isOwner && (
              <div class="tpl-actions">
                <Button
                  type="submit"
                  variant="primary"
                  disabled={busy || !changed || problem !== ''}
                >
                  {busy ? 'Saving…' : changed ? 'Save changes' : 'Saved'}
                </Button>
                <Button disabled={busy} onClick={resetToDefault}>
                  Reset to default
                </Button>
                <Select
                  label="Restore saved version"
                  value=""
                  disabled={busy}
                  options={[
                    { value: '', label: 'Choose version…' },
                    ...loaded.versions.map((version) => ({
                      value: version.id,
                      label: timeStamp(version.created_at),
                    })),
                  ]}
                  onChange={(event) => {
                    const chosen = loaded.versions.find(
                      (version) => version.id === event.currentTarget.value,
                    );
                    if (chosen) setConfig(chosen.config);
                    event.currentTarget.value = '';
                  }}
                />
              </div>
            )}
          </form>

          <div class="tpl-sample">
            <h3>Sample preview — fake data</h3>
            <Checkbox
              label="Long sample"
              checked={longSample}
              onChange={(event) => setLongSample(event.currentTarget.checked)}
            />
            <PrintButtons
              fileName="Document template sample"
              run={printing.run}
              busy={printing.busy}
              notify={(message) => notify(message)}
            />
            <PreviewPane>
              <ReferenceDocument
                {...sampleDocument(loaded.family, config, longSample, logo)}
                parsedSnapshot={null}
              />
            </PreviewPane>
            {loaded.family !== 'estimate' && loaded.family !== 'invoice' && <p>{REPORT_NOTE}</p>}
          </div>
        </>
      )}
    </section>
  );
}

interface ConfigFieldsProps {
  config: DocumentConfig;
  family: DocumentFamily;
  onChange: (config: DocumentConfig) => void;
}

function ConfigFields({ config, family, onChange }: ConfigFieldsProps) {
  const edit = (patch: Partial<DocumentConfig>) => onChange({ ...config, ...patch });
  return (
    <>
      <Select
        label="Layout"
        options={LAYOUTS}
        value={config.layout}
        onChange={(event) =>
          edit({ layout: event.currentTarget.value as DocumentConfig['layout'] })
        }
      />
      <div class="tpl-accent">
        <label class="tpl-accent-pick">
          <span>Document accent</span>
          <input
            type="color"
            value={config.accent.toLowerCase()}
            onInput={(event) => edit({ accent: event.currentTarget.value })}
          />
        </label>
        <div class="tpl-presets" role="group" aria-label="Accent presets">
          {ACCENT_PRESETS.map((preset) => (
            <Button
              key={preset.accent}
              size="small"
              aria-pressed={config.accent.toLowerCase() === preset.accent.toLowerCase()}
              onClick={() => edit({ accent: preset.accent })}
            >
              {preset.label}
            </Button>
          ))}
        </div>
      </div>
      <Select
        label="Typography"
        options={FONTS}
        value={config.font}
        onChange={(event) => edit({ font: event.currentTarget.value as DocumentConfig['font'] })}
      />
      <Select
        label="Logo placement"
        options={LOGO_PLACES}
        value={config.logo_position}
        onChange={(event) =>
          edit({ logo_position: event.currentTarget.value as DocumentConfig['logo_position'] })
        }
      />
      <Select
        label="Default province for new addresses"
        options={PROVINCE_CHOICES}
        value={config.default_province}
        onChange={(event) => edit({ default_province: event.currentTarget.value })}
      />
      <div class="tpl-shown">
        {SHOWN.map((shown) => (
          <Checkbox
            key={shown.key}
            label={shown.label}
            checked={config[shown.key]}
            onChange={(event) => edit({ [shown.key]: event.currentTarget.checked })}
          />
        ))}
      </div>
      <TextInput
        label="Company claims (optional; enter only your own verified wording)"
        maxLength={300}
        value={config.claims}
        onInput={(event) => edit({ claims: event.currentTarget.value })}
      />
      <TextArea
        label="Footer (optional)"
        maxLength={2000}
        value={config.footer}
        onInput={(event) => edit({ footer: event.currentTarget.value })}
      />
      <WordingEditor
        content={config.content}
        invoiceMode={family !== 'estimate'}
        onChange={(content) => edit({ content })}
      />
    </>
  );
}

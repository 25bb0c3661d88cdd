import {
  Button,
  Checkbox,
  DateInput,
  DialogActions,
  Select,
  StatusBox,
  TextArea,
  TextInput,
} from '@gantrex/theme/controls';
import { useMemo, useState } from 'preact/hooks';
import { AddressEditor } from '../core/AddressEditor';
import type { BackendClient } from '../core/api';
import { ContactField } from '../core/ContactField';
import { useUnsavedGuard } from '../core/shell/guard';
import { useAction } from '../core/useAction';
import { newId } from './newId';
import type { ProjectForm } from './projectForm';
import {
  formFrom,
  formProblem,
  projectPayload,
  samePayload,
  sitePayload,
  storedSite,
} from './projectForm';
import { ProjectDialog } from './ProjectDialog';
import { cleanHazards, colourLabel, HAZARDS_MAX, PROJECT_COLOURS } from './projectRules';
import type { CustomerChoice, Notify, ProjectRow, SiteRow } from './types';

export interface EditProjectDialogProps {
  client: BackendClient;
  companyId: string;
  project: ProjectRow;
  site: SiteRow | null;
  customers: CustomerChoice[];
  defaultProvince: string;
  notify: Notify;
  onClose: () => void;
  /** Reloads the project, its site and its summary. */
  onSaved: () => void;
}

const COLOUR_CHOICES = [
  { value: '', label: 'None' },
  ...PROJECT_COLOURS.map((colour) => ({ value: colour.value, label: colourLabel(colour.value) })),
];

export const SAVED = 'Project saved.';
export const SAVED_WITH_SITE = 'Project saved. Crews on it see the site at their next sync.';

/** The "Edit project" dialog: the project's fields and its one site, saved together. */
export function EditProjectDialog(props: EditProjectDialogProps) {
  const { client, companyId, project, site, customers, defaultProvince, notify } = props;
  const { error, setError, busy, run } = useAction();
  const stored = useMemo(() => formFrom(project, site), [project, site]);
  const [form, setForm] = useState<ProjectForm>(stored);
  // The id of the site row a save makes when the project has none; kept for the dialog's life, so
  // a save pressed again after a lost answer finds that row instead of making a second one.
  const [newSiteId] = useState(newId);

  const projectChanged = !samePayload(projectPayload(form), projectPayload(stored));
  const siteChanged = !samePayload(sitePayload(form), sitePayload(stored));
  const changed = projectChanged || siteChanged;

  useUnsavedGuard(changed);

  function set<Key extends keyof ProjectForm>(key: Key, value: ProjectForm[Key]): void {
    setForm((current) => ({ ...current, [key]: value }));
  }

  async function save(): Promise<void> {
    const problem = formProblem(form, site?.contact_name != null ? site.contact_phone : null);
    if (problem) throw new Error(problem);
    const projectBefore = projectPayload(stored);
    const siteBefore = site ? storedSite(site) : null;

    // Both parts in one call: a failure leaves neither written.
    await client.rpc('project_save', {
      p_tenant_id: companyId,
      p_project_id: project.id,
      p_project: projectChanged ? projectPayload(form) : null,
      p_site_id: site?.id ?? newSiteId,
      p_site: siteChanged ? sitePayload(form) : null,
    });

    // A site row made by this save stays when the save is undone.
    const undoProject = projectChanged;
    const undoSite = siteChanged && siteBefore !== null;
    notify(siteChanged ? SAVED_WITH_SITE : SAVED, async () => {
      if (undoProject || undoSite) {
        await client.rpc('project_save', {
          p_tenant_id: companyId,
          p_project_id: project.id,
          p_project: undoProject ? projectBefore : null,
          p_site_id: site?.id ?? null,
          p_site: undoSite ? siteBefore : null,
        });
      }
      props.onSaved();
    });
    props.onSaved();
    props.onClose();
  }

  const hazards = cleanHazards(form.hazardsText).hazards.length;
  const customerChoices = [
    { value: '', label: 'No customer' },
    ...customers.map((customer) => ({ value: customer.id, label: customer.name })),
  ];

  return (
    <ProjectDialog title="Edit project" wide onClose={props.onClose}>
      <form
        class="pj-form"
        noValidate
        onSubmit={(event) => {
          event.preventDefault();
          if (changed && !busy) void run(save);
        }}
      >
        <fieldset class="pj-group">
          <TextInput
            label="Project name"
            data-autofocus
            maxLength={200}
            value={form.name}
            onInput={(event) => set('name', event.currentTarget.value)}
          />
          <Select
            label="Customer"
            options={customerChoices}
            value={form.customerId}
            onChange={(event) => set('customerId', event.currentTarget.value)}
          />
          <TextInput
            label="Permit number"
            maxLength={60}
            value={form.permitNumber}
            onInput={(event) => set('permitNumber', event.currentTarget.value)}
          />
          <div class="pj-dates">
            <DateInput
              label="Start date"
              value={form.startDate}
              onInput={(event) => set('startDate', event.currentTarget.value)}
            />
            <DateInput
              label="End date"
              value={form.endDate}
              onInput={(event) => set('endDate', event.currentTarget.value)}
            />
          </div>
          <Select
            label="Colour"
            options={COLOUR_CHOICES}
            value={form.colour}
            onChange={(event) => set('colour', event.currentTarget.value)}
          />
          <Checkbox
            label={
              <>
                <strong>On hold</strong> Waiting; the project stays open for hours
              </>
            }
            checked={form.onHold}
            onChange={(event) => set('onHold', event.currentTarget.checked)}
          />
          <TextArea
            label="Notes"
            rows={3}
            maxLength={4000}
            value={form.notes}
            onInput={(event) => set('notes', event.currentTarget.value)}
          />
        </fieldset>

        <fieldset class="pj-group">
          <legend>Site (what crews on this project see on the phone)</legend>
          <TextInput
            label="Site name"
            maxLength={200}
            value={form.siteName}
            onInput={(event) => set('siteName', event.currentTarget.value)}
          />
          <AddressEditor
            value={form.address}
            previousText={form.previousAddress}
            jobSite
            defaultProvince={defaultProvince}
            onChange={(address) => set('address', address)}
          />
          {form.separateContact ? (
            <div class="pj-contact">
              <TextInput
                label="Contact name"
                maxLength={120}
                value={form.contactName}
                onInput={(event) => set('contactName', event.currentTarget.value)}
              />
              <ContactField
                kind="phone"
                label="Contact phone"
                value={form.contactPhone}
                storedValue={site?.contact_name != null ? site.contact_phone : null}
                onChange={(phone) => set('contactPhone', phone)}
              />
            </div>
          ) : (
            <div class="pj-contact-previous">
              <p>Previous contact: {form.previousContact.trim() || 'None'}</p>
              <Button
                onClick={() =>
                  setForm((current) => ({
                    ...current,
                    separateContact: true,
                    contactName: '',
                    contactPhone: '',
                  }))
                }
              >
                Enter separate contact fields
              </Button>
            </div>
          )}
          <TextArea
            label={`Known hazards (one per line, ${hazards} of ${HAZARDS_MAX})`}
            rows={4}
            placeholder={'Fall from height\nOverhead power line'}
            help="Pre-filled on the FLHA; each one still needs a real check by the crew."
            value={form.hazardsText}
            onInput={(event) => set('hazardsText', event.currentTarget.value)}
          />
        </fieldset>

        {error && <StatusBox tone="error">{error}</StatusBox>}
        <DialogActions>
          <Button onClick={props.onClose}>Cancel</Button>
          <Button type="submit" variant="primary" busy={busy} disabled={!changed}>
            {busy ? 'Saving…' : 'Save'}
          </Button>
        </DialogActions>
      </form>
    </ProjectDialog>
  );
}

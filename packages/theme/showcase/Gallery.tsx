// Every office control in every state, for the eye and for the browser tests.
import { useState } from 'preact/hooks';
import {
  Button,
  Card,
  Checkbox,
  DateInput,
  Dialog,
  DialogActions,
  EmptyRow,
  LoadingRows,
  MoneyInput,
  NumberInput,
  Panel,
  Pill,
  RadioGroup,
  RowActions,
  SearchInput,
  Select,
  Skeleton,
  StatusBox,
  Table,
  Tabs,
  TextArea,
  TextInput,
  Toast,
  type ButtonVariant,
} from '../src/controls';

const variants: ButtonVariant[] = ['primary', 'secondary', 'danger', 'quiet', 'link'];
const provinces = [
  { value: '', label: 'Choose province / territory' },
  { value: 'BC', label: 'British Columbia' },
  { value: 'AB', label: 'Alberta' },
];

function Buttons() {
  return (
    <Panel title="Buttons">
      {variants.map((variant) => (
        <div class="row" key={variant} data-variant={variant}>
          <Button variant={variant} size="small">
            Small {variant}
          </Button>
          <Button variant={variant}>Save {variant}</Button>
          <Button variant={variant} size="large">
            Large {variant}
          </Button>
          <Button variant={variant} busy>
            Saving…
          </Button>
          <Button variant={variant} disabled>
            Disabled
          </Button>
        </div>
      ))}
    </Panel>
  );
}

function Inputs() {
  const [stay, setStay] = useState(true);
  const [mode, setMode] = useState('light');
  return (
    <Panel title="Text boxes and lists">
      <div class="grid">
        <TextInput
          label="Project name"
          placeholder="New project name"
          help="At most 200 characters."
        />
        <TextInput label="Site name" value="Cedar Lane duplex" />
        <TextInput
          label="Permit number"
          value="BP-2026-0042-XXXXXXXX"
          problem="Permit number is too long (60 characters at most)."
        />
        <TextInput
          label="Email"
          type="email"
          value="owner@example.test"
          readOnly
          help="Read only while the code is on its way."
        />
        <TextInput label="Closed project" value="Harbourview Duplex" disabled />
        <NumberInput label="Crew size" value="12" />
        <MoneyInput label="Contract amount" value="48,250.00" />
        <MoneyInput
          label="Deposit"
          value="12.345"
          problem="Amount: at most two digits after the point."
        />
        <DateInput label="Start date" value="2026-12-15" />
        <DateInput
          label="End date"
          value="2026-12-01"
          problem="The end date cannot be before the start date."
        />
        <SearchInput label="Search projects" placeholder="Search projects" />
        <Select label="Province / territory" options={provinces} value="BC" onChange={() => {}} />
        <Select
          label="Customer"
          options={provinces}
          value=""
          problem="Choose a customer."
          onChange={() => {}}
        />
        <Select label="Locked list" options={provinces} value="AB" disabled onChange={() => {}} />
        <TextArea
          label="Notes"
          rows={3}
          value={'Framing starts Monday.\nCrane booked for Tuesday.'}
        />
        <TextArea
          label="Known hazards (one per line, 0 of 30)"
          rows={3}
          placeholder={'Fall from height\nOverhead power line'}
          problem="At most 30 known hazards per site."
        />
      </div>
      <div class="row">
        <Checkbox
          label="Stay signed in on this PC for 30 days"
          checked={stay}
          onChange={(e) => setStay(e.currentTarget.checked)}
        />
        <Checkbox label="Not ticked" checked={false} onChange={() => {}} />
        <Checkbox label="Cannot change" checked disabled onChange={() => {}} />
      </div>
      <RadioGroup
        legend="Mode"
        value={mode}
        onChange={setMode}
        choices={[
          { value: 'system', label: 'System' },
          { value: 'light', label: 'Light' },
          { value: 'dark', label: 'Dark', disabled: true },
        ]}
      />
    </Panel>
  );
}

function Tables() {
  const [tab, setTab] = useState('active');
  return (
    <Panel title="Tabs and tables">
      <div class="row">
        <Tabs
          label="Projects shown"
          value={tab}
          onChange={setTab}
          tabs={[
            { value: 'active', label: 'Active' },
            { value: 'closed', label: 'Closed' },
            { value: 'all', label: 'All' },
          ]}
        />
      </div>
      <Table label="Projects" id="rows-table">
        <thead>
          <tr>
            <th scope="col">Project</th>
            <th scope="col">Site address</th>
            <th scope="col" class="gx-num">
              Crew
            </th>
            <th scope="col">FLHA today</th>
            <th scope="col">
              <span class="gx-visually-hidden">Actions</span>
            </th>
          </tr>
        </thead>
        <tbody>
          <tr>
            <td>
              <Button variant="link">Cedar Lane Duplex</Button>
            </td>
            <td>100 Example Road, Langley</td>
            <td class="gx-num">1,284</td>
            <td>
              <Pill tone="ok">received</Pill>
            </td>
            <RowActions>
              <Button size="small">Open</Button>
              <Button size="small" variant="danger">
                Close
              </Button>
            </RowActions>
          </tr>
          <tr>
            <td>
              <Button variant="link">Maple Lane Renovation</Button>
            </td>
            <td>
              <span class="warning-text">⚠ no address</span>
            </td>
            <td class="gx-num">7</td>
            <td>
              <Pill tone="wait">none yet</Pill>
            </td>
            <RowActions>
              <Button size="small">Open</Button>
              <Button size="small" variant="danger">
                Close
              </Button>
            </RowActions>
          </tr>
          <tr class="inactive">
            <td>
              <Button variant="link">Harbourview Garage</Button> <Pill tone="bad">closed</Pill>
            </td>
            <td>—</td>
            <td class="gx-num">0</td>
            <td>—</td>
            <RowActions>
              <Button size="small">Open</Button>
              <Button size="small">Open again</Button>
            </RowActions>
          </tr>
        </tbody>
      </Table>
      <nav class="gx-pager" aria-label="Pages">
        <button type="button">← Previous 50</button>
        <span>51–100 of 100+</span>
        <button type="button" disabled>
          Next 50 →
        </button>
      </nav>
      <Table label="Empty list">
        <tbody>
          <EmptyRow columns={3}>No projects here yet.</EmptyRow>
        </tbody>
      </Table>
      <Table label="Loading list" busy>
        <tbody>
          <LoadingRows columns={3} rows={2} />
        </tbody>
      </Table>
    </Panel>
  );
}

function Messages() {
  const [open, setOpen] = useState(false);
  return (
    <Panel
      title="Pills, boxes and messages"
      actions={<Button onClick={() => setOpen(true)}>Open dialog</Button>}
    >
      <div class="row">
        <Pill tone="ok">Paid</Pill>
        <Pill tone="wait">Waiting</Pill>
        <Pill tone="bad">Overdue</Pill>
        <Pill tone="neutral">Draft</Pill>
        <Pill tone="ok" dot>
          Approved · ready to export
        </Pill>
        <Pill tone="wait" dot>
          1 waiting for approval
        </Pill>
      </div>
      <p>
        Back to <a href="#projects">← Projects</a> or the <a href="#invoices">invoices</a> list.
      </p>
      <fieldset>
        <legend>Mailing address</legend>
        <TextInput label="City / municipality" value="Burnaby" />
      </fieldset>
      <StatusBox tone="info">You opened an invite link. Sign in, then press Join.</StatusBox>
      <StatusBox tone="ok" title="Saved">
        Crews on it see the site at their next sync.
      </StatusBox>
      <StatusBox
        tone="warning"
        title="Hours module is off"
        action={<Button size="small">Turn on</Button>}
      >
        Weekly hours are hidden until an owner turns the module on.
      </StatusBox>
      <StatusBox tone="error">
        Could not reach the server. Check the connection and try again.
      </StatusBox>
      <div class="row">
        <Card>
          <strong>Card</strong>
          <span>A small box on the page’s surface.</span>
        </Card>
        <Card raised>
          <strong>Raised card</strong>
          <span>The sign-in screen’s box.</span>
        </Card>
      </div>
      <Toast
        message="“Maple Lane Renovation” closed. Crews keep their forms."
        onUndo={() => {}}
        action={{ label: 'Open', run: () => {} }}
        onClose={() => {}}
      />
      <Skeleton lines={3} />
      {open && (
        <Dialog title="Edit project" wide onClose={() => setOpen(false)}>
          <TextInput label="Project name" value="Cedar Lane Duplex" data-autofocus />
          <TextInput label="Permit number" value="" problem="Type a permit number." />
          <Checkbox label="On hold" checked onChange={() => {}} />
          <StatusBox tone="error">The end date cannot be before the start date.</StatusBox>
          <DialogActions>
            <Button onClick={() => setOpen(false)}>Cancel</Button>
            <Button variant="primary">Save</Button>
          </DialogActions>
        </Dialog>
      )}
    </Panel>
  );
}

export function Gallery() {
  return (
    <div class="gallery">
      <Buttons />
      <Inputs />
      <Tables />
      <Messages />
    </div>
  );
}

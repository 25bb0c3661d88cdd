import './documents.css';
import type { ComponentChildren } from 'preact';
import { useEffect, useState } from 'preact/hooks';
import { useCompanyCalendar } from '../core/companyCalendar';
import { printedDay } from '../core/dates';
import type { BackendClient } from '../core/api';
import type { DocumentFamily } from './documentConfig';
import { defaultConfig } from './documentConfig';
import { badges } from './documentText';
import { referenceStyle } from './ReferenceDocument';
import { type Branding, loadBranding } from './reportBranding';

export const BRANDING_FAILED =
  'Report branding could not load. Try again with signal before printing.';

export interface ReportFrameProps {
  client: BackendClient;
  companyId: string;
  family: DocumentFamily;
  title: string;
  children: ComponentChildren;
}

type State = { branding: Branding | null; failed: boolean };

/**
 * The printed frame of a report (hours, safety, project): the company's logo,
 * the title, the family's badges and footer around the caller's body. It
 * stays marked not ready until the branding is in, so the print buttons never
 * print a report without it.
 */
export function ReportFrame({ client, companyId, family, title, children }: ReportFrameProps) {
  const [state, setState] = useState<State>({ branding: null, failed: false });
  const calendar = useCompanyCalendar();
  // The company's day, in the day-label form with its year, as printouts show dates.
  const [generated] = useState(() => printedDay(calendar.today()));

  useEffect(() => {
    let current = true;
    setState({ branding: null, failed: false });
    loadBranding(client, companyId, family).then(
      (branding) => current && setState({ branding, failed: false }),
      () => current && setState({ branding: null, failed: true }),
    );
    return () => {
      current = false;
    };
  }, [client, companyId, family]);

  return (
    <ReportDocument
      branding={state.branding}
      failed={state.failed}
      title={title}
      generated={generated}
    >
      {children}
    </ReportDocument>
  );
}

export interface ReportDocumentProps {
  /** Null while it loads or after it failed. */
  branding: Branding | null;
  failed: boolean;
  title: string;
  /** The local date the report was opened. */
  generated: string;
  children: ComponentChildren;
}

/** The report frame as drawn for a given branding. */
export function ReportDocument({
  branding,
  failed,
  title,
  generated,
  children,
}: ReportDocumentProps) {
  const config = branding?.config ?? defaultConfig();
  const layout = branding ? config.layout : 'reference';
  const position = branding ? config.logo_position : 'left';
  const claims = branding ? badges(config.claims) : [];
  const companyName = branding?.companyName ?? '';
  return (
    <>
      {failed && (
        <p class="doc-alert no-print" role="alert">
          {BRANDING_FAILED}
        </p>
      )}
      <article
        class={`print-doc reference-doc report-doc layout-${layout} logo-${position}`}
        aria-label={`${title} document`}
        data-print-ready={branding ? 'true' : 'false'}
        style={referenceStyle(config)}
      >
        <header class="pv-header">
          <div class="brand">
            {config.show_logo && branding?.logo ? (
              <img class="brand-logo" src={branding.logo} alt={`${companyName} logo`} />
            ) : (
              <div class="logo-fallback">{companyName}</div>
            )}
          </div>
          <div class="doc-meta">
            <h2 class="doc-type">{title}</h2>
            <p class="doc-dates">Generated {generated}</p>
            {claims.length > 0 && (
              <ul class="badges">
                {claims.map((claim) => (
                  <li key={claim}>{claim}</li>
                ))}
              </ul>
            )}
          </div>
        </header>
        <section class="pv-body">{children}</section>
        {branding && config.footer !== '' && <footer class="pv-footer">{config.footer}</footer>}
      </article>
    </>
  );
}

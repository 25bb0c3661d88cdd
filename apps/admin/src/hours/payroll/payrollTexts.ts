// What Pay periods says about a payroll file, apart from the view.

const lines = (n: number) => `${n} line${n === 1 ? '' : 's'}`;

/** The button beside Export CSV, e.g. "Payroll file for ADP". */
export const payrollButtonLabel = (service: string) => `Payroll file for ${service}`;

/** The download button of a stored export. */
export const payrollDownloadLabel = (service: string) => `Download ${service} file`;

/** Why the payroll button is off: the export's own reason, else the check's. */
export function payrollBlocker(
  exportBlocker: string,
  problems: readonly string[] | null,
  checkFailed = false,
): string {
  if (exportBlocker) return exportBlocker;
  if (problems === null)
    return checkFailed ? 'The payroll file could not be checked.' : 'Checking…';
  if (problems.length === 0) return '';
  return `Fix the ${problems.length === 1 ? 'problem' : `${problems.length} problems`} of the payroll file first.`;
}

/** The export dialog's first paragraph for a payroll file; `correctionOf` is when the period was exported. */
export function payrollDialogText(service: string, correctionOf: string | null): string {
  if (correctionOf === null) {
    return `Every approved line of this pay period is exported once, as for the CSV, and saved as a ${service} file that imports as it is. The CSV of the same export stays under Exports.`;
  }
  return `This pay period was exported before (${correctionOf}). This export is a correction: it holds every approved line of the period again, so take the hours of the earlier ${service} file out of ${service} before you import this one.`;
}

/** After the export: what was exported and what became of the file. */
export function payrollExportedMessage(
  count: number,
  service: string,
  saveSentence: string | null,
): string {
  const head = `Exported ${lines(count)}.`;
  return saveSentence === null
    ? `${head} The file was not saved (the save window was closed): use ${payrollDownloadLabel(service)} under Exports.`
    : `${head} ${saveSentence}`;
}

/** An export made while something changed under the check: the file waits for the problems. */
export function payrollHeldMessage(count: number, service: string): string {
  return `Exported ${lines(count)}, but the ${service} file was not made: fix the problems listed, then use ${payrollDownloadLabel(service)} under Exports.`;
}

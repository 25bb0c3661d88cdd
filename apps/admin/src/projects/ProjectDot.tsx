import { colourCss } from './projectRules';

/** The project's colour as a small dot before its name; screen readers skip it. */
export function ProjectDot({ colour }: { colour: string | null | undefined }) {
  return <span class="pj-dot" aria-hidden="true" style={{ background: colourCss(colour) }} />;
}

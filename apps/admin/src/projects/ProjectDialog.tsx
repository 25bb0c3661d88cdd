import { Dialog } from '@gantrex/theme/controls';
import type { ComponentChildren } from 'preact';

export interface ProjectDialogProps {
  title: string;
  wide?: boolean;
  onClose: () => void;
  children: ComponentChildren;
}

/** The dialog of the projects area: the office dialog with the area's own class on its box. */
export function ProjectDialog(props: ProjectDialogProps) {
  return <Dialog {...props} boxClass="pj-dialog" />;
}

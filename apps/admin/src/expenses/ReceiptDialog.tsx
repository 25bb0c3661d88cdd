import { Button, DialogActions } from '@gantrex/theme/controls';
import { ProjectDialog } from '../projects/ProjectDialog';

/** A receipt photo, shown from its short-lived link. */
export function ReceiptDialog({ url, onClose }: { url: string; onClose: () => void }) {
  return (
    <ProjectDialog title="Receipt" wide onClose={onClose}>
      <img class="ex-receipt" src={url} alt="Receipt" />
      <DialogActions>
        <Button onClick={onClose}>Close</Button>
      </DialogActions>
    </ProjectDialog>
  );
}

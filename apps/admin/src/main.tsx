import '@gantrex/theme/office.css';
import { render } from 'preact';
import { initBridge, installPrintListeners } from './core/bridge';
import { Root } from './core/Root';
import { readSettings } from './core/settings';

initBridge(window as unknown as Parameters<typeof initBridge>[0]);
installPrintListeners(window);

const app = document.getElementById('app');
if (app) {
  render(<Root settings={readSettings(import.meta.env)} startHash={location.hash} />, app);
}

import '@gantrex/theme/office.css';
import { options, render } from 'preact';
import { initBridge, installPrintListeners } from './core/bridge';
import { Root } from './core/Root';
import { readSettings } from './core/settings';

// Effects run as soon as a view is in the document instead of after the next
// frame: that is where pages start their reads, so each one goes out a frame
// sooner, and a page whose second read waits for its first loses no frame
// in between.
options.requestAnimationFrame = (flush) => setTimeout(flush);

initBridge(window as unknown as Parameters<typeof initBridge>[0]);
installPrintListeners(window);

const app = document.getElementById('app');
if (app) {
  render(<Root settings={readSettings(import.meta.env)} startHash={location.hash} />, app);
}

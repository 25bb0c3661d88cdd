import type { ColourMode, OfficeStyle } from '@gantrex/theme';
import {
  applyMode,
  applyStyle,
  colourModes,
  currentMode,
  currentStyle,
  MODE_SWITCH_LABEL,
  officeStyles,
  STYLE_SWITCH_LABEL,
} from '@gantrex/theme';
import { useState } from 'preact/hooks';

/** Style and mode of this device: they change the page at once and are kept on this PC. */
export function Appearance() {
  const [style, setStyle] = useState<OfficeStyle>(() => currentStyle());
  const [mode, setMode] = useState<ColourMode>(() => currentMode());
  return (
    <section class="account-appearance" aria-labelledby="account-appearance-title">
      <h3 id="account-appearance-title" class="account-heading">
        Appearance
      </h3>
      <h4 class="account-subheading" id="account-style-title">
        Theme
      </h4>
      <div class="account-switch" role="group" aria-label={STYLE_SWITCH_LABEL}>
        {officeStyles.map((choice) => (
          <button
            key={choice.key}
            type="button"
            aria-pressed={style === choice.key}
            onClick={() => {
              applyStyle(choice.key);
              setStyle(choice.key);
            }}
          >
            {choice.label}
          </button>
        ))}
      </div>
      <h4 class="account-subheading">Mode</h4>
      <div class="account-switch" role="group" aria-label={MODE_SWITCH_LABEL}>
        {colourModes.map((choice) => (
          <button
            key={choice.key}
            type="button"
            aria-pressed={mode === choice.key}
            onClick={() => {
              applyMode(choice.key);
              setMode(choice.key);
            }}
          >
            {choice.label}
          </button>
        ))}
      </div>
    </section>
  );
}

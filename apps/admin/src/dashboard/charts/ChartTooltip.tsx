import type { ComponentChildren } from 'preact';
import { createContext } from 'preact';
import { useContext, useMemo, useState } from 'preact/hooks';

export interface Tooltip {
  /** Shows the text 12 px right of and 34 px above a point of the window. */
  show: (text: string, x: number, y: number) => void;
  hide: () => void;
}

const NoTooltip: Tooltip = { show: () => undefined, hide: () => undefined };
const TooltipContext = createContext<Tooltip>(NoTooltip);

export function useTooltip(): Tooltip {
  return useContext(TooltipContext);
}

/** The one tooltip layer the chart cards share. */
export function TooltipLayer({ children }: { children: ComponentChildren }) {
  const [tip, setTip] = useState<{ text: string; x: number; y: number } | null>(null);
  const control = useMemo<Tooltip>(
    () => ({ show: (text, x, y) => setTip({ text, x, y }), hide: () => setTip(null) }),
    [],
  );
  return (
    <TooltipContext.Provider value={control}>
      {children}
      {tip && (
        <div
          class="dash-tooltip"
          role="tooltip"
          style={{ left: `${tip.x + 12}px`, top: `${tip.y - 34}px` }}
        >
          {tip.text}
        </div>
      )}
    </TooltipContext.Provider>
  );
}

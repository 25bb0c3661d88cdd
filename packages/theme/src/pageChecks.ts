// Checks of a page as Chromium paints it, shared by the theme's gallery test and the office
// page's browser tests: readable text and controls drawn by the theme, not by the browser.
import type { Page } from 'playwright-core';

/**
 * Every piece of text inside `root` whose contrast with what is painted behind it is under the
 * WCAG AA rule (4.5:1, or 3:1 for large text). Colours are composed through half-transparent
 * backgrounds and faded ancestors; text hidden from the eye is exempt, and disabled controls are
 * left out, or with `disabledOnly` are the only ones checked.
 */
export function lowContrast(page: Page, root: string, disabledOnly = false) {
  return page.evaluate(
    ([rootSelector, onlyDisabled]) => {
      type Rgba = [number, number, number, number];
      const parse = (text: string): Rgba => {
        const parts = text.match(/[\d.]+/g)?.map(Number) ?? [0, 0, 0, 0];
        return [parts[0] ?? 0, parts[1] ?? 0, parts[2] ?? 0, parts[3] ?? 1];
      };
      const over = (top: Rgba, bottom: Rgba): Rgba => {
        const a = top[3];
        return [
          top[0] * a + bottom[0] * (1 - a),
          top[1] * a + bottom[1] * (1 - a),
          top[2] * a + bottom[2] * (1 - a),
          1,
        ];
      };
      const luminance = ([r, g, b]: Rgba) => {
        const lin = (c: number) => {
          const s = c / 255;
          return s <= 0.03928 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
        };
        return 0.2126 * lin(r) + 0.7152 * lin(g) + 0.0722 * lin(b);
      };
      const behind = (element: Element): Rgba => {
        const layers: Rgba[] = [];
        for (let at: Element | null = element; at; at = at.parentElement) {
          const colour = parse(getComputedStyle(at).backgroundColor);
          if (colour[3] > 0) layers.push(colour);
          if (colour[3] >= 1) break;
        }
        let result: Rgba = [255, 255, 255, 1];
        for (const layer of layers.reverse()) result = over(layer, result);
        return result;
      };
      const fade = (element: Element) => {
        let opacity = 1;
        for (let at: Element | null = element; at; at = at.parentElement)
          opacity *= Number(getComputedStyle(at).opacity);
        return opacity;
      };

      const root = document.querySelector(rootSelector as string) as Element;
      const failures: string[] = [];
      const candidates = [root, ...root.querySelectorAll('*')];
      for (const element of candidates) {
        const ownText = [...element.childNodes]
          .filter((node) => node.nodeType === Node.TEXT_NODE)
          .map((node) => node.textContent ?? '')
          .join('')
          .trim();
        const isBox = element.matches('input:not([type=checkbox],[type=radio]), select, textarea');
        const text = isBox ? ((element as HTMLInputElement).value ?? '') : ownText;
        if (text === '') continue;
        if (element.closest('.gx-visually-hidden, [aria-hidden="true"]')) continue;
        const disabled = element.closest(':disabled, [aria-disabled="true"]') !== null;
        if (disabled !== onlyDisabled) continue;
        const rect = element.getBoundingClientRect();
        if (rect.width === 0 || rect.height === 0) continue;
        const style = getComputedStyle(element);
        const background = behind(element);
        const ink = parse(style.color);
        const foreground = over([ink[0], ink[1], ink[2], ink[3] * fade(element)], background);
        const [lighter, darker] = [luminance(foreground), luminance(background)].sort(
          (a, b) => b - a,
        ) as [number, number];
        const ratio = (lighter + 0.05) / (darker + 0.05);
        const size = Number.parseFloat(style.fontSize);
        const large = size >= 24 || (size >= 18.66 && Number(style.fontWeight) >= 700);
        if (ratio < (large ? 3 : 4.5))
          failures.push(
            `${element.tagName.toLowerCase()}.${element.className} “${text.slice(0, 30)}” ${ratio.toFixed(2)}`,
          );
      }
      return failures;
    },
    [root, disabledOnly] as const,
  );
}

/**
 * Controls that still look as the browser draws them: its own appearance or its own font (a
 * control inside a heading may take the heading's), grooved group boxes, and links in the
 * browser's blue or visited purple.
 */
export function browserLooking(page: Page, root: string) {
  return page.evaluate((rootSelector) => {
    const bodyFont = getComputedStyle(document.body).fontFamily;
    const found: string[] = [];
    for (const control of document.querySelectorAll(
      `${rootSelector} :is(button, input, select, textarea)`,
    )) {
      const style = getComputedStyle(control);
      const name = `${control.tagName.toLowerCase()} “${control.textContent || control.getAttribute('aria-label') || (control as HTMLInputElement).type}”`;
      const heading = control.closest('h1, h2, h3, h4');
      const fonts = [bodyFont, heading ? getComputedStyle(heading).fontFamily : bodyFont];
      if (style.appearance !== 'none') found.push(`${name}: appearance ${style.appearance}`);
      if (!fonts.includes(style.fontFamily)) found.push(`${name}: font ${style.fontFamily}`);
      if (/outset|inset/.test(style.borderTopStyle))
        found.push(`${name}: ${style.borderTopStyle} border`);
      if (style.backgroundColor === 'rgb(239, 239, 239)') found.push(`${name}: grey face`);
    }
    for (const group of document.querySelectorAll(`${rootSelector} fieldset`)) {
      const style = getComputedStyle(group);
      if (/groove|ridge/.test(style.borderTopStyle))
        found.push(`fieldset “${group.querySelector('legend')?.textContent ?? ''}”: grooved box`);
    }
    const browserInk = [
      'rgb(0, 0, 238)',
      'rgb(85, 26, 139)',
      'rgb(158, 158, 255)',
      'rgb(208, 173, 240)',
    ];
    for (const link of document.querySelectorAll(`${rootSelector} a[href]`)) {
      const colour = getComputedStyle(link).color;
      if (browserInk.includes(colour))
        found.push(`a “${link.textContent?.trim().slice(0, 30)}”: browser link colour ${colour}`);
    }
    return found;
  }, root);
}

/**
 * Disabled controls whose words fall under the contrast rule. The accessibility rules exempt
 * disabled controls, but a person still has to read what the button would do.
 */
export async function faintDisabled(page: Page, root: string) {
  return (await lowContrast(page, root, true)).map((problem) => `disabled ${problem}`);
}

/**
 * Waits for the fade-ins to end: mid-way, text and its background are still blending in. An
 * animation cancelled meanwhile (its element replaced as the page moved on) is done as well.
 */
export async function settled(page: Page) {
  await page.evaluate(() =>
    Promise.all(
      document
        .getAnimations()
        .filter((animation) => animation.effect?.getTiming().iterations !== Infinity)
        .map((animation) => animation.finished.catch(() => undefined)),
    ),
  );
}

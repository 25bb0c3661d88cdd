import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { Window } from 'happy-dom';
import { describe, expect, it } from 'vitest';

const source = readFileSync(join(import.meta.dirname, 'head-script.js'), 'utf8');

// Runs the head script in a fresh document that ships as the page does (data-style terracotta),
// with the given stored values, or with storage that throws when `stored` is 'throws'.
function runHeadScript(stored: Record<string, string> | 'throws') {
  const window = new Window({ url: 'http://127.0.0.1/' });
  window.document.write(
    '<!doctype html><html data-style="terracotta"><head></head><body></body></html>',
  );
  if (stored === 'throws') {
    Object.defineProperty(window, 'localStorage', {
      get() {
        throw new window.DOMException('storage is disabled', 'SecurityError');
      },
    });
  } else {
    for (const [key, value] of Object.entries(stored)) window.localStorage.setItem(key, value);
  }
  const errors: unknown[] = [];
  window.addEventListener('error', (event) => errors.push(event));
  window.eval(source);
  const root = window.document.documentElement;
  const result = {
    style: root.getAttribute('data-style'),
    theme: root.getAttribute('data-theme'),
    errors: errors.length,
  };
  void window.happyDOM.close();
  return result;
}

describe('head script', () => {
  it.each([
    [{}, 'terracotta', null],
    [{ 'gx.theme': 'dark' }, 'terracotta', 'dark'],
    [{ 'gx.theme': 'light', 'gx.style': 'editorial' }, 'editorial', 'light'],
    [{ 'gx.theme': 'dark', 'gx.style': 'concrete' }, 'concrete', 'dark'],
    [{ 'gx.style': 'terracotta' }, 'terracotta', null],
    [{ 'gx.style': 'jobsite' }, 'terracotta', null],
    [{ 'gx.style': 'porcelain', 'gx.theme': 'system' }, 'terracotta', null],
    [{ 'gx.theme': 'DARK', 'gx.style': 'Concrete' }, 'terracotta', null],
  ])('stored %j gives style %s and data-theme %j', (stored, style, theme) => {
    expect(runHeadScript(stored)).toEqual({ style, theme, errors: 0 });
  });

  it('leaves the shipped style and system mode when storage throws', () => {
    expect(runHeadScript('throws')).toEqual({ style: 'terracotta', theme: null, errors: 0 });
  });

  it('stays plain ES5 so it runs before any bundle, in any engine', () => {
    expect(source).not.toMatch(/\b(let|const|import|export|class)\b|=>|`/);
  });
});

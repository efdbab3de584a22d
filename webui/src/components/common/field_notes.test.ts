// @vitest-environment jsdom
// A field's note is its description to assistive technology, and a refused field says it is invalid.
import { flushSync, mount, unmount } from 'svelte';
import { afterEach, describe, expect, it } from 'vitest';
import { ui_store } from '../../stores';
import MoveDialog from '../dialogs/MoveDialog.svelte';
import NumberField from '../settings/NumberField.svelte';
import type { FieldMessage } from '../settings/engine_form';

let mounted: Record<string, unknown>[] = [];
afterEach(() => {
  for (const c of mounted) unmount(c);
  mounted = [];
  ui_store.moveRequest = null;
  document.body.innerHTML = '';
});

/** The field's invalid flag, the ids it is described by and the texts of those elements. */
function described(input: HTMLElement) {
  const ids = input.getAttribute('aria-describedby');
  return {
    invalid: input.getAttribute('aria-invalid'),
    notes: ids ? ids.split(' ').map((id) => document.getElementById(id)?.textContent?.trim() ?? `missing #${id}`) : [],
  };
}

describe('NumberField', () => {
  const RANGE: FieldMessage = { key: 'settings.ratioRange', error: true };
  const NOTE: FieldMessage = { key: 'settings.ratioRange', error: false };
  it.each([
    ['a refused value', RANGE, 'true', 1],
    ['a note that is no refusal', NOTE, null, 1],
    ['no message', undefined, null, 0],
  ] as const)('%s', (_, message, invalid, notes) => {
    mounted.push(
      mount(NumberField, { target: document.body, props: { label: 'Ratio', value: -1, name: 'ratio', message } }),
    );
    flushSync();
    const input = document.querySelector<HTMLInputElement>('[data-field=ratio]')!;
    const got = described(input);
    expect(got.invalid).toBe(invalid);
    expect(got.notes).toHaveLength(notes);
    if (notes) expect(got.notes[0]).toBe(document.querySelector('[data-note=ratio]')!.textContent!.trim());
    // The label names the field; the note is not part of the name.
    expect(input.labels?.[0]?.textContent?.trim()).toBe('Ratio');
  });

  it('gives two fields notes of their own', () => {
    for (const name of ['a', 'b']) {
      mounted.push(
        mount(NumberField, { target: document.body, props: { label: name, value: -1, name, message: RANGE } }),
      );
    }
    flushSync();
    const [a, b] = ['a', 'b'].map((n) => document.querySelector(`[data-field=${n}]`)!.getAttribute('aria-describedby'));
    expect(a).not.toBe(b);
  });
});

it('a relative path refused in the move dialog marks its field and names the note', async () => {
  ui_store.moveRequest = { hashes: ['h'], path: '' };
  mounted.push(mount(MoveDialog, { target: document.body }));
  flushSync();
  const input = document.querySelector<HTMLInputElement>('[data-move-dialog] [data-path]')!;
  expect(described(input)).toEqual({ invalid: null, notes: [] });
  input.value = 'downloads/here';
  input.dispatchEvent(new Event('input', { bubbles: true }));
  flushSync();
  document.querySelector<HTMLButtonElement>('[data-dialog-ok]')!.click();
  flushSync();
  await Promise.resolve();
  flushSync();
  const got = described(input);
  expect(got.invalid).toBe('true');
  expect(got.notes).toEqual([document.querySelector('[data-note=path]')!.textContent!.trim()]);
  // Typing again takes the refusal back.
  input.value = '/downloads/here';
  input.dispatchEvent(new Event('input', { bubbles: true }));
  flushSync();
  expect(described(input)).toEqual({ invalid: null, notes: [] });
});

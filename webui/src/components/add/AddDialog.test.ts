// @vitest-environment jsdom
// The add dialog mounted in jsdom: hand-overs and closing while a submit is in flight.
import { File as NodeFile } from 'node:buffer';
import { flushSync, mount, unmount } from 'svelte';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { EngineApi } from '../../api';
import { ui_store } from '../../stores';
import { drain_once } from '../app/drain';
import AddDialog from './AddDialog.svelte';

const MAGNET_A = 'magnet:?xt=urn:btih:' + 'a'.repeat(40);
const MAGNET_B = 'magnet:?xt=urn:btih:' + 'b'.repeat(40);

let mounted: Record<string, unknown>[] = [];
let answers: (() => void)[] = [];

/** Opens the dialog and lets the engine's settings, which it asks for at once, arrive. */
async function open_dialog() {
  ui_store.showAdd = true;
  const component = mount(AddDialog, { target: document.body });
  mounted.push(component);
  flushSync();
  await new Promise((r) => setTimeout(r, 0));
  return component;
}

const q = <T extends Element>(selector: string) => document.querySelector<T>(selector)!;
const links = () => q<HTMLTextAreaElement>('[data-links]');

function type_links(text: string) {
  links().value = text;
  links().dispatchEvent(new Event('input', { bubbles: true }));
  flushSync();
}

function submit() {
  q<HTMLButtonElement>('[data-dialog-ok]').click();
  flushSync();
}

/** Lets the awaited add requests answer, then the dialog react. */
async function answer_all() {
  for (const done of answers.splice(0)) done();
  await new Promise((r) => setTimeout(r, 0));
  flushSync();
}

function press_escape() {
  window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true, cancelable: true }));
  flushSync();
}

beforeEach(() => {
  // jsdom lays nothing out: count every element as laid out, for the focus trap.
  vi.spyOn(HTMLElement.prototype, 'getClientRects').mockImplementation(() => [new DOMRect()] as unknown as DOMRectList);
  vi.spyOn(EngineApi, 'getPreferences').mockResolvedValue({});
  vi.spyOn(EngineApi, 'webapiVersion').mockResolvedValue('2.8.19');
  vi.spyOn(EngineApi, 'addUrls').mockImplementation(() => new Promise<void>((resolve) => answers.push(resolve)));
});

afterEach(() => {
  for (const component of mounted) unmount(component);
  mounted = [];
  answers = [];
  ui_store.showAdd = false;
  ui_store.prefillUrls = '';
  ui_store.prefillLinkIds = [];
  ui_store.prefillFiles = [];
  vi.restoreAllMocks();
  vi.useRealTimers();
  document.body.innerHTML = '';
});

describe('AddDialog during a submit', () => {
  it('keeps a link handed over meanwhile for the next submit instead of dropping it', async () => {
    await open_dialog();
    type_links(MAGNET_A);
    submit();
    expect(EngineApi.addUrls).toHaveBeenCalledWith(MAGNET_A, {});
    ui_store.openAddWithUrls(MAGNET_B);
    flushSync();
    // Not merged into the text that is being sent.
    expect(links().value).toBe(MAGNET_A);
    await answer_all();
    expect(ui_store.showAdd).toBe(true);
    expect(links().value).toBe(MAGNET_B);
    submit();
    expect(vi.mocked(EngineApi.addUrls).mock.calls.at(-1)).toEqual([MAGNET_B, {}]);
    await answer_all();
    expect(ui_store.showAdd).toBe(false);
  });

  it('closes after a submit when nothing new came in', async () => {
    await open_dialog();
    type_links(MAGNET_A);
    submit();
    await answer_all();
    expect(ui_store.showAdd).toBe(false);
  });

  it.each([
    ['Escape', press_escape],
    ['the backdrop', () => q<HTMLElement>('[data-add-dialog]').click()],
    ['x', () => q<HTMLButtonElement>('[data-dialog-dismiss]').click()],
    ['Cancel', () => q<HTMLButtonElement>('[data-dialog-cancel]').click()],
  ])('closes on %s while the request is in flight, with OK held off until then', async (_way, dismiss) => {
    await open_dialog();
    type_links(MAGNET_A);
    submit();
    expect(q<HTMLButtonElement>('[data-dialog-ok]').disabled).toBe(true);
    dismiss();
    flushSync();
    expect(ui_store.showAdd).toBe(false);
  });

  it('leaves a dialog opened after its own went away alone when a late answer comes', async () => {
    const old = await open_dialog();
    type_links(MAGNET_A);
    submit();
    // The page takes the dialog away (a logout) and a new one opens with a hand-over.
    unmount(old);
    mounted = mounted.filter((c) => c !== old);
    ui_store.showAdd = false;
    ui_store.openAddWithUrls(MAGNET_B);
    await open_dialog();
    await answer_all();
    expect(ui_store.showAdd).toBe(true);
    expect(links().value).toBe(MAGNET_B);
  });
});

describe('AddDialog with links the shell handed over', () => {
  // The shell's records reach the dialog through the page's drain; its acknowledgements are noted.
  const acknowledge = vi.fn();
  function hand_over(id: string, url: string) {
    void drain_once({
      drain: () => [{ id, kind: 'url', url }],
      ui: ui_store,
      api: { addFiles: async () => {}, torrentHashes: async () => [] },
      acknowledge,
    });
    flushSync();
  }

  it('tells the shell they are done with once submitted or dismissed, and not when the dialog goes with its page', async () => {
    acknowledge.mockClear();
    hand_over('dlg-a', MAGNET_A);
    const first = await open_dialog();
    expect(links().value).toBe(MAGNET_A);
    submit();
    expect(acknowledge).not.toHaveBeenCalled();
    await answer_all();
    expect(acknowledge.mock.calls).toEqual([[['dlg-a']]]);
    unmount(first);
    mounted = mounted.filter((c) => c !== first);

    hand_over('dlg-b', MAGNET_B);
    const second = await open_dialog();
    press_escape();
    expect(acknowledge.mock.calls.at(-1)).toEqual([['dlg-b']]);
    unmount(second);
    mounted = mounted.filter((c) => c !== second);

    // Open when the page goes (a reload, Kivo's end): the shell keeps it.
    hand_over('dlg-c', 'magnet:?xt=urn:btih:' + 'c'.repeat(40));
    const third = await open_dialog();
    unmount(third);
    mounted = mounted.filter((c) => c !== third);
    expect(acknowledge).toHaveBeenCalledTimes(2);
  });
});

/** A .torrent with `n` files in one folder. */
function many_files_torrent(n: number): Uint8Array {
  const s = (t: string) => `${new TextEncoder().encode(t).length}:${t}`;
  const files = Array.from({ length: n }, (_, i) => `d6:lengthi${100 + i}e4:pathl${s(`file-${i}.bin`)}ee`).join('');
  return new TextEncoder().encode(
    `d4:infod5:filesl${files}e${s('name')}${s('many')}12:piece lengthi16384e6:pieces20:${'x'.repeat(20)}ee`,
  );
}

describe('AddDialog with a long file list', () => {
  it('draws the rows a slice at a time, every file ticked and counted from the start', async () => {
    // jsdom's File cannot hand out its bytes; Node's can, as a browser's does.
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    ui_store.prefillFiles = [new NodeFile([many_files_torrent(250)], 'many.torrent') as unknown as File];
    open_dialog();
    const rows = () => document.querySelectorAll('[data-add-entry] [data-file-path]').length;
    for (let i = 0; i < 200 && !document.querySelector('[data-add-entry]'); i++) {
      await new Promise((r) => setImmediate(r));
      flushSync();
    }
    expect(rows()).toBe(100);
    expect(q('[data-add-entry] [data-badge]').textContent).toMatch(/^250\/250 · /);
    vi.advanceTimersByTime(0);
    flushSync();
    expect(rows()).toBe(200);
    vi.runAllTimers();
    flushSync();
    expect(rows()).toBe(250);
    expect(
      [...document.querySelectorAll<HTMLInputElement>('[data-add-entry] [data-file-path]')].every((b) => b.checked),
    ).toBe(true);
  });
});

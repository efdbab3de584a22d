import { describe, expect, it, vi } from 'vitest';
import type { AddRequest, AddTargets } from './add_flow';
import { AddForm, type AddFormDeps } from './add_form.svelte';

const MAGNET = 'magnet:?xt=urn:btih:' + 'a'.repeat(40);

function setup(
  send: (req: AddRequest, targets: AddTargets) => Promise<void> = async () => {},
  supportsUploadBlock = false,
) {
  const deps = {
    torrents: { categories: { Films: { name: 'Films', savePath: '/films' } }, supportsUploadBlock, torrents: {} },
    ui: {
      magnetSelectQueue: [] as string[],
      magnetKeepStopped: [] as string[],
      prefillUrls: '',
      prefillFiles: [] as File[],
    },
    prefs: { magnetSelectFiles: false },
    toasts: { show: vi.fn(() => 1) },
    t: (key: string) => key,
    close: vi.fn(),
    submit_adds: vi.fn(send),
  } satisfies AddFormDeps;
  return { form: new AddForm(deps), deps };
}

const torrent = (name: string) => new File([new Uint8Array([1, 2, 3])], name);

describe('AddForm.submit', () => {
  it('sends nothing and names the problem while there is nothing to add', async () => {
    const { form, deps } = setup();
    form.links = '  \n';
    await form.submit();
    expect(form.error).toBe('add.needInput');
    expect(deps.submit_adds).not.toHaveBeenCalled();
    expect(deps.close).not.toHaveBeenCalled();
  });

  it('sends nothing while a line of the links box is one the engine would not take, and names those lines', async () => {
    const { form, deps } = setup();
    form.links = `not a link\n${MAGNET}\n  MAGNET:?xt=urn:btih:${'b'.repeat(40)}  \n\nftp://host/a.torrent\nmagnet:?dn=no-topic`;
    await form.submit();
    expect(form.refusedLinks).toEqual(['not a link', `MAGNET:?xt=urn:btih:${'b'.repeat(40)}`, 'magnet:?dn=no-topic']);
    expect(deps.submit_adds).not.toHaveBeenCalled();
    expect(deps.close).not.toHaveBeenCalled();
    form.links = `${MAGNET}\nftp://host/a.torrent`;
    await form.submit();
    expect(form.refusedLinks).toEqual([]);
    expect(deps.submit_adds).toHaveBeenCalledTimes(1);
  });

  it('sends the options with the category path, and upload blocking only where the engine has it', async () => {
    for (const supported of [false, true]) {
      const { form, deps } = setup(undefined, supported);
      form.takeEnginePrefs({ start_paused_enabled: true, upload_disabled_mode: 2 });
      form.links = MAGNET;
      form.category = 'Films';
      await form.submit();
      expect(deps.submit_adds.mock.calls[0][0]).toMatchObject({
        links: MAGNET,
        category: 'Films',
        categorySavePath: '/films',
        engineAddsStopped: true,
        uploadDisabled: supported,
      });
      expect([form.links, deps.close.mock.calls.length]).toEqual(['', 1]);
    }
  });

  it('after a failed add keeps only what did not reach the engine, and stays open', async () => {
    const { form } = setup(async (req, targets) => {
      targets.sent?.('links');
      targets.sent?.(req.entries[0]);
      throw new Error('refused');
    });
    form.links = MAGNET;
    await form.entries.add([torrent('a.torrent'), torrent('b.torrent')]);
    await form.submit();
    expect(form.error).toBe('add.failed');
    expect(form.links).toBe('');
    expect(form.entries.items.map((e) => e.file.name)).toEqual(['b.torrent']);
    expect(form.submitting).toBe(false);
  });

  it('keeps what came in during the submit and does not close', async () => {
    let answer!: () => void;
    const { form, deps } = setup(() => new Promise<void>((resolve) => (answer = resolve)));
    form.links = MAGNET;
    const submitting = form.submit();
    expect(form.submitting).toBe(true);
    form.takeLinks('https://example.org/b.torrent');
    answer();
    await submitting;
    expect(form.links).toBe(`${MAGNET}\nhttps://example.org/b.torrent`);
    expect(deps.close).not.toHaveBeenCalled();
  });

  it('leaves everything alone when the dialog went away before the answer', async () => {
    let fail!: (e: Error) => void;
    const { form, deps } = setup(() => new Promise<void>((_resolve, reject) => (fail = reject)));
    form.links = MAGNET;
    const submitting = form.submit();
    form.dispose();
    fail(new Error('logged out'));
    await submitting;
    expect([form.error, form.links]).toEqual(['', MAGNET]);
    expect(deps.close).not.toHaveBeenCalled();
  });

  it('waits for the engine settings asked for at opening, so an early Add keeps a stopped start', async () => {
    for (const [name, answer, stopped] of [
      ['stopped', { add_stopped_enabled: true }, true],
      ['stopped (older name)', { start_paused_enabled: true }, true],
      ['started', { add_stopped_enabled: false }, false],
      ['no answer', null, false],
    ] as const) {
      const { form, deps } = setup();
      let reply!: () => void;
      form.loadEnginePrefs(
        new Promise((resolve, reject) => (reply = () => (answer ? resolve(answer) : reject(new Error('offline'))))),
      );
      form.links = MAGNET;
      const submitting = form.submit();
      await Promise.resolve();
      expect(deps.submit_adds, name).not.toHaveBeenCalled();
      expect(form.submitting, name).toBe(true);
      reply();
      await submitting;
      expect(deps.submit_adds.mock.calls[0][0].engineAddsStopped, name).toBe(stopped);
    }
  });

  it('waits for the Web API version too, and sends magnets to stop at their metadata only where the engine takes that', async () => {
    for (const [answer, held] of [
      ['2.8.19', true],
      ['2.8.2', false],
      [null, false],
    ] as const) {
      const { form, deps } = setup();
      let reply!: () => void;
      const version = new Promise<string>(
        (resolve, reject) => (reply = () => (answer ? resolve(answer) : reject(new Error('offline')))),
      );
      form.loadEnginePrefs(Promise.resolve({}), version);
      form.links = MAGNET;
      const submitting = form.submit();
      await Promise.resolve();
      expect(deps.submit_adds, String(answer)).not.toHaveBeenCalled();
      reply();
      await submitting;
      expect(deps.submit_adds.mock.calls[0][0].magnetStopCondition, String(answer)).toBe(held);
    }
  });
});

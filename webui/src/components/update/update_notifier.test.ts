import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { UpdateStatus } from '../../shell';
import { ToastStore } from '../../stores/toasts.svelte';
import { UPDATE_DOWNLOAD_PAGE, UpdateNotifier, cut_utf16, type UpdateNotifierDeps } from './update_notifier.svelte';

// A shell whose replies the test gives by hand, in the order the requests were sent.
function fake_shell({ in_shell = true, portable = false } = {}) {
  const sent: string[] = [];
  const pending: ((s: UpdateStatus) => void)[] = [];
  let progress: ((p: number | null) => void) | null = null;
  const request = (kind: string) => () =>
    new Promise<UpdateStatus>((resolve) => {
      sent.push(kind);
      pending.push(resolve);
    });
  const toasts = new ToastStore();
  const opened: string[] = [];
  const deps: UpdateNotifierDeps = {
    host: {
      updates: in_shell,
      install_kind: () => (portable ? 'portable' : 'installed'),
      request_update_check: request('check'),
      request_update_install: request('install'),
      on_update_progress: (h) => (progress = h),
      open_external_url: (u) => opened.push(u),
    },
    toasts,
    t: (key, params) => (params ? `${key} ${JSON.stringify(params)}` : key),
  };
  return {
    deps,
    toasts,
    sent,
    opened,
    notifier: new UpdateNotifier(deps),
    /** Answers the oldest request still waiting. */
    async reply(status: UpdateStatus) {
      await vi.advanceTimersByTimeAsync(0);
      pending.shift()!(status);
      await vi.advanceTimersByTimeAsync(0);
    },
    progress: (p: number | null) => progress?.(p),
    has_progress: () => progress !== null,
    shown: () => toasts.items.map((t) => ({ kind: t.kind, title: t.title, body: t.body, action: t.action?.label })),
  };
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('silent check', () => {
  it('runs once, 4 s after the start, and offers an available update', async () => {
    const s = fake_shell();
    s.notifier.start_update_notifier();
    s.notifier.start_update_notifier();
    await vi.advanceTimersByTimeAsync(3999);
    expect(s.sent).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(s.sent).toEqual(['check']);
    await s.reply({ status: 'available', version: '0.3.46', notes: 'Faster sync' });
    expect(s.shown()).toEqual([
      { kind: 'info', title: 'update.available {"version":"0.3.46"}', body: 'Faster sync', action: 'update.install' },
    ]);
    await vi.advanceTimersByTimeAsync(60000);
    expect(s.sent).toEqual(['check']);
    expect(s.toasts.items).toHaveLength(1); // stays until dismissed
  });

  it.each([
    ['latest', { status: 'latest' } as UpdateStatus],
    ['error', { status: 'error', detail: 'timeout' } as UpdateStatus],
    ['no version', { status: 'available', version: '', notes: null } as UpdateStatus],
  ])('shows nothing for %s', async (_, reply) => {
    const s = fake_shell();
    s.notifier.start_update_notifier();
    await vi.advanceTimersByTimeAsync(4000);
    await s.reply(reply);
    expect(s.shown()).toEqual([]);
  });

  it('does nothing outside the shell', async () => {
    const s = fake_shell({ in_shell: false });
    s.notifier.start_update_notifier();
    await vi.advanceTimersByTimeAsync(10000);
    expect(s.sent).toEqual([]);
  });

  it.each([null, ''])('has no body for notes %j; a newer offer replaces the old toast', async (notes) => {
    const s = fake_shell();
    s.notifier.show_update_available_toast('0.3.46', 'old');
    s.notifier.show_update_available_toast('0.3.47', notes);
    expect(s.shown()).toEqual([
      { kind: 'info', title: 'update.available {"version":"0.3.47"}', body: undefined, action: 'update.install' },
    ]);
  });
});

describe('installation', () => {
  it('shows the download progress of an installed copy', async () => {
    const s = fake_shell();
    s.notifier.show_update_available_toast('0.3.46', null);
    const done = s.notifier.install_update_from_page();
    expect(s.sent).toEqual(['install']);
    expect(s.shown()).toEqual([{ kind: 'info', title: 'update.downloading', body: '0%', action: undefined }]);
    const bodies: (string | undefined)[] = [];
    for (const p of [42, null, 150]) {
      s.progress(p);
      bodies.push(s.toasts.items[0].body);
    }
    expect(bodies).toEqual(['42%', '…', '150%']);
    await s.reply({ status: 'latest' });
    await done;
    expect(s.shown()).toEqual([]);
  });

  it('reports a failure with the start of its detail and the way to the download page', async () => {
    const s = fake_shell();
    const done = s.notifier.install_update_from_page();
    s.toasts.dismiss(s.toasts.items[0].id); // the user closes the progress toast
    s.progress(50);
    await s.reply({ status: 'error', detail: 'x'.repeat(300) });
    await done;
    expect(s.shown()).toEqual([
      { kind: 'error', title: 'update.failed', body: 'x'.repeat(140), action: 'update.openDownload' },
    ]);
    s.toasts.items[0].action!.run();
    expect(s.opened).toEqual([UPDATE_DOWNLOAD_PAGE]);
    expect(UPDATE_DOWNLOAD_PAGE).toMatch(/^https:\/\/.*\/#download$/);
  });

  it('prepares a portable copy without progress', async () => {
    const s = fake_shell({ portable: true });
    void s.notifier.install_update_from_page();
    expect(s.shown()).toEqual([{ kind: 'info', title: 'update.preparing', body: undefined, action: undefined }]);
    expect(s.has_progress()).toBe(false);
    await s.reply({ status: 'error', detail: '' });
    expect(s.shown()).toEqual([
      { kind: 'error', title: 'update.failed', body: undefined, action: 'update.openDownload' },
    ]);
  });

  it('cuts a detail without splitting a surrogate pair', () => {
    const emoji = '\u{1F600}';
    expect(cut_utf16('a'.repeat(139) + emoji + 'b', 140)).toBe('a'.repeat(139));
    expect(cut_utf16('a'.repeat(138) + emoji + 'b', 140)).toBe('a'.repeat(138) + emoji);
    expect(cut_utf16('short', 140)).toBe('short');
  });
});

describe('one request at a time', () => {
  it('sends an install asked for during a check only after the check was answered', async () => {
    const s = fake_shell();
    const check = s.notifier.check_updates_now();
    expect(s.notifier.busy).toBe(true);
    const install = s.notifier.install_update_from_page();
    await vi.advanceTimersByTimeAsync(0);
    expect(s.sent).toEqual(['check']);
    await s.reply({ status: 'available', version: '0.3.46', notes: null });
    expect(await check).toEqual({ status: 'available', version: '0.3.46', notes: null });
    expect(s.sent).toEqual(['check', 'install']);
    // The check's reply did not end the install.
    expect(s.shown().map((t) => t.title)).toContain('update.downloading');
    await s.reply({ status: 'error', detail: 'bad signature' });
    await install;
    expect(s.shown().map((t) => t.title)).toContain('update.failed');
    expect(s.notifier.busy).toBe(false);
  });

  it('skips the silent check while a request waits', async () => {
    const s = fake_shell();
    s.notifier.start_update_notifier();
    void s.notifier.check_updates_now();
    await vi.advanceTimersByTimeAsync(4000);
    expect(s.sent).toEqual(['check']);
  });
});

describe('about section', () => {
  it.each([
    [{ status: 'latest' }, { status: 'latest', detail: '', version: '' }],
    [
      { status: 'error', detail: 'd'.repeat(300) },
      { status: 'error', detail: 'd'.repeat(300), version: '' },
    ],
    [
      { status: 'available', version: '0.4.0', notes: null },
      { status: 'available', detail: '', version: '0.4.0' },
    ],
  ])('keeps the last reply %j', async (reply, about) => {
    const s = fake_shell();
    const done = s.notifier.check_from_about();
    expect(s.notifier.about.status).toBe('checking');
    await s.reply(reply as UpdateStatus);
    await done;
    expect({ ...s.notifier.about }).toEqual(about);
    // A manual check that finds an update offers it in a toast too.
    expect(s.toasts.items.length).toBe(reply.status === 'available' ? 1 : 0);
  });
});

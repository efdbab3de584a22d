// The page's side of self-update: a silent check a few seconds after start, the toast that offers
// an update, the installation with its progress, and the state of the about section's controls.
// Check and install answer through one reply slot of the shell, so only one request is in flight
// at a time; a request made meanwhile waits for the one before it.
import type { Host, UpdateStatus } from '../../shell';
import type { ToastInput, Translate } from '../app/types';
import { DOWNLOAD_URL } from '../settings/site';

export const UPDATE_CHECK_DELAY_MS = 4000;
/** The product site's download page (the site is a build setting). */
export const UPDATE_DOWNLOAD_PAGE = DOWNLOAD_URL;
/** How much of a failure's detail the failure toast shows, in UTF-16 code units. */
export const FAILURE_DETAIL_UNITS = 140;

export interface UpdateNotifierDeps {
  host: Pick<
    Host,
    | 'updates'
    | 'install_kind'
    | 'request_update_check'
    | 'request_update_install'
    | 'on_update_progress'
    | 'open_external_url'
  >;
  toasts: {
    show(toast: ToastInput, duration?: number): number;
    dismiss(id: number): void;
    items: { id: number; body?: string }[];
  };
  t: Translate;
}

/** The first `units` UTF-16 code units of `text`, one fewer when the cut would split a surrogate pair. */
export function cut_utf16(text: string, units: number): string {
  if (text.length <= units) return text;
  const last = text.charCodeAt(units - 1);
  return text.slice(0, last >= 0xd800 && last <= 0xdbff ? units - 1 : units);
}

export class UpdateNotifier {
  /** The about section's state; it outlives the settings dialog. */
  about = $state({ status: 'idle', detail: '', version: '' });
  /** True while an update request waits for the shell. */
  busy = $state(false);

  #deps: UpdateNotifierDeps;
  #armed = false;
  #available_toast: number | null = null;
  #tail: Promise<unknown> = Promise.resolve();
  #waiting = 0;

  constructor(deps: UpdateNotifierDeps) {
    this.#deps = deps;
  }

  /** Schedules the silent check once per page, where the program updates itself. */
  start_update_notifier(): void {
    if (!this.#deps.host.updates || this.#armed) return;
    this.#armed = true;
    setTimeout(() => void this.run_silent_update_check(), UPDATE_CHECK_DELAY_MS);
  }

  async run_silent_update_check(): Promise<void> {
    // The user has already asked for something; the silent check has nothing to add.
    if (this.busy) return;
    const reply = await this.#one_at_a_time(this.#deps.host.request_update_check);
    if (reply.status === 'available' && reply.version)
      this.show_update_available_toast(reply.version, reply.notes ?? null);
  }

  show_update_available_toast(version: string, notes: string | null): void {
    const { toasts, t } = this.#deps;
    if (this.#available_toast !== null) toasts.dismiss(this.#available_toast);
    this.#available_toast = toasts.show(
      {
        kind: 'info',
        title: t('update.available', { version }),
        ...(notes ? { body: notes } : {}),
        action: { label: t('update.install'), run: () => void this.install_update_from_page() },
      },
      0,
    );
  }

  async install_update_from_page(): Promise<void> {
    const { toasts, t } = this.#deps;
    if (this.#available_toast !== null) {
      toasts.dismiss(this.#available_toast);
      this.#available_toast = null;
    }
    const portable = this.#deps.host.install_kind() === 'portable';
    const progress = toasts.show(
      portable
        ? { kind: 'info', title: t('update.preparing') }
        : { kind: 'info', title: t('update.downloading'), body: '0%' },
      0,
    );
    if (!portable) {
      this.#deps.host.on_update_progress((percent) => {
        const toast = toasts.items.find((x) => x.id === progress);
        if (toast) toast.body = percent == null ? '…' : `${percent}%`;
      });
    }
    const reply = await this.#one_at_a_time(this.#deps.host.request_update_install);
    toasts.dismiss(progress);
    if (reply.status !== 'error') return;
    toasts.show(
      {
        kind: 'error',
        title: t('update.failed'),
        ...(reply.detail ? { body: cut_utf16(reply.detail, FAILURE_DETAIL_UNITS) } : {}),
        ...(UPDATE_DOWNLOAD_PAGE
          ? {
              action: {
                label: t('update.openDownload'),
                run: () => this.#deps.host.open_external_url(UPDATE_DOWNLOAD_PAGE),
              },
            }
          : {}),
      },
      0,
    );
  }

  async check_updates_now(): Promise<UpdateStatus> {
    const reply = await this.#one_at_a_time(this.#deps.host.request_update_check);
    if (reply.status === 'available' && reply.version)
      this.show_update_available_toast(reply.version, reply.notes ?? null);
    return reply;
  }

  /** The about section's check button. */
  async check_from_about(): Promise<void> {
    this.about.status = 'checking';
    const reply = (await this.check_updates_now()) as { status: string; detail?: string; version?: string };
    this.about.status = reply.status;
    this.about.detail = reply.detail ?? '';
    this.about.version = reply.version ?? '';
  }

  // Runs `send` after every request made before it has been answered.
  #one_at_a_time(send: () => Promise<UpdateStatus>): Promise<UpdateStatus> {
    // Sent at once when nothing waits, so the shell gets it in the same turn.
    const run = this.#waiting === 0 ? send() : this.#tail.then(send);
    this.#waiting++;
    this.busy = true;
    this.#tail = run.catch(() => {});
    return run.finally(() => {
      this.#waiting--;
      this.busy = this.#waiting > 0;
    });
  }
}

// What the title bar's close button and the close dialog's choices do.
import { settle_pending_adds } from '../app/drain';

export interface ClosePrefs {
  askOnClose: boolean;
  closeToTray: boolean;
  save(): void;
}

export interface CloseShell {
  hide_to_tray(): void;
  quit_app(): void;
}

/**
 * The quit step for the close controls and the tray's Quit: the torrents handed over by the shell and
 * the deletes still in their undo window reach the engine first, since the engine ends with Kivo.
 */
export function quit_after_deletes(
  store: { sendPendingDeletes(): Promise<void> },
  quit: () => void,
  settle_adds: () => Promise<void> = settle_pending_adds,
): () => void {
  return () => void Promise.all([settle_adds(), store.sendPendingDeletes()]).then(quit);
}

export function request_window_close(prefs: ClosePrefs, ui: { showCloseDialog: boolean }, shell: CloseShell): void {
  if (prefs.askOnClose) ui.showCloseDialog = true;
  else if (prefs.closeToTray) shell.hide_to_tray();
  else shell.quit_app();
}

export function choose_close(
  kind: 'tray' | 'quit',
  dontAsk: boolean,
  prefs: ClosePrefs,
  ui: { showCloseDialog: boolean },
  shell: CloseShell,
): void {
  if (dontAsk) {
    prefs.askOnClose = false;
    prefs.closeToTray = kind === 'tray';
    prefs.save();
  }
  if (kind === 'tray') {
    shell.hide_to_tray();
    ui.showCloseDialog = false;
  } else {
    // The dialog stays up while the application ends.
    shell.quit_app();
  }
}

// Shell services the shell host calls directly through the IPC object and the global API object.
import type { AutostartControl, WindowControls } from './host';
import { navigate_page } from './send';
import { SHELL_API, SHELL_IPC, type InvokeArgs } from './shell_objects';

/** Invokes an IPC command; rejects when the page has no shell to ask. */
export async function shell_invoke(command: string, args?: InvokeArgs): Promise<unknown> {
  if (!SHELL_IPC) throw new Error('The page is not running in the Kivo desktop app');
  return SHELL_IPC.invoke(command, args);
}

/** The controller of the main window, or null when there is no shell to ask. */
export function main_window_controls(): WindowControls | null {
  const module = SHELL_API?.window;
  if (module && typeof module.getCurrentWindow === 'function') return module.getCurrentWindow();
  if (!SHELL_IPC) return null;
  const ipc = SHELL_IPC;
  const call = (command: string) => async () => {
    await ipc.invoke(command, { label: 'main' });
  };
  return {
    minimize: call('plugin:window|minimize'),
    toggleMaximize: call('plugin:window|toggle_maximize'),
    close: call('plugin:window|close'),
  };
}

/** Calls `handler` with the payload of every shell event `name`; nothing without the event module. */
export function listen_shell_event(name: string, handler: (payload: unknown) => void): void {
  const events = SHELL_API?.event;
  if (!events || typeof events.listen !== 'function') return;
  try {
    Promise.resolve(events.listen(name, (e) => handler(e?.payload))).catch(() => {});
  } catch {
    // No subscription: the page works without shell events.
  }
}

/** True for an absolute http or https address. */
export function is_web_url(url: string): boolean {
  try {
    const scheme = new URL(url).protocol;
    return scheme === 'http:' || scheme === 'https:';
  } catch {
    return false;
  }
}

/**
 * Opens a web link in the user's browser. Only http and https links: any other scheme would run in
 * the page (javascript:) or reach local files (file:).
 */
export function open_external_url(url: string): void {
  // The shell's navigation hook opens http(s) links in the browser and keeps the page. There is
  // no second way: the shell's opener command is granted no URL.
  if (is_web_url(url)) navigate_page(url);
}

export async function show_desktop_notification(title: string, body: string): Promise<void> {
  try {
    let granted = Boolean(await shell_invoke('plugin:notification|is_permission_granted'));
    if (!granted) granted = (await shell_invoke('plugin:notification|request_permission')) === 'granted';
    if (granted) await shell_invoke('plugin:notification|notify', { options: { title, body } });
  } catch {
    // Notifications are a courtesy.
  }
}

/** Start with the system, through the shell's autostart service. */
export const shell_autostart: AutostartControl = {
  available(): boolean {
    return true;
  },
  async isEnabled(): Promise<boolean> {
    try {
      return Boolean(await shell_invoke('plugin:autostart|is_enabled'));
    } catch {
      return false;
    }
  },
  async set(on: boolean): Promise<void> {
    try {
      await shell_invoke(on ? 'plugin:autostart|enable' : 'plugin:autostart|disable');
    } catch {
      // The settings toggle re-reads the state.
    }
  },
};

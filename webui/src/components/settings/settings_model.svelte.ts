// The settings dialog's state: the chosen section, the engine form with its load-and-save cycle, and
// the controls that act at once (start with the system, start minimized, default handler, data folder,
// upload mode). It lives as long as the page, so the section and the fields survive a closing.
import type { StringKey } from '../../i18n';
import type { Host } from '../../shell';
import type { Prefs } from '../../stores';
import {
  check_engine_form,
  ENGINE_FORM_DEFAULTS,
  INITIAL_LOAD,
  parse_interfaces,
  PROXY_UNKNOWN,
  read_engine_form,
  write_engine_prefs,
  type EngineForm,
  type FormMessage,
  type LoadedForm,
  type NetworkInterface,
} from './engine_form';
import { native_join } from '../common/native_path';
import { save_error_text, save_with_retry } from './save_cycle';
import { ENGINE_SECTIONS, type SectionId } from './sections';

export interface SettingsDeps {
  api: {
    getPreferences(): Promise<Record<string, unknown>>;
    setPreferences(prefs: Record<string, unknown>): Promise<void>;
    networkInterfaces(): Promise<unknown[]>;
  };
  host: Pick<
    Host,
    | 'autostart'
    | 'install_kind'
    | 'shell_version'
    | 'shell_data_dir'
    | 'set_default_handler'
    | 'send_start_minimized'
    | 'shell_open_path'
    | 'pick_folder'
    | 'request_data_dir_change'
  >;
  prefs: Pick<Prefs, 'startMinimized' | 'uploadWarnAck'> & { save(): void };
  ui: { showSettings: boolean };
  torrents: { supportsUploadBlock: boolean; defaultSavePath: string; sendPendingDeletes(): Promise<void> };
  confirm(message: string): boolean;
  wait(ms: number): Promise<void>;
  t(key: StringKey, params?: Record<string, string>): string;
}

export class SettingsModel {
  section = $state<SectionId>('general');
  autostartAvailable: boolean;
  autostartOn = $state(false);
  defaultHandlerDone = $state(false);
  versionText = $state('');
  portable: boolean;
  loaded = $state(false);
  loadFailed = $state(false);
  saving = $state(false);
  saveError = $state('');
  form = $state<EngineForm>({ ...ENGINE_FORM_DEFAULTS });
  interfaces = $state.raw<NetworkInterface[]>([]);
  /** Proxy types beyond the usual three that the last read brought: SOCKS4, or one this page does not know. */
  proxyChoices = $state.raw<{ socks4: boolean; unknown: string | null }>({ socks4: false, unknown: null });
  uploadWarning = $state(false);
  pendingUploadMode = $state(0);
  uploadWarnDontShow = $state(false);
  /** What the fields say about their values, by field; a new read replaces the form, so this follows. */
  readonly messages: Partial<Record<keyof EngineForm, FormMessage>> = $derived.by(() => {
    const out: Partial<Record<keyof EngineForm, FormMessage>> = {};
    for (const m of check_engine_form(this.form, this.#loaded)) out[m.field] = m;
    return out;
  });

  /** The last read of the engine: an emptied number field falls back to it. */
  #loaded: LoadedForm = INITIAL_LOAD;
  #opening = 0;
  #saveRun = 0;
  #autostartChange = 0;
  #deps: SettingsDeps;

  constructor(deps: SettingsDeps) {
    this.#deps = deps;
    this.autostartAvailable = deps.host.autostart.available();
    this.portable = deps.host.install_kind() === 'portable';
    this.versionText = deps.host.shell_version();
  }

  get showsFooter(): boolean {
    return ENGINE_SECTIONS.includes(this.section);
  }

  get canSave(): boolean {
    return this.loaded && !this.saving;
  }

  /** Each opening reads the engine's preferences again, over any unsaved edits. */
  async open(): Promise<void> {
    const opening = ++this.#opening;
    const { api, host, torrents } = this.#deps;
    this.loaded = false;
    this.loadFailed = false;
    if (this.autostartAvailable) void this.#readAutostart(this.#autostartChange);
    if (!this.versionText) this.versionText = host.shell_version();
    let prefs: Record<string, unknown>;
    try {
      prefs = await api.getPreferences();
    } catch {
      if (opening === this.#opening) this.loadFailed = true;
      return;
    }
    if (opening !== this.#opening) return;
    this.#loaded = read_engine_form(prefs);
    this.form = { ...this.#loaded.form };
    this.proxyChoices = {
      socks4: this.form.proxyType === 'SOCKS4',
      unknown: this.form.proxyType === PROXY_UNKNOWN ? String(this.#loaded.proxyRaw) : null,
    };
    torrents.supportsUploadBlock = 'upload_disabled_mode' in prefs;
    void api.networkInterfaces().then(
      (list) => {
        if (opening === this.#opening) this.interfaces = parse_interfaces(list);
      },
      () => {},
    );
    this.loaded = true;
  }

  /** Closing also drops a save in flight: its late answer changes nothing here. */
  close(): void {
    this.#saveRun++;
    this.saving = false;
    this.saveError = '';
    this.uploadWarning = false;
    this.#deps.ui.showSettings = false;
  }

  /** The object Save sends, built from the form. */
  savePayload(): Record<string, unknown> {
    return write_engine_prefs(this.form, this.#loaded, this.#deps.torrents.supportsUploadBlock);
  }

  /** Sends the form; a field with an error keeps it from being sent and its section is shown. */
  async save(): Promise<void> {
    if (!this.canSave) return;
    const refused = check_engine_form(this.form, this.#loaded).find((m) => m.error);
    if (refused) {
      this.section = refused.section;
      return;
    }
    const { api, torrents, wait, t } = this.#deps;
    const run = ++this.#saveRun;
    this.saving = true;
    this.saveError = '';
    const prefs = this.savePayload();
    try {
      const outcome = await save_with_retry((p) => api.setPreferences(p), prefs, wait);
      if (run !== this.#saveRun) return;
      if (outcome.ok) {
        // "Open downloads" follows the new default folder at once.
        torrents.defaultSavePath = String(prefs.save_path ?? '');
        this.close();
      } else {
        this.saveError = save_error_text(outcome.error, t);
      }
    } finally {
      if (run === this.#saveRun) this.saving = false;
    }
  }

  // Start with the system: the box shows what the shell reports after the change, not the wish.
  async setAutostart(on: boolean): Promise<void> {
    const change = ++this.#autostartChange;
    this.autostartOn = on;
    await this.#deps.host.autostart.set(on);
    await this.#readAutostart(change);
  }

  async #readAutostart(change: number): Promise<void> {
    const on = await this.#deps.host.autostart.isEnabled();
    if (change === this.#autostartChange) this.autostartOn = on;
  }

  setStartMinimized(on: boolean): void {
    const { prefs, host } = this.#deps;
    prefs.startMinimized = on;
    prefs.save();
    host.send_start_minimized(on);
  }

  setDefaultHandler(): void {
    if (this.#deps.host.set_default_handler()) this.defaultHandlerDone = true;
  }

  /** The data folder's `logs`, joined the way the folder itself is written. */
  logFolder(): string {
    const dir = this.#deps.host.shell_data_dir();
    return dir ? native_join(dir, 'logs') : '';
  }

  openLogFolder(): void {
    const folder = this.logFolder();
    if (folder) this.#deps.host.shell_open_path(folder);
  }

  openDataFolder(): void {
    const dir = this.#deps.host.shell_data_dir();
    if (dir) this.#deps.host.shell_open_path(dir);
  }

  async changeDataFolder(): Promise<void> {
    const { host, confirm, t } = this.#deps;
    const folder = await host.pick_folder();
    if (folder && confirm(t('settings.dataMoveConfirm'))) await this.#restartInto(folder);
  }

  async resetDataFolder(): Promise<void> {
    const { confirm, t } = this.#deps;
    if (confirm(t('settings.dataResetConfirm'))) await this.#restartInto('');
  }

  // The restart ends the engine at once: deletes still in their undo window go to it first.
  async #restartInto(dir: string): Promise<void> {
    await this.#deps.torrents.sendPendingDeletes();
    this.#deps.host.request_data_dir_change(dir);
  }

  // Upload mode: leaving "allowed" asks first, until the user said not to ask again.
  chooseUploadMode(mode: number): void {
    if (mode === 0 || this.#deps.prefs.uploadWarnAck) {
      this.form.uploadMode = mode;
      return;
    }
    this.pendingUploadMode = mode;
    this.uploadWarnDontShow = false;
    this.uploadWarning = true;
  }

  confirmUploadWarning(): void {
    const { prefs } = this.#deps;
    this.form.uploadMode = this.pendingUploadMode;
    this.uploadWarning = false;
    if (this.uploadWarnDontShow) {
      prefs.uploadWarnAck = true;
      prefs.save();
    }
  }

  cancelUploadWarning(): void {
    this.uploadWarning = false;
  }
}

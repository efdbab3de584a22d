// The add dialog's state: the links, the chosen files and the options, the engine settings that the
// adds depend on, and the submit with what it leaves in the dialog.
import type { Category } from '../../api';
import type { UiStore } from '../../stores';
import type { ToastSink, Translate } from '../app/types';
import { EntryList } from './add_entries.svelte';
import { refused_links, submit_adds, submit_problem, takes_stop_condition, type AddFileEntry } from './add_flow';

export interface AddFormDeps {
  torrents: { categories: Record<string, Category>; supportsUploadBlock: boolean; torrents: Record<string, unknown> };
  ui: Pick<UiStore, 'magnetSelectQueue' | 'magnetKeepStopped' | 'prefillUrls' | 'prefillFiles'>;
  prefs: { magnetSelectFiles: boolean };
  toasts: ToastSink;
  t: Translate;
  /** Closes the dialog. */
  close(): void;
  /** The shell's pending adds with these ids reached the engine with the links. */
  linksDone?(ids: string[]): void;
  submit_adds?: typeof submit_adds;
}

export class AddForm {
  links = $state('');
  readonly entries = new EntryList();
  category = $state('');
  savePath = $state('');
  startStopped = $state(false);
  uploadDisabled = $state(false);
  submitting = $state(false);
  error = $state('');
  /** The lines of the links box that the last submit refused: the engine would not take them. */
  refusedLinks = $state<string[]>([]);
  /** The engine adds new torrents stopped (its own setting). */
  engineAddsStopped = false;
  /** The engine can stop a magnet once it has its file list. */
  engineStopsAtMetadata = false;
  /** The ids of the shell's pending adds that brought links into the dialog. */
  linkIds: string[] = [];

  #deps: AddFormDeps;
  // The engine's settings asked for when the dialog opened: a submit waits for them, since without
  // them it would start torrents the engine is set to add stopped.
  #engine_prefs: Promise<void> | null = null;
  // A submit outlives its dialog only when the page takes the dialog away (a logout); its answer
  // must not touch the next one.
  #gone = false;

  constructor(deps: AddFormDeps) {
    this.#deps = deps;
  }

  /** The dialog went away. */
  dispose(): void {
    this.#gone = true;
  }

  /** Links handed over by the rest of the page join those already typed; `ids` of the shell's pending adds. */
  takeLinks(text: string, ids: readonly string[] = []): void {
    this.links = this.links.trim() ? `${this.links.trimEnd()}\n${text}` : text;
    this.linkIds = [...this.linkIds, ...ids];
  }

  // The links were added: the pending adds that brought them are done with.
  #links_done(ids: string[]): void {
    if (ids.length === 0) return;
    this.linkIds = this.linkIds.filter((id) => !ids.includes(id));
    this.#deps.linksDone?.(ids);
  }

  /**
   * Takes the engine's settings and its Web API version once the requests answer; a failed request
   * leaves the defaults.
   */
  loadEnginePrefs(request: Promise<Record<string, unknown>>, api_version?: Promise<string>): void {
    const pending = Promise.all([
      request.then(
        (prefs) => this.takeEnginePrefs(prefs),
        () => {},
      ),
      (api_version ?? Promise.resolve('')).then(
        (version) => (this.engineStopsAtMetadata = takes_stop_condition(version)),
        () => {},
      ),
    ]).then(() => {});
    this.#engine_prefs = pending;
    void pending.then(() => {
      if (this.#engine_prefs === pending) this.#engine_prefs = null;
    });
  }

  /** The engine's settings that decide how the adds are sent. */
  takeEnginePrefs(prefs: Record<string, unknown>): void {
    if (this.#deps.torrents.supportsUploadBlock) this.uploadDisabled = Number(prefs.upload_disabled_mode ?? 0) !== 0;
    this.engineAddsStopped = (prefs.add_stopped_enabled ?? prefs.start_paused_enabled) === true;
  }

  async submit(): Promise<void> {
    if (this.submitting) return;
    const { torrents, ui, prefs, toasts, t } = this.#deps;
    const problem = submit_problem({ links: this.links, entries: this.entries.items });
    if (problem) {
      this.error = t(problem);
      return;
    }
    // Nothing is sent while a line is one the engine would drop without a word.
    this.refusedLinks = refused_links(this.links);
    if (this.refusedLinks.length > 0) return;
    this.submitting = true;
    this.error = '';
    if (this.#engine_prefs) await this.#engine_prefs;
    if (this.#gone) {
      this.submitting = false;
      return;
    }
    const sent = { links: this.links, entries: [...this.entries.items] };
    const sent_ids = [...this.linkIds];
    // What reached the engine leaves the dialog also when a later add fails, so that another try
    // sends only what is left.
    let links_sent = false;
    const done: AddFileEntry[] = [];
    try {
      await (this.#deps.submit_adds ?? submit_adds)(
        {
          ...sent,
          category: this.category,
          savePath: this.savePath,
          startStopped: this.startStopped,
          engineAddsStopped: this.engineAddsStopped,
          categorySavePath: String(torrents.categories[this.category]?.savePath ?? ''),
          uploadDisabled: torrents.supportsUploadBlock && this.uploadDisabled,
          magnetSelectFiles: prefs.magnetSelectFiles,
          magnetStopCondition: this.engineStopsAtMetadata,
        },
        {
          hashes: () => Object.keys(torrents.torrents),
          queueMagnet: (hash, keep_stopped) => {
            ui.magnetSelectQueue = [...ui.magnetSelectQueue, hash];
            if (keep_stopped) ui.magnetKeepStopped = [...ui.magnetKeepStopped, hash];
          },
          unmatched: (name) => toasts.show({ kind: 'error', title: t('add.selectionFailed'), body: name }, 0),
          sent: (what) => (what === 'links' ? (links_sent = true) : done.push(what)),
        },
      );
      if (this.#gone) return;
      if (links_sent) this.#links_done(sent_ids);
      // What the user or the page added meanwhile stays in the dialog for another submit.
      if (this.links === sent.links) this.links = '';
      for (const entry of sent.entries) this.entries.remove(entry);
      const more = this.links.trim() !== '' || this.entries.items.length > 0;
      if (!more && !ui.prefillUrls && ui.prefillFiles.length === 0) this.#deps.close();
    } catch {
      if (this.#gone) return;
      this.error = t('add.failed');
      if (links_sent) this.#links_done(sent_ids);
      if (links_sent && this.links === sent.links) this.links = '';
      for (const entry of done) this.entries.remove(entry);
    } finally {
      this.submitting = false;
    }
  }
}

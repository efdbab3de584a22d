// The tag dialog's list: names added while it is open, and which of them it created.
import type { EngineApiType } from '../../api';
import { split_tags } from '../../stores';
import { Submission } from '../common/submission.svelte';

type Api = Pick<EngineApiType, 'createTags' | 'deleteTags'>;

export class TagForm {
  input = $state('');
  added = $state<string[]>([]);
  created: string[] = [];
  readonly #submission = new Submission();

  constructor(
    private readonly api: Api,
    /** The engine's tags as the page knows them now. */
    private readonly known_tags: () => readonly string[],
  ) {}

  get busy(): boolean {
    return this.#submission.busy;
  }

  /**
   * Creates the typed names not added yet; on failure the input keeps its text. An answer that
   * comes after the dialog closed changes nothing.
   */
  async add(): Promise<void> {
    const names = split_tags(this.input).filter((n) => !this.added.includes(n));
    if (names.length === 0) {
      this.input = '';
      return;
    }
    const before = new Set(this.known_tags());
    await this.#submission.run(
      () => this.api.createTags(names),
      () => {
        this.created.push(...names.filter((n) => !before.has(n)));
        this.added = [...this.added, ...names];
        this.input = '';
      },
    );
  }

  /** Drops a chip; a tag this dialog created also leaves the engine. */
  remove(name: string): void {
    if (this.created.includes(name)) {
      this.created = this.created.filter((n) => n !== name);
      this.api.deleteTags([name]).catch(() => {});
    }
    this.added = this.added.filter((n) => n !== name);
  }

  reset(): void {
    this.#submission.drop();
    this.input = '';
    this.added = [];
    this.created = [];
  }
}

// The page-wide search: the query, the engine's results of the running search and how they are
// filtered and sorted. It outlives the search view, so a search keeps polling while the user looks
// elsewhere. Every start, stop and reset raises the generation, which voids the answers still on
// their way for the search it replaced.
import { EngineApi, type EngineApiType, type SearchResult } from '../api';
import { initial_dir, search_rows, type SearchSortKey, type SortDir } from './search_rows';

export const SEARCH_POLL_MS = 1500;

export type SearchApi = Pick<EngineApiType, 'searchStart' | 'searchResults' | 'searchStop'>;

const result_list = (v: unknown): SearchResult[] => (Array.isArray(v) ? (v as SearchResult[]) : []);

export class SearchStore {
  query = $state('');
  results = $state.raw<SearchResult[]>([]);
  searching = $state(false);
  hasSearched = $state(false);
  sortKey = $state<SearchSortKey>('seeds');
  sortDir = $state<SortDir>('desc');
  filterText = $state('');
  hideDead = $state(false);
  /** The engine's id of the current search. */
  searchId: number | null = null;

  rows = $derived(
    search_rows(this.results, {
      filterText: this.filterText,
      hideDead: this.hideDead,
      sortKey: this.sortKey,
      sortDir: this.sortDir,
    }),
  );

  #api: SearchApi;
  #generation = 0;
  #timer: ReturnType<typeof setInterval> | null = null;
  #polling = false;

  constructor(api: SearchApi) {
    this.#api = api;
  }

  async start(): Promise<void> {
    const pattern = this.query.trim();
    if (!pattern) return;
    const generation = ++this.#generation;
    this.#end_search();
    this.results = [];
    this.searching = true;
    this.hasSearched = true;
    let id: number;
    try {
      id = await this.#api.searchStart(pattern);
    } catch {
      if (generation === this.#generation) this.searching = false;
      return;
    }
    if (generation !== this.#generation) {
      void this.#api.searchStop(id);
      return;
    }
    this.searchId = id;
    this.#timer = setInterval(() => void this.#poll(generation, id), SEARCH_POLL_MS);
  }

  /** Ends the search; its results stay. */
  stop(): void {
    this.#generation++;
    this.searching = false;
    this.#end_search();
  }

  reset(): void {
    this.stop();
    this.query = '';
    this.results = [];
    this.filterText = '';
    this.hideDead = false;
    this.hasSearched = false;
  }

  toggleSort(key: SearchSortKey): void {
    if (key === this.sortKey) {
      this.sortDir = this.sortDir === 'asc' ? 'desc' : 'asc';
    } else {
      this.sortKey = key;
      this.sortDir = initial_dir(key);
    }
  }

  #end_search(): void {
    if (this.#timer !== null) clearInterval(this.#timer);
    this.#timer = null;
    this.#polling = false;
    if (this.searchId !== null) {
      void this.#api.searchStop(this.searchId);
      this.searchId = null;
    }
  }

  async #poll(generation: number, id: number): Promise<void> {
    // A slow answer is not asked for twice.
    if (generation !== this.#generation || this.#polling) return;
    this.#polling = true;
    try {
      const reply = await this.#api.searchResults(id);
      if (generation !== this.#generation) return;
      this.results = result_list(reply?.results);
      if (reply?.status !== 'Running') this.#finish();
    } catch {
      if (generation === this.#generation) this.#finish();
    } finally {
      if (generation === this.#generation) this.#polling = false;
    }
  }

  /** The engine is done with the search (or cannot be asked): the poll ends, the id stays. */
  #finish(): void {
    this.searching = false;
    if (this.#timer !== null) clearInterval(this.#timer);
    this.#timer = null;
  }
}

export const search_store = new SearchStore(EngineApi);

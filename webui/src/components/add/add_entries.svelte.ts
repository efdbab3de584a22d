// The .torrent files chosen in the add dialog, each read and parsed as it arrives.
import type { AddFileEntry } from './add_flow';
import { read_torrent_file } from '../../parsing/read_torrent_file';

/** File rows of one entry that the add dialog draws at a time. */
export const LIST_STEP_ROWS = 100;

export function is_torrent_file(file: File): boolean {
  return file.name.toLowerCase().endsWith('.torrent');
}

/** Two choices of the same file have the same identity: its name, then its size. */
export function entry_identity(file: File): string {
  return `${file.name}\u0000${file.size}`;
}

export async function read_entry(file: File): Promise<AddFileEntry> {
  const read = await read_torrent_file(file);
  const parsed = read?.info ?? null;
  return {
    file,
    name: read?.name ?? file.name.replace(/\.torrent$/i, ''),
    size: read?.totalSize ?? file.size,
    parsed,
    checks: parsed ? parsed.files.map(() => true) : [],
  };
}

export class EntryList {
  items = $state<AddFileEntry[]>([]);
  // Identities listed or still being read, so that overlapping batches add a file once.
  #taken = new Set<string>();
  // The batch appended last; a later batch waits for it, so entries keep the order given.
  #last: Promise<void> = Promise.resolve();

  /** Appends the .torrent files that are not listed yet, in the given order, after earlier batches. */
  add(files: Iterable<File>): Promise<void> {
    const fresh = [...files].filter((f) => {
      const id = entry_identity(f);
      if (!is_torrent_file(f) || this.#taken.has(id)) return false;
      this.#taken.add(id);
      return true;
    });
    // Read at once, appended one after another as each is ready.
    const reads = fresh.map(read_entry);
    const turn = this.#last.then(async () => {
      for (const read of reads) {
        const entry = await read;
        if (this.#taken.has(entry_identity(entry.file))) this.items.push(entry);
      }
    });
    this.#last = turn.catch(() => {});
    return turn;
  }

  remove(entry: AddFileEntry): void {
    this.#taken.delete(entry_identity(entry.file));
    this.items = this.items.filter((e) => e !== entry);
  }

  clear(): void {
    this.#taken.clear();
    this.items = [];
  }
}

/** The size badge of an entry: "ticked/total · size" for several files, else the size alone. */
export function entry_badge(entry: AddFileEntry, format_size: (bytes: number) => string): string {
  const files = entry.parsed?.files;
  if (!files || files.length <= 1) return format_size(entry.size);
  const ticked = files.filter((_, i) => entry.checks[i]);
  const bytes = ticked.reduce((sum, f) => sum + f.size, 0);
  return `${ticked.length}/${files.length} · ${format_size(bytes)}`;
}

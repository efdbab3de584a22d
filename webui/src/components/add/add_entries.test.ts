import { File as NodeFile } from 'node:buffer';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { entry_badge, EntryList } from './add_entries.svelte';
import { FILE_LIST_LIMIT } from '../../parsing/torrent_file';
import { bencode } from '../../parsing/test_support';

const SAMPLE = readFileSync(join(__dirname, '../../parsing/fixtures/sample-album.torrent'));
// jsdom's File cannot hand out its bytes; Node's can, as a browser's does.
const file = (name: string, bytes: Uint8Array | string) => new NodeFile([bytes], name) as unknown as File;
const size = (n: number) => `${n} B`;

describe('EntryList', () => {
  it('keeps .torrent files of any case once each, in the order given', async () => {
    const list = new EntryList();
    const a = file('sample.TORRENT', SAMPLE);
    await list.add([a, file('notes.txt', 'x'), file('broken.torrent', 'junk'), a]);
    await list.add([file('sample.TORRENT', SAMPLE)]);
    expect(list.items.map((e) => [e.name, e.parsed?.files.length ?? null, e.checks.length])).toEqual([
      ['sample-album', 3, 3],
      ['broken', null, 0],
    ]);
  });

  it('lets a removed file be chosen again', async () => {
    const list = new EntryList();
    await list.add([file('a.torrent', SAMPLE)]);
    list.remove(list.items[0]);
    await list.add([file('a.torrent', SAMPLE)]);
    expect(list.items).toHaveLength(1);
  });

  it('adds a file once when two batches overlap', async () => {
    const list = new EntryList();
    await Promise.all([list.add([file('a.torrent', SAMPLE)]), list.add([file('a.torrent', SAMPLE)])]);
    expect(list.items).toHaveLength(1);
  });

  it('keeps the order given when a slow batch overlaps a later one', async () => {
    const list = new EntryList();
    // The first batch's second file reads slowly.
    const slow = file('b.torrent', SAMPLE);
    const real = slow.arrayBuffer.bind(slow);
    slow.arrayBuffer = () => new Promise((r) => setTimeout(() => r(real()), 30));
    const first = list.add([file('a.torrent', SAMPLE), slow]);
    const second = list.add([file('c.torrent', SAMPLE), file('d.torrent', SAMPLE)]);
    await Promise.all([first, second]);
    expect(list.items.map((e) => e.file.name)).toEqual(['a.torrent', 'b.torrent', 'c.torrent', 'd.torrent']);
  });

  it('clear forgets the files, so they can be chosen again', async () => {
    const list = new EntryList();
    await list.add([file('a.torrent', SAMPLE)]);
    list.clear();
    expect(list.items).toEqual([]);
    await list.add([file('a.torrent', SAMPLE)]);
    expect(list.items).toHaveLength(1);
  });
});

describe('entry_badge', () => {
  it('counts ticked files of a multi-file torrent and sizes a single or unread one', async () => {
    const list = new EntryList();
    await list.add([file('a.torrent', SAMPLE), file('b.torrent', 'junk!')]);
    const [multi, unread] = list.items;
    multi.checks[1] = false;
    expect(entry_badge(multi, size)).toBe('2/3 · 636 B');
    expect(entry_badge(unread, size)).toBe('5 B');
  });

  it('gives a torrent with more files than the dialog lists under its own name and total size', async () => {
    const files = Array.from({ length: FILE_LIST_LIMIT + 1 }, (_, i) => ({ length: 3, path: [`f${i}.bin`] }));
    const bytes = bencode({ info: { files, name: 'many files', 'piece length': 16384, pieces: 'x'.repeat(20) } });
    const list = new EntryList();
    await list.add([file('saved-as.torrent', bytes)]);
    const [entry] = list.items;
    expect([entry.name, entry.parsed, entry.checks, entry_badge(entry, size)]).toEqual([
      'many files',
      null,
      [],
      `${3 * (FILE_LIST_LIMIT + 1)} B`,
    ]);
  });
});

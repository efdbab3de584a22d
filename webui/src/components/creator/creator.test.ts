// @vitest-environment jsdom
import { describe, expect, it, vi } from 'vitest';
import { ApiError } from '../../api';
import type { Toast } from '../../stores';
import {
  create_torrent,
  creation_request,
  report_creation,
  tracker_lines,
  type CreateOutcome,
  type CreatorDeps,
  type CreatorForm,
} from './creator';

const FORM: CreatorForm = { source: '  /data/album  ', trackers: '', private: false, startSeeding: true };

describe('tracker lines and the request', () => {
  it.each([
    ['', []],
    ['  \n \n', []],
    [' udp://a:6969/announce \n\n  http://b/announce\n', ['udp://a:6969/announce', 'http://b/announce']],
    ['http://only', ['http://only']],
  ])('%j gives %j', (text, lines) => {
    expect(tracker_lines(text)).toEqual(lines);
  });

  it('sends the trimmed source, trackers joined by "|", the flags as text and the hybrid format', () => {
    expect(creation_request({ ...FORM, trackers: ' a \n\n b ', private: true, startSeeding: false })).toEqual({
      sourcePath: '/data/album',
      trackers: 'a|b',
      private: 'true',
      startSeeding: 'false',
      format: 'hybrid',
    });
    expect(creation_request(FORM).trackers).toBe('');
  });
});

function deps(engine: () => Promise<void>, shell: CreatorDeps['createViaShell'] = async () => null) {
  return {
    api: { createTorrent: vi.fn(engine), addFiles: vi.fn(async (_f: File[], _o?: object) => {}) },
    createViaShell: vi.fn(shell),
  };
}

const read_text = (file: File) =>
  new Promise<string>((resolve) => {
    const reader = new FileReader();
    reader.onload = () => resolve(String(reader.result));
    reader.readAsText(file);
  });

const TORRENT = {
  name: 'album',
  savePath: '/data',
  dataBase64: btoa('d4:infod4:name5:albumee'),
  torrentPath: '/kivo/created-torrents/album.torrent',
};
const NO_CREATOR = async () => Promise.reject(new ApiError(404, 'Not Found'));

describe('create_torrent', () => {
  it('lets an engine with a creator do it all', async () => {
    const d = deps(async () => {});
    expect(await create_torrent(FORM, d)).toEqual({ kind: 'done', seeding: true });
    expect(d.createViaShell).not.toHaveBeenCalled();
  });

  it('blames the source when the engine refuses it', async () => {
    const d = deps(async () => Promise.reject(new ApiError(400, 'bad path')));
    expect(await create_torrent(FORM, d)).toEqual({ kind: 'failed' });
    expect(d.createViaShell).not.toHaveBeenCalled();
    expect(
      await create_torrent(
        FORM,
        deps(async () => Promise.reject(new TypeError('fetch failed'))),
      ),
    ).toEqual({ kind: 'failed' });
  });

  it('says so when the engine has no creator and the page has no shell', async () => {
    expect(await create_torrent(FORM, deps(NO_CREATOR))).toEqual({ kind: 'unavailable' });
  });

  it('has the shell make it and seeds it where the data lies, the folder chosen by hand', async () => {
    const d = deps(NO_CREATOR, async () => TORRENT);
    const form = { ...FORM, trackers: 'a\nb', private: true };
    expect(await create_torrent(form, d)).toEqual({ kind: 'done', file: TORRENT.torrentPath, seeding: true });
    expect(d.createViaShell).toHaveBeenCalledWith({ sourcePath: '/data/album', trackers: 'a|b', private: true });
    const [[files, sent]] = d.api.addFiles.mock.calls;
    // Under automatic management the engine would ignore the folder and download elsewhere; and it
    // may add new torrents stopped.
    expect(sent).toEqual({ savepath: '/data', autoTMM: 'false', stopped: 'false', paused: 'false' });
    expect(files[0].name).toBe('album.torrent');
    expect(await read_text(files[0])).toBe('d4:infod4:name5:albumee');
  });

  it('without "Start seeding after creation" adds nothing and only keeps the file', async () => {
    const d = deps(NO_CREATOR, async () => TORRENT);
    expect(await create_torrent({ ...FORM, startSeeding: false }, d)).toEqual({
      kind: 'done',
      file: TORRENT.torrentPath,
      seeding: false,
    });
    expect(d.api.addFiles).not.toHaveBeenCalled();
  });

  it('fails when the shell cannot make it or the engine will not take it', async () => {
    expect(
      await create_torrent(
        FORM,
        deps(NO_CREATOR, async () => ({ error: 'No such file or directory' })),
      ),
    ).toEqual({ kind: 'failed' });
    const refused = deps(NO_CREATOR, async () => TORRENT);
    refused.api.addFiles.mockRejectedValueOnce(new ApiError(200, 'Fails.'));
    expect(await create_torrent(FORM, refused)).toEqual({ kind: 'failed' });
    expect(
      await create_torrent(
        FORM,
        deps(NO_CREATOR, async () => ({ ...TORRENT, dataBase64: '%%' })),
      ),
    ).toEqual({ kind: 'failed' });
  });
});

describe('report_creation', () => {
  function report(outcome: CreateOutcome, open: boolean) {
    const toasts = { show: vi.fn((_toast: Omit<Toast, 'id'>) => 1) };
    const reveal = vi.fn((_path: string) => {});
    const error = report_creation(outcome, open, { toasts, t: (key) => key, reveal });
    return { error, shown: toasts.show.mock.calls.map(([toast]) => toast), reveal };
  }

  it.each([
    [true, 'creator.seeding'],
    [false, 'creator.saved'],
  ])('names the kept file, seeding %s, and its action reveals it', (seeding, title) => {
    for (const open of [true, false]) {
      const { error, shown, reveal } = report(
        { kind: 'done', file: '/kivo/created-torrents/a.torrent', seeding },
        open,
      );
      expect(error).toBe('');
      expect(shown).toEqual([
        {
          kind: 'success',
          title,
          body: '/kivo/created-torrents/a.torrent',
          action: { label: 'file.openFolder', run: expect.any(Function) },
        },
      ]);
      shown[0].action!.run();
      expect(reveal).toHaveBeenCalledWith('/kivo/created-torrents/a.torrent');
    }
  });

  it('shows nothing for a torrent the engine made, which it keeps itself', () => {
    expect(report({ kind: 'done', seeding: true }, true)).toMatchObject({ error: '', shown: [] });
  });

  it.each([
    [{ kind: 'failed' } as const, 'creator.error'],
    [{ kind: 'unavailable' } as const, 'creator.unavailable'],
  ])('puts a failure (%j) in the open dialog, else in an error toast', (outcome, text) => {
    expect(report(outcome, true)).toMatchObject({ error: text, shown: [] });
    expect(report(outcome, false)).toMatchObject({ error: '', shown: [{ kind: 'error', title: text }] });
  });
});

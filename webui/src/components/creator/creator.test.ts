import { describe, expect, it, vi } from 'vitest';
import { ApiError } from '../../api';
import { create_torrent, creation_request, tracker_lines, type CreatorDeps, type CreatorForm } from './creator';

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

const TORRENT = { name: 'album', savePath: '/data', dataBase64: btoa('d4:infod4:name5:albumee') };

describe('create_torrent', () => {
  it('lets an engine with a creator do it all', async () => {
    const d = deps(async () => {});
    expect(await create_torrent(FORM, d)).toBe('done');
    expect(d.createViaShell).not.toHaveBeenCalled();
  });

  it('blames the source when the engine refuses it', async () => {
    const d = deps(async () => Promise.reject(new ApiError(400, 'bad path')));
    expect(await create_torrent(FORM, d)).toBe('failed');
    expect(d.createViaShell).not.toHaveBeenCalled();
    expect(await create_torrent(FORM, deps(async () => Promise.reject(new TypeError('fetch failed'))))).toBe('failed');
  });

  it('says so when the engine has no creator and the page has no shell', async () => {
    const d = deps(async () => Promise.reject(new ApiError(404, 'Not Found')));
    expect(await create_torrent(FORM, d)).toBe('unavailable');
  });

  it.each([
    [true, { savepath: '/data', stopped: 'false', paused: 'false' }],
    [false, { savepath: '/data', stopped: 'true', paused: 'true' }],
  ])('with start seeding %s, has the shell make it and adds it where the data lies', async (startSeeding, options) => {
    const d = deps(async () => Promise.reject(new ApiError(404, 'Not Found')), async () => TORRENT);
    const form = { ...FORM, trackers: 'a\nb', private: true, startSeeding };
    expect(await create_torrent(form, d)).toBe('done');
    expect(d.createViaShell).toHaveBeenCalledWith({ sourcePath: '/data/album', trackers: 'a|b', private: true });
    const [[files, sent]] = d.api.addFiles.mock.calls;
    expect(sent).toEqual(options);
    expect(files[0].name).toBe('album.torrent');
    expect(await read_text(files[0])).toBe('d4:infod4:name5:albumee');
  });

  it('fails when the shell cannot make it or the engine will not take it', async () => {
    const no = async () => Promise.reject(new ApiError(404, 'Not Found'));
    expect(await create_torrent(FORM, deps(no, async () => ({ error: 'No such file or directory' })))).toBe('failed');
    const refused = deps(no, async () => TORRENT);
    refused.api.addFiles.mockRejectedValueOnce(new ApiError(200, 'Fails.'));
    expect(await create_torrent(FORM, refused)).toBe('failed');
    expect(await create_torrent(FORM, deps(no, async () => ({ ...TORRENT, dataBase64: '%%' })))).toBe('failed');
  });
});

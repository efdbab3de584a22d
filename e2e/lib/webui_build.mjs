// A build of the web interface with build settings of a test's own (as CMake passes them, in the
// environment), laid out as the engine serves it: `private` and its copy `public`.
import { execFile } from 'node:child_process';
import { cpSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { promisify } from 'node:util';

const WEBUI_SRC = path.resolve(import.meta.dirname, '../../webui');

/** Builds the page with `settings` ({ KIVO_DOWNLOAD_SITE_URL: … }); { root, dispose }, `root` for the engine. */
export async function buildWebui(settings) {
  const root = mkdtempSync(path.join(tmpdir(), 'kivo-e2e-webui-'));
  const out = path.join(root, 'private');
  try {
    await promisify(execFile)('npx', ['vite', 'build', '--logLevel', 'warn'], {
      cwd: WEBUI_SRC,
      env: { ...process.env, ...settings, KIVO_WEBUI_OUT: out },
      timeout: 180000,
    });
  } catch (e) {
    rmSync(root, { recursive: true, force: true });
    throw e;
  }
  cpSync(out, path.join(root, 'public'), { recursive: true });
  return { root, dispose: () => rmSync(root, { recursive: true, force: true }) };
}

// A build of the web interface with build settings of a test's own (as CMake passes them, in the
// environment), laid out as the engine serves it: `private` and its copy `public`
// (scripts/build-webui.mjs, the build's own recipe).
import { execFile } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { promisify } from 'node:util';

const BUILD_WEBUI = path.resolve(import.meta.dirname, '../../scripts/build-webui.mjs');

/** Builds the page with `settings` ({ KIVO_DOWNLOAD_SITE_URL: … }); { root, dispose }, `root` for the engine. */
export async function buildWebui(settings) {
  const root = mkdtempSync(path.join(tmpdir(), 'kivo-e2e-webui-'));
  try {
    await promisify(execFile)(process.execPath, [BUILD_WEBUI, root], {
      env: { ...process.env, ...settings },
      timeout: 180000,
    });
  } catch (e) {
    rmSync(root, { recursive: true, force: true });
    throw e;
  }
  return { root, dispose: () => rmSync(root, { recursive: true, force: true }) };
}

// Builds the web interface into <folder>/private and its copy <folder>/public, laid out as the
// engine serves it: `private` to signed-in clients, `public` (the same page) to the others, whose
// browser gets the page's own login screen. The build settings (KIVO_SITE_URL,
// KIVO_DOWNLOAD_SITE_URL) come from the environment.
//   node scripts/build-webui.mjs <folder>
import { execFileSync } from 'node:child_process';
import { cpSync, rmSync } from 'node:fs';
import path from 'node:path';

const WEBUI_SRC = path.resolve(import.meta.dirname, '../webui');

const folder = process.argv[2];
if (!folder) {
  console.error('usage: node scripts/build-webui.mjs <folder>');
  process.exit(2);
}
const out = path.resolve(folder, 'private');
execFileSync('npm', ['run', '--silent', 'build', '--', '--logLevel', 'warn'], {
  cwd: WEBUI_SRC,
  env: { ...process.env, KIVO_WEBUI_OUT: out },
  stdio: 'inherit',
});
const copy = path.resolve(folder, 'public');
rmSync(copy, { recursive: true, force: true });
cpSync(out, copy, { recursive: true });

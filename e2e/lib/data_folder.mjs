// What a test reads of the data folder Kivo chose: the signed-in window, the profile the engine got,
// the note on the settings' data-folder card.
import { readFileSync } from 'node:fs';
import { waitFor } from './wait.mjs';

/** Waits until the window shows the engine's page signed in (its torrent list). */
export async function signedIn(kivo) {
  await kivo.waitEnginePage();
  await waitFor(() => kivo.session.execute('return document.querySelector("[data-torrent-list]") !== null'),
    { timeoutMs: 30000, what: 'the signed-in list' });
}

/** The --profile= folder the engine was started with. */
export async function engineProfile(kivo) {
  const pid = await waitFor(() => kivo.enginePids()[0], { what: 'the engine process' });
  const args = readFileSync(`/proc/${pid}/cmdline`, 'utf8').split('\0');
  return args.find((a) => a.startsWith('--profile='))?.slice('--profile='.length);
}

/** The note under the data folder in the settings' Downloads section, or null. */
export async function dataFolderNote(kivo) {
  const s = kivo.session;
  await waitFor(() => s.execute('const b = document.querySelector("[data-tool=settings]"); if (!b) return false; b.click(); return true;'),
    { what: 'the settings button' });
  await waitFor(() => s.execute('const b = document.querySelector(\'[data-section-nav="downloads"]\'); if (!b) return false; b.click(); return true;'),
    { what: 'the downloads section button' });
  await waitFor(() => s.execute('return !!document.querySelector("[data-data-dir]")'), { what: 'the data folder card' });
  return s.execute('return document.querySelector(\'[data-data-folder] [data-note="dataDir"]\')?.textContent.trim() ?? null');
}

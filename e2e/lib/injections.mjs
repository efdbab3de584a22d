// Markup and script that an HTML injection could put into the page, for the tests of its script
// policy. Each injection, run in the page, would push its name onto window.__ran if it ran; a
// refusal shows as a "securitypolicyviolation" event (the frame's own one stays in the frame).
import { readdirSync } from 'node:fs';
import path from 'node:path';
import { webuiRoot } from './engine.mjs';

export const INJECTIONS = [
  {
    what: 'a script element',
    run: () => {
      const s = document.createElement('script');
      s.textContent = 'window.__ran.push("a script element")';
      document.body.append(s);
    },
  },
  {
    what: 'an event handler attribute',
    run: () => {
      document.body.insertAdjacentHTML('beforeend', '<img data-injected src="data:," onerror="window.__ran.push(\'an event handler attribute\')">');
    },
  },
  {
    what: 'a javascript: link',
    run: () => {
      const a = document.createElement('a');
      a.href = 'javascript:window.__ran.push("a javascript: link")';
      document.body.append(a);
      a.click();
      a.remove();
    },
  },
  {
    what: 'a frame of inline markup',
    run: () => {
      const f = document.createElement('iframe');
      f.onload = () => { window.__frameLoaded = true; };
      f.srcdoc = '<script>parent.__ran.push("a frame of inline markup")</script>';
      document.body.append(f);
    },
  },
];

// Counts the refusals in the page's document from now on.
export function injectionSetup() {
  window.__ran = [];
  window.__violations = [];
  window.__frameLoaded = false;
  document.addEventListener('securitypolicyviolation', (e) => window.__violations.push(e.effectiveDirective || e.violatedDirective));
}

// Once every injection has run or been refused: what ran and the refusals; null before.
export function injectionOutcome() {
  const done = window.__frameLoaded && window.__ran.length + window.__violations.length >= 3;
  return done ? { ran: window.__ran, violations: window.__violations } : null;
}

/** The address of the built page's .torrent reader worker, relative to the page. */
export function pageWorkerPath() {
  const name = readdirSync(path.join(webuiRoot(), 'private', 'assets')).find((f) => f.startsWith('torrent_file_worker-'));
  return `./assets/${name}`;
}

// Starts the page's own worker from `url` and asks it to read a file that is no torrent: "replied"
// once its answer came, else what stopped it. The page falls back to its main thread when a worker
// fails, so only this shows that the policy lets the worker run.
export function pageWorkerRoundTrip(url) {
  return new Promise((resolve) => {
    try {
      const w = new Worker(url, { type: 'module' });
      w.onmessage = (e) => { w.terminate(); resolve(e.data && e.data.id === 7 && e.data.info === null ? 'replied' : JSON.stringify(e.data)); };
      w.onerror = (e) => resolve(`error: ${e.message || 'the worker failed'}`);
      w.postMessage({ id: 7, file: new Blob(['not a torrent']) });
    } catch (e) {
      resolve(`threw: ${e}`);
    }
  });
}

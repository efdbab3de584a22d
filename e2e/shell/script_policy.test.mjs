// The page's script policy in the real window: markup that reaches the page runs no script, while
// the page's own script, styles and worker, the shell's injected scripts and its replies work as before.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { startKivo, waitFor } from '../lib/kivo.mjs';
import { INJECTIONS, injectionOutcome, injectionSetup, pageWorkerPath, pageWorkerRoundTrip } from '../lib/injections.mjs';

const INVOKE = `const [cmd, args, done] = arguments;
  window.__KIVO_IPC__.invoke(cmd, args).then((v) => done(['ok', v]), (e) => done(['err', String(e)]));`;

test('an inline script injected into the engine page does not run; the shell\'s scripts, the page\'s styles and its worker still work', async () => {
  const kivo = await startKivo();
  try {
    await kivo.waitEnginePage();
    await waitFor(() => kivo.session.execute('return !!document.querySelector("[data-toolbar]")'),
      { timeoutMs: 30000, what: 'the signed-in page' });

    // The inline style attribute and the list's style element apply.
    const styles = await kivo.session.execute(`return {
      sprite: getComputedStyle(document.querySelector('[data-glyph-sprite]')).position,
      header: getComputedStyle(document.querySelector('.torrent-table tr')).display,
    };`);
    assert.deepEqual(styles, { sprite: 'absolute', header: 'grid' });
    // The page's own worker starts and answers.
    await kivo.session.setScriptTimeout(30000);
    const worker = await kivo.session.executeAsync(`const [url, done] = arguments; (${pageWorkerRoundTrip})(url).then(done);`,
      [pageWorkerPath()]);
    assert.equal(worker, 'replied');

    await kivo.session.execute(`(${injectionSetup})(); return true;`);
    for (const { run } of INJECTIONS) await kivo.session.execute(`(${run})(); return true;`);
    const outcome = await waitFor(() => kivo.session.execute(`return (${injectionOutcome})();`),
      { timeoutMs: 20000, what: 'the injections to run or be refused' });
    assert.deepEqual(outcome.ran, [], 'injected script ran');
    assert.ok(outcome.violations.length >= 3, JSON.stringify(outcome.violations));

    // The shell's IPC, its page globals and its reply scripts.
    assert.deepEqual(await kivo.session.executeAsync(INVOKE, ['plugin:app|version', {}]), ['ok', '0.3.45']);
    assert.equal(await kivo.session.execute('return window.__KIVO_VERSION__'), '0.3.45');
    await kivo.commandsTaken();
  } finally {
    await kivo.stop();
  }
});

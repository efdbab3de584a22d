// The page's script policy in the real window: markup that reaches the page runs no script, while
// the page's own script and styles, the shell's injected scripts and its replies work as before.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { startKivo, waitFor } from '../lib/kivo.mjs';
import { INJECTIONS, injectionOutcome, injectionSetup } from '../lib/injections.mjs';

const INVOKE = `const [cmd, args, done] = arguments;
  window.__KIVO_IPC__.invoke(cmd, args).then((v) => done(['ok', v]), (e) => done(['err', String(e)]));`;

test('an inline script injected into the engine page does not run; the shell\'s scripts and the page\'s styles still work', async () => {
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

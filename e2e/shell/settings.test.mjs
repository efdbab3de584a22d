// The settings dialog's shell controls in the real Kivo window: start with the system, start
// minimized, the about section's shell facts and the log folder.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { startKivo, waitFor } from '../lib/kivo.mjs';

const click = (kivo, selector) =>
  kivo.session.execute('const el = document.querySelector(arguments[0]); if (!el) return false; el.click(); return true;', [selector]);
const checked = (kivo, name) => kivo.session.execute(`return document.querySelector('[data-check="${name}"]')?.checked ?? null;`);

async function showSection(kivo, id) {
  await waitFor(() => click(kivo, `[data-section-nav="${id}"]`), { what: `the ${id} button` });
  await waitFor(() => kivo.session.execute(`return !!document.querySelector('[data-section="${id}"]');`), { what: `the ${id} section` });
}

test('settings in the real window', async (t) => {
  const kivo = await startKivo();
  const autostartDir = path.join(kivo.home.env.XDG_CONFIG_HOME, 'autostart');
  const entry = path.join(autostartDir, 'Kivo.desktop');
  try {
    await kivo.waitEnginePage();
    await waitFor(() => click(kivo, '[data-tool=settings]'), { timeoutMs: 30000, what: 'the settings button' });
    await waitFor(() => kivo.session.execute('return !!document.querySelector("[data-check=autostart]");'), {
      what: 'the autostart box',
    });

    await t.test('a start-with-the-system change that fails leaves the box showing the real state', async () => {
      // A file where the autostart folder should be: the entry cannot be written.
      writeFileSync(autostartDir, '');
      try {
        await click(kivo, '[data-check=autostart]');
        await waitFor(async () => (await checked(kivo, 'autostart')) === false, { what: 'the box to fall back' });
        assert.equal(existsSync(entry), false);
        assert.equal(await kivo.session.execute('return document.querySelector("[data-check=startMinimized]").disabled;'), true);
      } finally {
        rmSync(autostartDir, { force: true });
      }
    });

    await t.test('start with the system writes the autostart entry with --minimized and removes it', async () => {
      await click(kivo, '[data-check=autostart]');
      await waitFor(() => existsSync(entry), { what: 'the autostart entry' });
      assert.match(readFileSync(entry, 'utf8'), /^Exec=.*\s--minimized$/m);
      await waitFor(async () => (await checked(kivo, 'autostart')) === true, { what: 'the box on' });

      await click(kivo, '[data-check=startMinimized]');
      await waitFor(() => kivo.home.readAppConfig()?.startMinimized === true, { what: 'startMinimized in kivo-config.json' });
      assert.equal(await kivo.session.execute('return JSON.parse(localStorage.getItem("kivo.prefs")).startMinimized;'), true);

      await click(kivo, '[data-check=autostart]');
      await waitFor(() => !existsSync(entry), { what: 'the entry removed' });
      await waitFor(async () => (await checked(kivo, 'autostart')) === false, { what: 'the box off' });
    });

    await t.test('the box shows the entry that exists at the next opening', async () => {
      mkdirSync(autostartDir, { recursive: true });
      writeFileSync(entry, '[Desktop Entry]\n');
      await kivo.session.execute('document.querySelector("[data-dialog-dismiss]").click(); return true;');
      await waitFor(() => click(kivo, '[data-tool=settings]'), { what: 'the settings button' });
      await waitFor(async () => (await checked(kivo, 'autostart')) === true, { what: 'the box on' });
      rmSync(entry);
    });

    await t.test('about shows the version and the install kind; "Open log folder" opens the data folder\'s logs', async () => {
      await showSection(kivo, 'about');
      await waitFor(() => kivo.session.execute('return !!document.querySelector("[data-open-logs]");'), { what: 'the log button' });
      const facts = await kivo.session.execute(
        'return [document.querySelector("[data-version]").textContent.trim(), document.querySelector("[data-install-kind]").textContent.trim()];',
      );
      assert.deepEqual(facts, ['v0.3.45', 'Installed']);
      await click(kivo, '[data-open-logs]');
      const logs = path.join(kivo.home.dataRoot, 'logs');
      await waitFor(() => kivo.home.opened().includes(logs), { what: `the opener to get ${logs}` });
    });

    await t.test('the data folder card shows the folder and opens it', async () => {
      await showSection(kivo, 'downloads');
      await waitFor(() => kivo.session.execute('return !!document.querySelector("[data-data-open]");'), { what: 'the data folder card' });
      assert.equal(await kivo.session.execute('return document.querySelector("[data-data-dir]").textContent;'), kivo.home.dataRoot);
      await click(kivo, '[data-data-open]');
      await waitFor(() => kivo.home.opened().includes(kivo.home.dataRoot), { what: 'the opener to get the data folder' });
    });
  } finally {
    await kivo.stop();
  }
});

// What a screen reader hears in the real window: the window's accessible objects read over the
// accessibility bus (a session bus of the test's own with at-spi's bus on it, as a desktop session
// runs them), as Orca reads them, while the keys go to the window.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import path from 'node:path';
import { startKivo, waitFor } from '../lib/kivo.mjs';
import { startAccessibilityBus, startSessionBus } from '../lib/session_bus.mjs';

const TREE_PY = path.resolve(import.meta.dirname, '../lib/atspi_tree.py');
const NAMES = ['alpha-kilo', 'bravo-lima', 'charlie-mike'];
const magnet = (name, i) => `magnet:?xt=urn:btih:${String(i + 1).repeat(40)}&dn=${name}`;
const LABELS = ['Name', 'Size', 'Progress', 'Status', 'Seeds', 'Avail.', 'Down', 'Up', 'ETA', 'Ratio'];

// WebDriver's key codes.
const KEY = { down: '\uE015', shift: '\uE008', f10: '\uE03A', escape: '\uE00C' };

let bus;
let a11y;
let kivo;
let reader;

const exec = (script, args) => kivo.session.execute(script, args);

/** Presses the keys together, as a user does, through the window. */
async function press(...keys) {
  const actions = [...keys.map((value) => ({ type: 'keyDown', value })), ...keys.reverse().map((value) => ({ type: 'keyUp', value }))];
  await kivo.session.cmd('POST', '/actions', { actions: [{ type: 'key', id: 'keyboard', actions }] });
}

/** Reads the window's accessible objects, flattened: { role, name, states, attributes, text }. */
function startReader() {
  const child = spawn('/usr/bin/python3', [TREE_PY], {
    env: { ...process.env, DBUS_SESSION_BUS_ADDRESS: bus.address },
    stdio: ['pipe', 'pipe', 'pipe'],
  });
  let pending = '';
  let stderr = '';
  const waiting = [];
  child.stdout.on('data', (d) => {
    pending += d;
    for (let i; (i = pending.indexOf('\n')) >= 0;) {
      const line = pending.slice(0, i);
      pending = pending.slice(i + 1);
      waiting.shift()?.(JSON.parse(line));
    }
  });
  child.stderr.on('data', (d) => { stderr += d; });
  let ended = false;
  child.once('exit', () => {
    ended = true;
    for (const answer of waiting.splice(0)) answer({ error: 'the reader ended' });
  });
  return {
    async read() {
      const answer = await new Promise((resolve) => {
        if (ended) return resolve({ error: 'the reader ended' });
        waiting.push(resolve);
        child.stdin.write(`${kivo.pid}\n`);
      });
      if (answer.error) throw new Error(`${answer.error}\n${stderr}`);
      const all = [];
      const walk = (n) => {
        all.push(n);
        for (const c of n.children ?? []) walk(c);
      };
      for (const app of answer.apps) walk(app);
      return {
        all,
        byRole: (role) => all.filter((n) => n.role === role),
        // The innermost object with the focus: the window and its web view hold it too.
        focused: () => all.findLast((n) => n.states.includes('focused')),
        text: () => all.map((n) => `${n.role} "${n.name}" [${n.states.join(' ')}] ${n.text ?? ''} ${JSON.stringify(n.attributes ?? {})}`).join('\n'),
      };
    },
    stop() {
      child.stdin.end();
      child.kill();
    },
  };
}

/** Reads the tree until `check` passes (the tree follows the page a moment later); returns the tree. */
async function treeWhere(what, check) {
  let tree;
  let failure;
  try {
    await waitFor(async () => {
      tree = await reader.read();
      try {
        check(tree);
        return true;
      } catch (e) {
        failure = e;
        return false;
      }
    }, { timeoutMs: 30000, intervalMs: 300, what });
  } catch (e) {
    const shown = tree?.text().split('\n').filter((l) => /^(table row|menu|dialog|combo box|column header)|focused|removed/.test(l)).join('\n');
    throw new Error(`${e.message}: ${failure?.message}\n${shown}`);
  }
  return tree;
}

before(async () => {
  bus = await startSessionBus();
  a11y = await startAccessibilityBus(bus.address);
  // The toolkit's bridge to the accessibility bus, which the other tests leave out.
  kivo = await startKivo({ env: { DBUS_SESSION_BUS_ADDRESS: bus.address, NO_AT_BRIDGE: '0' } });
  await kivo.waitEnginePage();
  const answer = await kivo.session.executeAsync(`const done = arguments[arguments.length - 1];
    fetch('api/v2/torrents/add', { method: 'POST', body: new URLSearchParams({ urls: arguments[0], stopped: 'true', paused: 'true' }) })
      .then((r) => r.text()).then(done, (e) => done(String(e)));`, [NAMES.map(magnet).join('\n')]);
  assert.equal(answer, 'Ok.');
  await waitFor(() => exec('return document.querySelectorAll("tbody tr[data-hash]").length') .then((n) => n === NAMES.length),
    { timeoutMs: 60000, what: 'the rows' });
  reader = startReader();
});

after(async () => {
  reader?.stop();
  await kivo?.stop();
  a11y?.stop();
  bus?.stop();
});

test('Down in the list: the focused row is named by its torrent, and each column header by its label', async () => {
  await exec('document.querySelector("tbody tr[data-hash]").focus()');
  await press(KEY.down);
  const focused = await exec('return document.activeElement.querySelector("[data-c=name]")?.textContent ?? null');
  assert.equal(focused, await exec('return document.querySelectorAll("tbody tr[data-hash] [data-c=name]")[1].textContent'));
  const tree = await treeWhere('the focused row', (t) => {
    const row = t.focused();
    assert.equal(row?.role, 'table row');
    // Its torrent's name first, then its status; not the row's tooltip.
    assert.equal(row.name, `${focused}, Stopped`);
  });
  const rows = tree.byRole('table row').filter((r) => r.name !== '');
  assert.deepEqual(rows.map((r) => r.name.split(', ')[0]).sort(), NAMES);
  assert.deepEqual(tree.byRole('column header').map((h) => h.name), LABELS);
  // The resize grips are the pointer's alone.
  assert.deepEqual(tree.all.filter((n) => /resize/i.test(n.name)).map((n) => n.role), []);
});

test('the menu, the settings dialog and its fields are named as what they are; a toast comes in a live region', async () => {
  const focused = await exec('return document.activeElement.querySelector("[data-c=name]")?.textContent ?? null');
  assert.ok(NAMES.includes(focused), `a row has the focus (${focused})`);
  await press(KEY.shift, KEY.f10);
  await treeWhere('the torrent menu', (t) => assert.deepEqual(t.byRole('menu').map((m) => m.name), [focused]));
  await press(KEY.escape);

  await exec('document.querySelector("[data-tool=settings]").click()');
  await treeWhere('the settings dialog', (t) => {
    assert.deepEqual(t.byRole('dialog').map((d) => d.name), ['Settings']);
    assert.ok(t.byRole('combo box').some((c) => c.name === 'When all downloads finish'), t.byRole('combo box').map((c) => c.name).join(' | '));
  });
  // A tick box is named by its label, its note read as its description.
  await exec('document.querySelector("[data-section-nav=downloads]").click()');
  await treeWhere('a tick box with a note', (t) => {
    const boxes = t.byRole('check box').map((c) => c.name);
    assert.ok(boxes.includes('Show options & file selection when adding a torrent'), boxes.join(' | '));
  });
  await press(KEY.escape);
  await waitFor(() => exec('return !document.querySelector("[data-settings-dialog]")'), { what: 'the settings closed' });

  // A text field is named by its label, not by its label and what it holds.
  await exec('document.querySelector("tbody tr[data-hash]").focus()');
  await press(KEY.shift, KEY.f10);
  await waitFor(() => exec('return !!document.querySelector("[data-context-menu] [data-item=rename]")'), { what: 'the torrent menu' });
  await exec('document.querySelector("[data-context-menu] [data-item=rename]").click()');
  await treeWhere('the rename dialog', (t) => {
    const field = t.byRole('entry').find((e) => NAMES.includes(e.text));
    assert.equal(field?.name, 'New name');
  });
  await press(KEY.escape);
  await waitFor(() => exec('return !document.querySelector("[data-rename-dialog]")'), { what: 'the rename dialog closed' });
  // The add dialog's links box too, which holds a placeholder.
  await exec('document.querySelector("[data-tool=add]").click()');
  await treeWhere('the add dialog', (t) => {
    const boxes = t.all.filter((n) => n.name.startsWith('Magnet link or URL')).map((n) => n.name);
    assert.deepEqual(boxes, ['Magnet link or URL']);
  });
  await press(KEY.escape);
  await waitFor(() => exec('return !document.querySelector("[data-links]")'), { what: 'the add dialog closed' });

  // A torrent removed from the list (and put back with Undo): its toast is read as it shows.
  await exec('document.querySelector("[data-tool=delete]").click()');
  await waitFor(() => exec('return !!document.querySelector("[data-delete-dialog] [data-dialog-ok]")'), { what: 'the delete dialog' });
  await exec('document.querySelector("[data-delete-dialog] [data-dialog-ok]").click()');
  await treeWhere('the toast', (t) => {
    const title = t.all.find((n) => n.text === '1 torrent(s) removed');
    assert.ok(title, 'the toast\'s text');
    assert.equal(title.attributes?.['container-live'], 'polite', JSON.stringify(title));
  });
  await exec('document.querySelector("[data-toast-action]").click()');
});

// scripts/lock-matches.mjs, which lets install-deps.sh skip npm ci, on small package folders.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';

const script = path.resolve(import.meta.dirname, '../scripts/lock-matches.mjs');

const entry = (version, extra = {}) => ({
  version, resolved: `https://registry.example/p/-/p-${version}.tgz`, integrity: `sha512-${version}`, dev: true, ...extra,
});
const LOCK = {
  '': { name: 'p', devDependencies: { a: '^1.0.0' } },
  'node_modules/a': entry('1.0.0', { dependencies: { b: '2.0.0' } }),
  'node_modules/b': entry('2.0.0'),
  'node_modules/b-darwin': entry('2.0.0', { optional: true, os: ['darwin'] }),
};
// What npm installs from it on this system.
const INSTALLED = Object.fromEntries(Object.entries(LOCK).filter(([name, e]) => name !== '' && !e.optional));

test('the installed packages match the lock only when npm installed exactly its entries', async (t) => {
  for (const [what, installed, manifest, expected] of [
    ['as locked, without the optional package for another system', INSTALLED, null, true],
    ['nothing installed', null, null, false],
    ['a package at another version', { ...INSTALLED, 'node_modules/b': entry('2.0.1') }, null, false],
    ['a required package left out', { 'node_modules/a': INSTALLED['node_modules/a'] }, null, false],
    ['a package the lock does not have', { ...INSTALLED, 'node_modules/c': entry('1.0.0') }, null, false],
    ['package.json naming a dependency the lock lacks', INSTALLED, { devDependencies: { a: '^1.0.0', c: '^1.0.0' } }, false],
  ]) {
    await t.test(what, () => {
      const dir = mkdtempSync(path.join(tmpdir(), 'kivo-lock-'));
      try {
        writeFileSync(path.join(dir, 'package.json'), JSON.stringify({ name: 'p', ...(manifest ?? { devDependencies: { a: '^1.0.0' } }) }));
        writeFileSync(path.join(dir, 'package-lock.json'), JSON.stringify({ name: 'p', lockfileVersion: 3, packages: LOCK }));
        if (installed) {
          mkdirSync(path.join(dir, 'node_modules'));
          writeFileSync(path.join(dir, 'node_modules/.package-lock.json'), JSON.stringify({ name: 'p', lockfileVersion: 3, packages: installed }));
        }
        assert.equal(spawnSync(process.execPath, [script, dir]).status, expected ? 0 : 1);
      } finally {
        rmSync(dir, { recursive: true, force: true });
      }
    });
  }
});

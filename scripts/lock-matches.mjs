#!/usr/bin/env node
// Exits 0 when DIR/node_modules holds the npm packages of DIR/package-lock.json, else 1:
//   node scripts/lock-matches.mjs DIR
// npm keeps a record of what it installed in node_modules/.package-lock.json; it must list the lock's
// entries unchanged, leaving out only optional ones (packages for other systems), and the lock must
// still name the dependencies of package.json.
import { readFileSync } from 'node:fs';
import path from 'node:path';

const dir = process.argv[2] ?? '.';
const read = (file) => JSON.parse(readFileSync(path.join(dir, file), 'utf8'));
const same = (a, b) => JSON.stringify(a ?? {}) === JSON.stringify(b ?? {});

function matches() {
  let manifest, lock, installed;
  try {
    manifest = read('package.json');
    lock = read('package-lock.json').packages ?? {};
    installed = read('node_modules/.package-lock.json').packages ?? {};
  } catch {
    return false;
  }
  const root = lock[''] ?? {};
  if (!same(root.dependencies, manifest.dependencies) || !same(root.devDependencies, manifest.devDependencies)) return false;
  for (const [name, entry] of Object.entries(lock)) {
    if (name === '') continue;
    if (name in installed) {
      if (!same(installed[name], entry)) return false;
    } else if (entry.optional !== true) {
      return false;
    }
  }
  return Object.keys(installed).every((name) => name in lock);
}

process.exit(matches() ? 0 : 1);

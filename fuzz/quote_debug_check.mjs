// Reads the JSON lines of quote_debug_dump from standard input, runs each reply script in a fresh
// context with a page callback, and checks that the callback got the input's lossy text: every byte
// that does not begin a valid UTF-8 sequence stands as U+FFFD.
import { createInterface } from 'node:readline';
import vm from 'node:vm';

const strict = new TextDecoder('utf-8', { fatal: true });

function lossy(bytes) {
  let out = '';
  for (let i = 0; i < bytes.length; ) {
    let taken = 0;
    for (let n = 1; n <= 4 && i + n <= bytes.length && !taken; n++) {
      try {
        const s = strict.decode(bytes.subarray(i, i + n));
        if ([...s].length === 1) {
          out += s;
          taken = n;
        }
      } catch {}
    }
    if (!taken) {
      out += '\uFFFD';
      taken = 1;
    }
    i += taken;
  }
  return out;
}

let checked = 0;
let failed = 0;
for await (const line of createInterface({ input: process.stdin })) {
  if (!line) continue;
  const { input, script } = JSON.parse(line);
  const bytes = Buffer.from(input, 'base64');
  const expected = lossy(bytes);
  let got;
  let error = null;
  try {
    const text = strict.decode(Buffer.from(script, 'base64'));
    const calls = [];
    vm.runInNewContext(`"use strict";${text}`, { window: { __kivoCheck: (v) => calls.push(v) } });
    if (calls.length !== 1) error = `the callback ran ${calls.length} times`;
    else got = calls[0];
  } catch (e) {
    error = String(e);
  }
  checked++;
  if (error || got !== expected) {
    failed++;
    if (failed <= 10) {
      console.error(`input ${bytes.toString('hex')}: ${error ?? `read back as ${JSON.stringify(got)}, not ${JSON.stringify(expected)}`}`);
    }
  }
}
console.log(`quote_debug in Node: ${checked} inputs, ${failed} failed`);
process.exit(failed || !checked ? 1 : 0);

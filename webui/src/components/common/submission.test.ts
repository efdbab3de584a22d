import { describe, expect, it } from 'vitest';
import { Submission } from './submission.svelte';

function deferred() {
  let resolve!: () => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<void>((res, rej) => ((resolve = res), (reject = rej)));
  return { promise, resolve, reject };
}

describe('Submission', () => {
  it('closes after the answer, unless the dialog closed first; a newer submit keeps its busy state', async () => {
    const s = new Submission();
    const closed: string[] = [];
    const first = deferred();
    const run1 = s.run(
      () => first.promise,
      () => closed.push('first'),
    );
    s.drop();
    expect(s.busy).toBe(false);

    const second = deferred();
    const run2 = s.run(
      () => second.promise,
      () => closed.push('second'),
    );
    first.resolve();
    await run1;
    expect([closed, s.busy]).toEqual([[], true]);

    second.resolve();
    await run2;
    expect([closed, s.busy]).toEqual([['second'], false]);
  });

  it('a failure reaches the caller, also after the dialog closed, and never closes', async () => {
    const s = new Submission();
    let closed = 0;
    const failing = deferred();
    const run = s.run(
      () => failing.promise,
      () => closed++,
    );
    s.drop();
    failing.reject(new Error('engine down'));
    await expect(run).rejects.toThrow('engine down');
    expect([closed, s.busy]).toEqual([0, false]);
  });
});

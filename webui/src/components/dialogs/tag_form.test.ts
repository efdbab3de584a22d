import { describe, expect, it } from 'vitest';
import { TagForm } from './tag_form.svelte';

function engine(existing: string[]) {
  const tags = [...existing];
  const calls: string[] = [];
  let fail = false;
  const api = {
    createTags: async (names: readonly string[]) => {
      calls.push(`create ${names.join(',')}`);
      if (fail) throw new Error('down');
      tags.push(...names.filter((n) => !tags.includes(n)));
    },
    deleteTags: async (names: readonly string[]) => {
      calls.push(`delete ${names.join(',')}`);
      if (fail) throw new Error('down');
    },
  };
  return { form: new TagForm(api, () => tags), calls, failing: () => (fail = true) };
}

describe('TagForm', () => {
  it('a comma list with an empty part and a repeat creates each name once; the same name again only clears', async () => {
    const { form, calls } = engine([]);
    form.input = 'a, b, ,a';
    await form.add();
    expect([form.added, form.input]).toEqual([['a', 'b'], '']);
    form.input = 'a';
    await form.add();
    expect([form.added, form.input, calls]).toEqual([['a', 'b'], '', ['create a,b']]);
  });

  it('removing a chip deletes only what this dialog created', async () => {
    const { form, calls } = engine(['old']);
    form.input = 'old,new';
    await form.add();
    expect(form.created).toEqual(['new']);
    form.remove('old');
    form.remove('new');
    expect([form.added, calls]).toEqual([[], ['create old,new', 'delete new']]);
  });

  it('a failed create keeps the input and adds nothing; a failed clean-up is ignored', async () => {
    const { form, failing } = engine([]);
    form.input = 'x';
    await form.add();
    failing();
    form.input = 'y';
    await expect(form.add()).rejects.toThrow();
    expect([form.input, form.added, form.busy]).toEqual(['y', ['x'], false]);
    form.remove('x');
    expect(form.added).toEqual([]);
  });

  it('a create still in flight when the dialog closes adds nothing to the next opening', async () => {
    let answer!: () => void;
    const form = new TagForm(
      { createTags: () => new Promise<void>((r) => (answer = r)), deleteTags: async () => {} },
      () => [],
    );
    form.input = 'late';
    const first = form.add();
    expect(form.busy).toBe(true);
    form.reset();
    answer();
    await first;
    expect([form.added, form.created, form.input, form.busy]).toEqual([[], [], '', false]);
  });
});

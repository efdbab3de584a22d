import { describe, expect, it, vi } from 'vitest';
import { UiStore } from '../../stores';
import { TRAY_ACTIONS, run_action } from './actions';

function page(confirmDelete: boolean) {
  return {
    api: { start: vi.fn(async () => {}), stop: vi.fn(async () => {}) },
    torrents: { torrents: { a: { state: 'uploading' }, b: { state: 'pausedDL' } } },
    ui: new UiStore(),
    prefs: { confirmDelete },
    remove_with_undo: vi.fn(),
    clear_completed: vi.fn(),
    quit: vi.fn(),
  };
}

describe('the action table', () => {
  it.each([
    ['delete, asking', 'delete', true, ['a'], null],
    ['delete, not asking', 'delete', false, null, [['a'], false]],
    ['the Delete key, not asking', 'askDelete', false, ['a'], null],
  ] as const)('%s', (_name, id, confirm, dialog, removed) => {
    const ctx = page(confirm);
    run_action(id, ctx, ['a']);
    expect(ctx.ui.deleteRequest).toEqual(dialog);
    expect(ctx.remove_with_undo.mock.calls[0] ?? null).toEqual(removed);
  });

  it.each([
    [['a'], 'stop'],
    [['a', 'b'], 'start'],
  ] as const)('start-or-stop of %j runs %s', (hashes, method) => {
    const ctx = page(true);
    run_action('startOrStop', ctx, [...hashes]);
    expect(ctx.api[method]).toHaveBeenCalledWith(hashes);
  });

  it('runs the tray commands it knows and nothing for any other word', () => {
    const ctx = page(true);
    for (const word of ['start-all', 'stop-all', 'quit', 'constructor', 'toString', '', null, 42]) {
      const id = TRAY_ACTIONS.get(word);
      if (id) run_action(id, ctx);
    }
    expect([ctx.api.start.mock.calls, ctx.api.stop.mock.calls, ctx.quit.mock.calls.length]).toEqual([
      [[['all']]],
      [[['all']]],
      1,
    ]);
  });
});

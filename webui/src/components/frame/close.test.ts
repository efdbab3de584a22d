import { describe, expect, it, vi } from 'vitest';
import { choose_close, quit_after_deletes, request_window_close } from './close';

function setup(askOnClose: boolean, closeToTray: boolean) {
  const prefs = { askOnClose, closeToTray, save: vi.fn() };
  const ui = { showCloseDialog: false };
  const shell = { hide_to_tray: vi.fn(), quit_app: vi.fn() };
  return { prefs, ui, shell };
}

describe('request_window_close', () => {
  it.each([
    [true, true, 'dialog'],
    [true, false, 'dialog'],
    [false, true, 'tray'],
    [false, false, 'quit'],
  ])('askOnClose %s, closeToTray %s: %s', (ask, tray, outcome) => {
    const { prefs, ui, shell } = setup(ask, tray);
    request_window_close(prefs, ui, shell);
    expect(ui.showCloseDialog).toBe(outcome === 'dialog');
    expect(shell.hide_to_tray).toHaveBeenCalledTimes(outcome === 'tray' ? 1 : 0);
    expect(shell.quit_app).toHaveBeenCalledTimes(outcome === 'quit' ? 1 : 0);
  });
});

describe('choose_close', () => {
  it('"tray" with dont-ask stores the choice, so the next close hides without asking', () => {
    const { prefs, ui, shell } = setup(true, false);
    ui.showCloseDialog = true;
    choose_close('tray', true, prefs, ui, shell);
    expect(prefs).toMatchObject({ askOnClose: false, closeToTray: true });
    expect(prefs.save).toHaveBeenCalledOnce();
    expect(shell.hide_to_tray).toHaveBeenCalledOnce();
    expect(ui.showCloseDialog).toBe(false);
    request_window_close(prefs, ui, shell);
    expect(shell.hide_to_tray).toHaveBeenCalledTimes(2);
    expect(ui.showCloseDialog).toBe(false);
  });

  it('"quit" with dont-ask stores closeToTray false and keeps the dialog up', () => {
    const { prefs, ui, shell } = setup(true, true);
    ui.showCloseDialog = true;
    choose_close('quit', true, prefs, ui, shell);
    expect(prefs).toMatchObject({ askOnClose: false, closeToTray: false });
    expect(shell.quit_app).toHaveBeenCalledOnce();
    expect(ui.showCloseDialog).toBe(true);
    request_window_close(prefs, ui, shell);
    expect(shell.quit_app).toHaveBeenCalledTimes(2);
  });

  it('without dont-ask changes no preference', () => {
    const { prefs, ui, shell } = setup(true, true);
    choose_close('quit', false, prefs, ui, shell);
    expect(prefs.save).not.toHaveBeenCalled();
    expect(prefs).toMatchObject({ askOnClose: true, closeToTray: true });
  });
});

describe('quit_after_deletes', () => {
  it('quits only after the handed-over torrents were added', async () => {
    let added!: () => void;
    const adds = vi.fn(() => new Promise<void>((r) => (added = r)));
    const store = { sendPendingDeletes: vi.fn(async () => {}) };
    const quit = vi.fn();
    quit_after_deletes(store, quit, adds)();
    await Promise.resolve();
    await Promise.resolve();
    expect(store.sendPendingDeletes).toHaveBeenCalledOnce();
    expect(quit).not.toHaveBeenCalled();
    added();
    await vi.waitFor(() => expect(quit).toHaveBeenCalledOnce());
  });

  it('quits only after the pending deletes were sent', async () => {
    const order: string[] = [];
    let sent!: () => void;
    const store = {
      sendPendingDeletes: vi.fn(() => new Promise<void>((r) => (sent = r)).then(() => void order.push('deletes'))),
    };
    const quit = vi.fn(() => void order.push('quit'));
    quit_after_deletes(store, quit)();
    await Promise.resolve();
    expect(quit).not.toHaveBeenCalled();
    sent();
    await vi.waitFor(() => expect(quit).toHaveBeenCalledOnce());
    expect(order).toEqual(['deletes', 'quit']);
  });
});

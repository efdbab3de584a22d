// @vitest-environment jsdom
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { DETAIL_PANEL_KEY, SIDEBAR_KEY, SIDEBAR_WIDTH_KEY, UiStore } from './ui.svelte';

beforeEach(() => localStorage.clear());

describe('UiStore stored layout', () => {
  it.each([
    [null, 208],
    ['abc', 208],
    ['0', 208],
    ['', 208],
    ['300', 300],
    ['9000', 420],
  ])('stored sidebar width %j gives %d', (stored, width) => {
    if (stored !== null) localStorage.setItem(SIDEBAR_WIDTH_KEY, stored);
    expect(new UiStore().sidebarWidth).toBe(width);
  });

  it('setSidebarWidth clamps to 150..420 and stores whole pixels', () => {
    const ui = new UiStore();
    for (const [w, want] of [
      [100, 150],
      [900, 420],
      [250.6, 251],
    ] as const) {
      ui.setSidebarWidth(w);
      expect(ui.sidebarWidth).toBe(want);
      expect(localStorage.getItem(SIDEBAR_WIDTH_KEY)).toBe(String(want));
    }
  });

  it('stored flags default to true when missing or unparseable, and toggles store JSON booleans', () => {
    localStorage.setItem(SIDEBAR_KEY, 'false');
    localStorage.setItem(DETAIL_PANEL_KEY, 'not json');
    const ui = new UiStore();
    expect([ui.showSidebar, ui.showDetailPanel]).toEqual([false, true]);
    ui.toggleSidebar();
    ui.toggleDetailPanel();
    expect([localStorage.getItem(SIDEBAR_KEY), localStorage.getItem(DETAIL_PANEL_KEY)]).toEqual(['true', 'false']);
    expect([new UiStore().showSidebar, new UiStore().showDetailPanel]).toEqual([true, false]);
  });
});

describe('UiStore requests', () => {
  it('requestDelete: nothing for an empty list, the dialog with confirm, else run at once', () => {
    const ui = new UiStore();
    const run = vi.fn();
    ui.requestDelete([], true, run);
    ui.requestDelete([], false, run);
    expect([ui.deleteRequest, run.mock.calls.length]).toEqual([null, 0]);
    ui.requestDelete(['a', 'b'], true, run);
    expect(ui.deleteRequest).toEqual(['a', 'b']);
    expect(run).not.toHaveBeenCalled();
    ui.requestDelete(['c'], false, run);
    expect(run).toHaveBeenCalledWith(['c']);
  });

  it('openAddWithUrls and openAddWithFiles fill the add dialog and open it', () => {
    const ui = new UiStore();
    ui.openAddWithUrls('magnet:?xt=1');
    expect([ui.showAdd, ui.prefillUrls]).toEqual([true, 'magnet:?xt=1']);
    const f = new File([], 'a.torrent');
    ui.showAdd = false;
    ui.openAddWithFiles([f]);
    expect(ui.showAdd).toBe(true);
    expect(ui.prefillFiles).toEqual([f]);
  });

  it('openAddWithUrls keeps links the dialog has not taken yet', () => {
    const ui = new UiStore();
    ui.openAddWithUrls('magnet:?xt=1');
    ui.openAddWithUrls('magnet:?xt=2');
    expect(ui.prefillUrls).toBe('magnet:?xt=1\nmagnet:?xt=2');
    ui.prefillUrls = '';
    ui.openAddWithUrls('magnet:?xt=3');
    expect(ui.prefillUrls).toBe('magnet:?xt=3');
  });
});

describe('UiStore layers', () => {
  it('lists what is open by level, then by the order of opening, and names the top', () => {
    const ui = new UiStore();
    expect([ui.openLayers, ui.topLayer, ui.anyLayerOpen]).toEqual([[], null, false]);
    ui.showCloseDialog = true;
    ui.showSettings = true;
    // A dialog opened after the close dialog still lies beneath it.
    ui.openAddWithUrls('magnet:?xt=1');
    expect(ui.openLayers).toEqual(['settings', 'add', 'close']);
    expect(ui.topLayer).toBe('close');
    ui.showPalette = true;
    expect(ui.openLayers).toEqual(['settings', 'add', 'palette', 'close']);
    ui.showCloseDialog = false;
    expect(ui.topLayer).toBe('palette');
    ui.showPalette = false;
    expect(ui.topLayer).toBe('add');
    // Closed and opened again: now the newest of its level.
    ui.showSettings = false;
    expect(ui.topLayer).toBe('add');
    ui.showSettings = true;
    expect(ui.openLayers).toEqual(['add', 'settings']);
    expect(ui.layerZ('add')).toBeLessThan(ui.layerZ('settings'));
  });

  it.each([
    [
      'contextMenu',
      (ui: UiStore): void => {
        ui.contextMenu = { x: 0, y: 0, target: { kind: 'table-bg' } };
      },
    ],
    [
      'delete',
      (ui: UiStore): void => {
        ui.deleteRequest = ['a'];
      },
    ],
    [
      'category',
      (ui: UiStore): void => {
        ui.categoryDialog = { mode: 'create' };
      },
    ],
    [
      'tag',
      (ui: UiStore): void => {
        ui.showTagDialog = true;
      },
    ],
    [
      'speedLimit',
      (ui: UiStore): void => {
        ui.speedLimitRequest = ['a'];
      },
    ],
    [
      'rename',
      (ui: UiStore): void => {
        ui.renameRequest = { hash: 'a', name: 'n' };
      },
    ],
    [
      'move',
      (ui: UiStore): void => {
        ui.moveRequest = { hashes: ['a'], path: '' };
      },
    ],
    [
      'trackerEditor',
      (ui: UiStore): void => {
        ui.showTrackerEditor = true;
      },
    ],
    [
      'stats',
      (ui: UiStore): void => {
        ui.showStats = true;
      },
    ],
    [
      'creator',
      (ui: UiStore): void => {
        ui.showCreator = true;
      },
    ],
    [
      'magnetFiles',
      (ui: UiStore): void => {
        ui.magnetSelectQueue = ['a'];
      },
    ],
    [
      'palette',
      (ui: UiStore): void => {
        ui.showPalette = true;
      },
    ],
  ] as const)('%s is a layer opened by its request', (id, open) => {
    const ui = new UiStore();
    open(ui);
    expect([ui.topLayer, ui.anyLayerOpen]).toEqual([id, true]);
  });

  it('keeps the stacking levels: dialogs, palette, close dialog', () => {
    const ui = new UiStore();
    ui.showCloseDialog = true;
    ui.showPalette = true;
    ui.deleteRequest = ['a'];
    ui.renameRequest = { hash: 'a', name: 'n' };
    const z = (['delete', 'rename', 'palette', 'close'] as const).map((id) => ui.layerZ(id));
    expect([...z].sort((a, b) => a - b)).toEqual(z);
    expect(new Set(z).size).toBe(4);
  });
});

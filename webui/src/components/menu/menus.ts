// The six context menus as rows, built from the stores at the moment they are shown.
import type { StringKey } from '../../i18n';
import type { EngineApiType, Torrent } from '../../api';
import type { ContextMenuTarget, TorrentStore, UiStore } from '../../stores';
import { split_tags } from '../../stores';
import { ACTIONS, run_action } from '../actions/actions';
import { TORRENT_COLUMNS } from '../list/columns';
import { torrent_content_path } from '../list/content_path';
import { category_names } from '../sidebar/sidebar_rules';
import { SEPARATOR, type MenuEntry, type MenuItem } from './entries';

export interface MenuDeps {
  api: Pick<
    EngineApiType,
    | 'start'
    | 'stop'
    | 'recheck'
    | 'setForceStart'
    | 'setUploadDisabled'
    | 'toggleSequentialDownload'
    | 'queueMove'
    | 'setCategory'
    | 'addTags'
    | 'removeTags'
    | 'removeCategories'
    | 'deleteTags'
  >;
  torrents: Pick<
    TorrentStore,
    | 'torrents'
    | 'tags'
    | 'categories'
    | 'supportsUploadBlock'
    | 'hiddenColumns'
    | 'categoryFilter'
    | 'tagFilter'
    | 'toggleColumn'
    | 'resetColumnWidths'
    | 'selectAll'
    | 'clearSelection'
  >;
  ui: Pick<
    UiStore,
    | 'speedLimitRequest'
    | 'renameRequest'
    | 'moveRequest'
    | 'categoryDialog'
    | 'showTagDialog'
    | 'showAdd'
    | 'requestDelete'
  >;
  prefs: { readonly confirmDelete: boolean };
  t: (key: StringKey, params?: Record<string, string | number>) => string;
  open_path: (path: string) => boolean;
  reveal_path: (path: string) => boolean;
  copy_text: (text: string) => Promise<void>;
  remove_with_undo: (hashes: string[], deleteFiles: boolean) => void;
  clear_completed: () => void;
}

/** The columns the header menu can hide: every column but the name, in table order. */
export const HEADER_MENU_COLUMNS = TORRENT_COLUMNS.filter((c) => c.key !== 'name');

const V1_HASH = /^[0-9a-f]{40}$/i;

/**
 * A magnet link for the torrent. The engine's hash is the v1 info-hash unless the torrent is v2 only
 * (its id is then the truncated v2 hash, which no peer knows): such a torrent uses the engine's own link.
 */
export function magnet_link(t: Torrent): string {
  const v1 = t.infohash_v1;
  const is_v1 = V1_HASH.test(t.hash) && (v1 === undefined || v1 === t.hash);
  if (!is_v1 && typeof t.magnet_uri === 'string' && t.magnet_uri) return t.magnet_uri;
  return `magnet:?xt=urn:btih:${t.hash}&dn=${encodeURIComponent(t.name ?? '')}`;
}

/** The tags every selected torrent that still exists carries, in the engine's tag order. */
export function common_tags(
  hashes: readonly string[],
  torrents: Record<string, Torrent>,
  tags: readonly string[],
): Set<string> {
  const present = hashes.map((h) => torrents[h]).filter((t): t is Torrent => t !== undefined);
  if (present.length === 0) return new Set();
  const carried = present.map((t) => new Set(split_tags(t.tags)));
  return new Set(tags.filter((tag) => carried.every((set) => set.has(tag))));
}

const item = (fields: Omit<MenuItem, 'type'>): MenuItem => ({ type: 'item', ...fields });

/** The row of an action from the action table, under the action's own id. */
function action_item(
  id: 'start' | 'stop' | 'delete' | 'startAll' | 'stopAll' | 'clearCompleted',
  d: MenuDeps,
  hashes: string[] = [],
) {
  const { label, icon, tone, danger } = ACTIONS[id];
  return item({ id, label: d.t(label), icon, tone, danger, run: () => run_action(id, d, hashes) });
}

function queue_submenu(hashes: string[], { api, t }: MenuDeps): MenuEntry {
  return {
    type: 'submenu',
    id: 'queue',
    label: t('menu.queue'),
    icon: 'layers',
    items: [
      item({
        id: 'queueTop',
        label: t('menu.queueTop'),
        icon: 'chevronUp',
        run: () => api.queueMove(hashes, 'topPrio'),
      }),
      item({
        id: 'queueUp',
        label: t('menu.queueUp'),
        icon: 'upload',
        run: () => api.queueMove(hashes, 'increasePrio'),
      }),
      item({
        id: 'queueDown',
        label: t('menu.queueDown'),
        icon: 'download',
        run: () => api.queueMove(hashes, 'decreasePrio'),
      }),
      item({
        id: 'queueBottom',
        label: t('menu.queueBottom'),
        icon: 'chevronDown',
        run: () => api.queueMove(hashes, 'bottomPrio'),
      }),
    ],
  };
}

/** The categories, the one of the first selected torrent marked. */
function category_submenu(hashes: string[], d: MenuDeps, current: string): MenuEntry {
  const { api, t } = d;
  return {
    type: 'submenu',
    id: 'category',
    label: t('menu.setCategory'),
    icon: 'folder',
    items: [
      item({
        id: 'category:',
        label: t('menu.noCategory'),
        check: current === '' ? '●' : '',
        run: () => api.setCategory(hashes, ''),
      }),
      ...category_names(d.torrents.categories).map((name) =>
        item({
          id: `category:${name}`,
          label: name,
          check: name === current ? '●' : '',
          run: () => api.setCategory(hashes, name),
        }),
      ),
    ],
  };
}

/** The tags, those every selected torrent carries marked; a click adds or removes one and keeps the menu open. */
function tags_submenu(hashes: string[], d: MenuDeps): MenuEntry {
  const { api, t } = d;
  const carried = common_tags(hashes, d.torrents.torrents, d.torrents.tags);
  return {
    type: 'submenu',
    id: 'tags',
    label: t('menu.setTags'),
    icon: 'tag',
    items: d.torrents.tags.map((tag) =>
      item({
        id: `tag:${tag}`,
        label: tag,
        check: carried.has(tag) ? '✓' : '',
        keepOpen: true,
        run: () => (carried.has(tag) ? api.removeTags(hashes, [tag]) : api.addTags(hashes, [tag])),
      }),
    ),
  };
}

export function torrent_menu(hashes: string[], d: MenuDeps): MenuEntry[] {
  const { api, t } = d;
  const first: Torrent | undefined = d.torrents.torrents[hashes[0]];
  const single = hashes.length === 1 && first !== undefined ? first : undefined;
  const mark = (on: unknown) => (on === true ? '✓' : '');

  const out: MenuEntry[] = [
    action_item('start', d, hashes),
    action_item('stop', d, hashes),
    item({ id: 'recheck', label: t('menu.recheck'), icon: 'refresh', tone: 'info', run: () => api.recheck(hashes) }),
    item({
      id: 'forceStart',
      label: t('menu.forceStart'),
      icon: 'zap',
      tone: 'warn',
      check: mark(first?.force_start),
      run: () => api.setForceStart(hashes, first?.force_start !== true),
    }),
  ];
  if (d.torrents.supportsUploadBlock) {
    out.push(
      item({
        id: 'uploadDisabled',
        label: t('menu.uploadDisabled'),
        icon: 'uploadOff',
        title: t('add.uploadDisabledHint'),
        check: mark(first?.upload_disabled),
        run: () => api.setUploadDisabled(hashes, first?.upload_disabled !== true),
      }),
    );
  }
  out.push(
    item({
      id: 'sequential',
      label: t('menu.sequential'),
      icon: 'download',
      check: mark(first?.seq_dl),
      run: () => {
        // The engine only toggles: the ones not yet as the first is to become are toggled, so a mixed
        // selection ends alike, as the mark promised.
        const want = first?.seq_dl !== true;
        const flip = hashes.filter((h) => (d.torrents.torrents[h]?.seq_dl === true) !== want);
        return flip.length > 0 ? api.toggleSequentialDownload(flip) : undefined;
      },
    }),
    item({
      id: 'speedLimit',
      label: t('menu.speedLimit'),
      icon: 'clock',
      run: () => (d.ui.speedLimitRequest = hashes),
    }),
    queue_submenu(hashes, d),
    SEPARATOR,
    category_submenu(hashes, d, typeof first?.category === 'string' ? first.category : ''),
  );
  if (d.torrents.tags.length > 0) out.push(tags_submenu(hashes, d));
  out.push(SEPARATOR);
  if (single) {
    const path = torrent_content_path(single);
    out.push(
      item({ id: 'open', label: t('menu.open'), icon: 'play', tone: 'info', run: () => path && d.open_path(path) }),
      item({ id: 'openFolder', label: t('menu.openFolder'), icon: 'folder', run: () => path && d.reveal_path(path) }),
      SEPARATOR,
      item({ id: 'copyName', label: t('menu.copyName'), icon: 'copy', run: () => d.copy_text(single.name ?? '') }),
      item({ id: 'copyHash', label: t('menu.copyHash'), icon: 'copy', run: () => d.copy_text(single.hash) }),
      item({
        id: 'copyMagnet',
        label: t('menu.copyMagnet'),
        icon: 'copy',
        run: () => d.copy_text(magnet_link(single)),
      }),
      SEPARATOR,
      item({
        id: 'rename',
        label: t('menu.rename'),
        icon: 'edit-rename',
        run: () => (d.ui.renameRequest = { hash: single.hash, name: single.name ?? '' }),
      }),
    );
  }
  out.push(
    item({
      id: 'setLocation',
      label: t('menu.setLocation'),
      icon: 'folder',
      run: () => (d.ui.moveRequest = { hashes, path: typeof first?.save_path === 'string' ? first.save_path : '' }),
    }),
    SEPARATOR,
    action_item('delete', d, hashes),
  );
  return out;
}

export function category_menu(name: string, d: MenuDeps): MenuEntry[] {
  return [
    item({
      id: 'editPath',
      label: d.t('cat.editPath'),
      icon: 'folder',
      run: () => {
        const savePath = d.torrents.categories[name]?.savePath;
        d.ui.categoryDialog = { mode: 'edit', name, savePath: typeof savePath === 'string' ? savePath : '' };
      },
    }),
    item({
      id: 'deleteCategory',
      label: d.t('cat.delete'),
      icon: 'trash',
      danger: true,
      run: async () => {
        await d.api.removeCategories([name]);
        if (d.torrents.categoryFilter === name) d.torrents.categoryFilter = null;
      },
    }),
  ];
}

export function tag_menu(name: string, d: MenuDeps): MenuEntry[] {
  return [
    item({
      id: 'deleteTag',
      label: d.t('tag.delete'),
      icon: 'trash',
      danger: true,
      run: async () => {
        await d.api.deleteTags([name]);
        if (d.torrents.tagFilter === name) d.torrents.tagFilter = null;
      },
    }),
  ];
}

export function header_menu(d: MenuDeps): MenuEntry[] {
  return [
    { type: 'heading', label: d.t('menu.columns') },
    ...HEADER_MENU_COLUMNS.map((c) =>
      item({
        id: `column:${c.key}`,
        label: d.t(c.label),
        check: d.torrents.hiddenColumns.has(c.key) ? '' : '✓',
        checkbox: true,
        keepOpen: true,
        run: () => d.torrents.toggleColumn(c.key),
      }),
    ),
    SEPARATOR,
    item({
      id: 'resetColumnWidths',
      label: d.t('menu.resetColumnWidths'),
      icon: 'refresh',
      run: () => d.torrents.resetColumnWidths(),
    }),
  ];
}

export function table_menu(d: MenuDeps): MenuEntry[] {
  return [
    item({
      id: 'addTorrent',
      label: d.t('menu.addTorrent'),
      icon: 'plus',
      tone: 'accent',
      run: () => (d.ui.showAdd = true),
    }),
    SEPARATOR,
    item({ id: 'selectAll', label: d.t('menu.selectAll'), icon: 'check', run: () => d.torrents.selectAll() }),
    item({ id: 'selectNone', label: d.t('menu.selectNone'), icon: 'x', run: () => d.torrents.clearSelection() }),
    SEPARATOR,
    action_item('startAll', d),
    action_item('stopAll', d),
    SEPARATOR,
    action_item('clearCompleted', d),
  ];
}

export function sidebar_menu(d: MenuDeps): MenuEntry[] {
  return [
    item({
      id: 'newCategory',
      label: d.t('menu.newCategory'),
      icon: 'folder',
      run: () => (d.ui.categoryDialog = { mode: 'create' }),
    }),
    item({ id: 'newTag', label: d.t('menu.newTag'), icon: 'tag', run: () => (d.ui.showTagDialog = true) }),
  ];
}

export function menu_for(target: ContextMenuTarget, d: MenuDeps): MenuEntry[] {
  switch (target.kind) {
    case 'torrent':
      return torrent_menu(target.hashes, d);
    case 'category':
      return category_menu(target.name, d);
    case 'tag':
      return tag_menu(target.name, d);
    case 'header':
      return header_menu(d);
    case 'table-bg':
      return table_menu(d);
    case 'sidebar-bg':
      return sidebar_menu(d);
  }
}

/** What assistive technology names the menu: what it acts on. */
export function menu_label(target: ContextMenuTarget, d: Pick<MenuDeps, 'torrents' | 't'>): string {
  switch (target.kind) {
    case 'torrent':
      if (target.hashes.length === 1) return d.torrents.torrents[target.hashes[0]]?.name || d.t('view.torrents');
      return d.t('menu.torrentsLabel', { n: target.hashes.length });
    case 'category':
      return target.name || d.t('sidebar.categories');
    case 'tag':
      return target.name || d.t('sidebar.tags');
    case 'header':
      return d.t('menu.columns');
    case 'table-bg':
      return d.t('view.torrents');
    case 'sidebar-bg':
      return `${d.t('sidebar.categories')}, ${d.t('sidebar.tags')}`;
  }
}

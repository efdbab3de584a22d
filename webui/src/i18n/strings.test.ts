import { describe, expect, it } from 'vitest';
import { LOCALES } from './locales';
import { STRINGS } from './strings';

// The keys that the Japanese and Chinese dictionaries leave to English.
const ENGLISH_ONLY_IN_JA_ZH = [
  'about.installed', 'about.portable',
  'add.filesLabel', 'add.needFiles', 'add.parseFail', 'add.remove', 'add.selectAll',
  'add.selectNone',
  'close.dontAsk', 'close.quit', 'close.quitHint', 'close.title', 'close.tray', 'close.trayHint',
  'col.availability', 'col.availabilityHint', 'col.resize',
  'creator.error', 'creator.pickFile', 'creator.pickFolder', 'creator.sourceHint',
  'creator.sourcePlaceholder',
  'file.downloadSkip', 'file.open',
  'list.emptyFilesKept', 'list.filteredEmpty', 'list.filteredEmptyHint', 'list.reload',
  'list.renderError', 'list.renderErrorHint', 'list.showAll',
  'magnet.cancelWait', 'magnet.download', 'magnet.fetching', 'magnet.takeAll', 'magnet.timeout',
  'magnet.title', 'magnet.waiting', 'magnet.waitingHint',
  'menu.resetColumnWidths',
  'search.count', 'search.dblToDownload', 'search.filterPlaceholder', 'search.hideDead',
  'search.noMatch', 'search.plugin.add', 'search.plugin.addFailed', 'search.plugin.addTitle',
  'search.plugin.addedN', 'search.plugin.close', 'search.plugin.dropHint',
  'search.plugin.dropOrPick', 'search.plugin.installed', 'search.plugin.multiHint',
  'search.plugin.none', 'search.plugin.note', 'search.plugin.or', 'search.plugin.remove',
  'search.plugin.urlPlaceholder', 'search.plugins', 'search.reset',
  'settings.anonymous', 'settings.anonymousHint', 'settings.askOnClose', 'settings.browse',
  'settings.changeDataDir', 'settings.dataDirHint', 'settings.dataFolder',
  'settings.dataMoveConfirm', 'settings.dataResetConfirm', 'settings.dontCountSlow',
  'settings.dontCountSlowHint', 'settings.dropShowOptions', 'settings.dropShowOptionsHint',
  'settings.magnetSelect', 'settings.magnetSelectHint', 'settings.memorySaver',
  'settings.memorySaverHint', 'settings.netAny', 'settings.netInterface',
  'settings.openDataFolder', 'settings.openLogs', 'settings.openLogsHint',
  'settings.pathPlaceholder', 'settings.privacy', 'settings.privacyHint', 'settings.proxyAuth',
  'settings.proxyDns', 'settings.proxyHost', 'settings.proxyNone', 'settings.proxyPass',
  'settings.proxyPeers', 'settings.proxyPort', 'settings.proxyType', 'settings.proxyUser',
  'settings.resetDataDir', 'settings.tempPlaceholder',
  'tag.addedLabel', 'tag.done', 'tag.hint', 'tag.placeholder',
  'toolbar.filterClear', 'toolbar.filterHint', 'toolbar.openDownloads',
  'tracker.count', 'tracker.editHint2', 'tracker.editTitle', 'tracker.removeAll', 'tracker.save',
  'tracker.saved',
  'update.available', 'update.check', 'update.checking', 'update.downloading', 'update.error',
  'update.failed', 'update.install', 'update.latest', 'update.openDownload', 'update.preparing',
];

const GROUP_SIZES: Record<string, number> = {
  about: 7, add: 25, app: 1, cat: 5, close: 6, col: 12, creator: 14, delete: 7, detail: 21, dlg: 2,
  error: 1, file: 6, footer: 5, limit: 3, list: 9, login: 6, magnet: 8, menu: 33, misc: 1, move: 2,
  palette: 1, peer: 6, power: 10, rename: 2, rss: 9, search: 35, settings: 119, sidebar: 8,
  state: 9, stats: 14, status: 9, statusbar: 1, tag: 7, theme: 2, toast: 4, toolbar: 11,
  torrent: 1, tracker: 15, update: 10, view: 3,
};

const placeholders = (text: string) => [...text.matchAll(/\{(\w+)\}/g)].map((m) => m[1]).sort();

describe('string table', () => {
  const english = Object.keys(STRINGS.en).sort();

  it('has every English key, group by group', () => {
    const sizes: Record<string, number> = {};
    for (const key of english) {
      const group = key.split('.')[0];
      sizes[group] = (sizes[group] ?? 0) + 1;
    }
    expect(sizes).toEqual(GROUP_SIZES);
    expect(english).toHaveLength(450);
  });

  it('covers exactly the expected keys in each language', () => {
    const english_only = new Set(ENGLISH_ONLY_IN_JA_ZH);
    expect(english_only.size).toBe(120);
    for (const key of english_only) expect(english).toContain(key);
    const shared = english.filter((key) => !english_only.has(key));
    expect(shared).toHaveLength(330);

    expect(Object.keys(STRINGS.ko).sort()).toEqual(english);
    expect(Object.keys(STRINGS.ja).sort()).toEqual(shared);
    expect(Object.keys(STRINGS.zh).sort()).toEqual(shared);
    expect(Object.keys(STRINGS).sort()).toEqual(LOCALES.map((l) => l.id).sort());
  });

  it('keeps the English placeholders in every language', () => {
    for (const { id } of LOCALES) {
      for (const [key, text] of Object.entries(STRINGS[id])) {
        expect(placeholders(text), `${id} ${key}`).toEqual(placeholders(STRINGS.en[key]));
      }
    }
  });

  it('has plain, non-empty texts', () => {
    for (const { id } of LOCALES) {
      for (const [key, text] of Object.entries(STRINGS[id])) {
        expect(text.trim(), `${id} ${key}`).not.toBe('');
        expect(text, `${id} ${key}`).not.toMatch(/<\/?[a-z][^>]*>|&[a-z]+;/i);
      }
    }
  });
});

/**
 * Keys written as literals in the first argument of a `t(...)` call. Keys built at
 * run time (template literals, concatenation, variables) cannot be checked and are skipped.
 */
function literal_keys(source: string): string[] {
  const keys: string[] = [];
  for (const call of source.matchAll(/(?<![\w$])t\(/g)) {
    let i = call.index + call[0].length;
    let depth = 0;
    let dynamic = false;
    const found: string[] = [];
    for (; i < source.length; i++) {
      const c = source[i];
      if (c === "'" || c === '"' || c === '`') {
        let j = i + 1;
        while (j < source.length && source[j] !== c) j += source[j] === '\\' ? 2 : 1;
        if (c === '`') dynamic = true;
        else if (depth === 0) found.push(source.slice(i + 1, j));
        i = j;
      } else if (c === '(' || c === '[' || c === '{') {
        depth++;
      } else if (c === ')' || c === ']' || c === '}') {
        if (depth === 0) break;
        depth--;
      } else if (depth === 0 && c === ',') {
        break;
      } else if (depth === 0 && c === '+') {
        dynamic = true;
      }
    }
    if (!dynamic) keys.push(...found);
  }
  return keys;
}

describe('keys used by the interface', () => {
  it('finds literal keys and skips built ones', () => {
    const source = `
      {i18n.t('login.signIn')} {i18n.t("delete.message", { count: n })}
      t(
        'app.tagline'
      ) t(busy ? 'add.submitting' : 'add.submit') t(LABELS[state] ?? 'state.error')
      t(\`state.\${s}\`) t('view.' + v) t(key) set('not.a.call') format('x.y')
      t(label(q, 'not.first')) t('a\\'b', { n: "x.y" })
    `;
    expect(literal_keys(source)).toEqual([
      'login.signIn',
      'delete.message',
      'app.tagline',
      'add.submitting',
      'add.submit',
      'state.error',
      "a\\'b",
    ]);
  });

  it('asks only for keys that exist in English', () => {
    const sources = import.meta.glob(['../**/*.ts', '../**/*.svelte', '!../**/*.test.ts'], {
      query: '?raw',
      import: 'default',
      eager: true,
    }) as Record<string, string>;
    expect(Object.keys(sources).length).toBeGreaterThan(0);
    const unknown: string[] = [];
    for (const [file, source] of Object.entries(sources)) {
      for (const key of literal_keys(source)) {
        if (!Object.hasOwn(STRINGS.en, key)) unknown.push(`${file}: ${key}`);
      }
    }
    expect(unknown).toEqual([]);
  });
});

import { describe, expect, it } from 'vitest';
import { DEFAULT_PLUGIN_SITE, DEFAULT_PLUGIN_URLS, default_plugin_urls, plugin_site } from './default_plugins';

describe('default plugin addresses', () => {
  it('are the two files in the plugin folder of the built-in download site, on HTTPS', () => {
    expect(DEFAULT_PLUGIN_URLS).toEqual([
      'https://download.kivo.io/uploads/kivo/plugins/internetarchive.py',
      'https://download.kivo.io/uploads/kivo/plugins/academictorrents.py',
    ]);
    expect(DEFAULT_PLUGIN_SITE).toBe('download.kivo.io');
  });

  it.each([
    ['https://mirror.example.org', 'https://mirror.example.org/uploads/kivo/plugins/internetarchive.py'],
    // The folder is the site's own, whatever path the setting carries.
    ['https://mirror.example.org/kivo/', 'https://mirror.example.org/uploads/kivo/plugins/internetarchive.py'],
    ['http://127.0.0.1:8391', 'http://127.0.0.1:8391/uploads/kivo/plugins/internetarchive.py'],
    ['http://localhost:8391', 'http://localhost:8391/uploads/kivo/plugins/internetarchive.py'],
    ['http://[::1]:8391', 'http://[::1]:8391/uploads/kivo/plugins/internetarchive.py'],
    // Code fetched in the clear from another machine could be anyone's.
    ['http://download.kivo.io', null],
    ['http://127.0.0.1.example.org', null],
    ['http://10.0.0.2', null],
    ['ftp://download.kivo.io', null],
    ['file:///srv/plugins', null],
    ['download.kivo.io', null],
    ['', null],
  ])('%j gives %j first', (setting, first) => {
    expect(default_plugin_urls(plugin_site(setting))[0] ?? null).toBe(first);
  });
});

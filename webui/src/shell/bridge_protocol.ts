// The names of the page bridge, the one definition on the page's side: the page navigates to a command's
// prefix and its payload, and the shell answers by calling one of the callbacks below. The shell's own
// copy is src/bridge/bridge_protocol.h; a unit test of the shell compares the two.

/** The navigation commands; each prefix ends with its colon. */
export const COMMAND = {
  open: 'kivo-open:',
  reveal: 'kivo-reveal:',
  power: 'kivo-power:',
  setDefault: 'kivo-setdefault:',
  setCloseToTray: 'kivo-setclosetotray:',
  checkUpdate: 'kivo-checkupdate:',
  installUpdate: 'kivo-install-update:',
  readClip: 'kivo-readclip:',
  pickPlugin: 'kivo-pickplugin:',
  savePluginTmp: 'kivo-saveplugintmp:',
  pickFolder: 'kivo-pickfolder:',
  pickFile: 'kivo-pickfile:',
  setDataDir: 'kivo-setdatadir:',
  setStartMin: 'kivo-setstartmin:',
  quit: 'kivo-quit:',
  hide: 'kivo-hide:',
  createTorrent: 'kivo-createtorrent:',
  added: 'kivo-added:',
} as const;

/** The page's callbacks that the shell's replies call. */
export const CALLBACK = {
  clip: '__kivoClip',
  updateResult: '__kivoUpdateResult',
  updateProgress: '__kivoUpdateProgress',
  pluginPicked: '__kivoPluginPicked',
  pluginTmp: '__kivoPluginTmp',
  folderPicked: '__kivoFolderPicked',
  filePicked: '__kivoFilePicked',
  torrentCreated: '__kivoTorrentCreated',
  opened: '__kivoOpened',
} as const;

export type Callback = (typeof CALLBACK)[keyof typeof CALLBACK];

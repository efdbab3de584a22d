// Dropping .torrent files and links on the window.

export interface DropDeps {
  prefs: { dropShowOptions: boolean };
  torrents: { authed: boolean | null };
  ui: { openAddWithFiles(files: File[]): void; openAddWithUrls(text: string): void };
  api: { addFiles(files: File[]): Promise<unknown> };
}

export function handle_window_drop(e: DragEvent, deps: DropDeps): void {
  e.preventDefault();
  if (deps.torrents.authed !== true) return;
  const data = e.dataTransfer;
  const files = Array.from(data?.files ?? []).filter((f) => f.name.toLowerCase().endsWith('.torrent'));
  if (files.length > 0) {
    if (deps.prefs.dropShowOptions) deps.ui.openAddWithFiles(files);
    // Not awaited: a refusal reaches the page-wide error toast.
    else void deps.api.addFiles(files);
    return;
  }
  const text = data?.getData('text/plain') ?? '';
  if (text.startsWith('magnet:') || text.startsWith('http')) deps.ui.openAddWithUrls(text);
}

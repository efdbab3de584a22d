// Paths as the shell hands them to the page: in the native form of the system Kivo runs on.

/** The separator the path itself uses: a backslash when it has one, else "/". */
export function native_separator(path: string): string {
  return path.includes('\\') ? '\\' : '/';
}

/**
 * `relative` (a name, or a path with "/" between its parts, as the engine lists a torrent's files)
 * inside the folder `dir`, joined with the folder's own separator.
 */
export function native_join(dir: string, relative: string): string {
  const sep = native_separator(dir);
  const base = dir.endsWith('/') || dir.endsWith('\\') ? dir.slice(0, -1) : dir;
  return `${base}${sep}${relative.replaceAll('/', sep)}`;
}

/**
 * A path that names its folder from the root: "/…" here, also "C:\…" or "\\server\…" for an engine
 * on Windows. The engine takes any other path as one inside its own default folder.
 */
export function is_absolute_path(path: string): boolean {
  return path.startsWith('/') || /^[A-Za-z]:[\\/]/.test(path) || path.startsWith('\\\\');
}

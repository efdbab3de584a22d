// A file or folder that the system could not open: an error toast that names it, with the shell's reason.
import type { ToastSink, Translate } from './types';

export function show_open_failure(path: string, reason: string, toasts: ToastSink, t: Translate): void {
  const name = path.split(/[\\/]/).filter(Boolean).pop() ?? path;
  toasts.show({ kind: 'error', title: t('error.openFailed', { name: name || path }), body: reason });
}

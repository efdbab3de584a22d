// For answers that arrive after their component went away.
import { onDestroy } from 'svelte';

/** Called while a component is created: a check that it is still mounted. */
export function mounted_check(): () => boolean {
  let mounted = true;
  onDestroy(() => (mounted = false));
  return () => mounted;
}

// The one update notifier of the page, bound to the shell helpers and the stores.
import {
  IN_SHELL,
  on_update_progress,
  open_external_url,
  request_update_check,
  request_update_install,
  shell_is_portable,
} from '../../shell';
import { t, toast_store } from '../stores';
import { UpdateNotifier } from './update_notifier.svelte';

export const update_notifier = new UpdateNotifier({
  in_shell: IN_SHELL,
  request_update_check,
  request_update_install,
  on_update_progress,
  shell_is_portable,
  open_external_url,
  toasts: toast_store,
  t,
});

export const start_update_notifier = (): void => update_notifier.start_update_notifier();
export const check_updates_now = () => update_notifier.check_updates_now();
export const install_update_from_page = () => update_notifier.install_update_from_page();

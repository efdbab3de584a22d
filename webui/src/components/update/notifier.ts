// The one update notifier of the page, bound to the host and the stores.
import { host } from '../../shell';
import { t } from '../../i18n';
import { toast_store } from '../../stores';
import { UpdateNotifier } from './update_notifier.svelte';

export const update_notifier = new UpdateNotifier({ host, toasts: toast_store, t });

export const start_update_notifier = (): void => update_notifier.start_update_notifier();
export const check_updates_now = () => update_notifier.check_updates_now();
export const install_update_from_page = () => update_notifier.install_update_from_page();

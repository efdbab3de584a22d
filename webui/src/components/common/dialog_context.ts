// What a dialog's parts (its head's dismiss button, its cancel button) need from the frame around them.
import { getContext, setContext } from 'svelte';

export interface DialogControl {
  /** The dialog's close step; it closes also while a request is in flight. */
  dismiss(): void;
  readonly busy: boolean;
}

const KEY = Symbol('dialog');

export function provide_dialog(control: DialogControl): void {
  setContext(KEY, control);
}

/** The frame of the dialog being built, or undefined outside one. */
export function dialog_control(): DialogControl | undefined {
  return getContext<DialogControl | undefined>(KEY);
}

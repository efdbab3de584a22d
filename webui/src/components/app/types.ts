// The slices of the stores that the app-wide behaviours use; the real stores satisfy them.
import type { StringKey } from '../../i18n';

export interface ToastAction {
  label: string;
  run: () => void;
}

export interface ToastInput {
  kind: 'info' | 'success' | 'error';
  title: string;
  body?: string;
  action?: ToastAction;
}

export interface ToastSink {
  show(toast: ToastInput, duration?: number): number;
}

export type Translate = (key: StringKey, params?: Record<string, string | number>) => string;

// Display formatters shared by the whole interface.

export const SIZE_UNITS = ['B', 'KiB', 'MiB', 'GiB', 'TiB', 'PiB'] as const;

/** 100 days: the engine reports this (or more) for "never". */
export const ETA_INFINITY = 8640000;

export function format_size(bytes: unknown, decimals = 1): string {
  if (typeof bytes !== 'number' || !Number.isFinite(bytes) || bytes < 0) return '—';
  let value = bytes;
  let unit = 0;
  // The unit changes on the raw value; rounding happens afterwards (1048575 gives 1024.0 KiB).
  while (value >= 1024 && unit < SIZE_UNITS.length - 1) {
    value /= 1024;
    unit++;
  }
  const text = unit === 0 ? value.toFixed(0) : value.toFixed(decimals);
  return `${text} ${SIZE_UNITS[unit]}`;
}

export function format_speed(bytes_per_second: unknown): string {
  return `${format_size(bytes_per_second)}/s`;
}

export function format_eta(seconds: number): string {
  if (!(seconds >= 0) || seconds >= ETA_INFINITY) return '∞';
  const s = Math.floor(seconds);
  if (s < 60) return `${s}s`;
  if (s < 3600) return `${Math.floor(s / 60)}m ${s % 60}s`;
  if (s < 86400) return `${Math.floor(s / 3600)}h ${Math.floor((s % 3600) / 60)}m`;
  return `${Math.floor(s / 86400)}d ${Math.floor((s % 86400) / 3600)}h`;
}

export function format_datetime(unix_seconds: number | null | undefined): string {
  if (!unix_seconds || !(unix_seconds > 0)) return '—';
  return new Date(unix_seconds * 1000).toLocaleString();
}

export function format_ratio(value: number): string {
  if (!Number.isFinite(value) || value >= 100) return '∞';
  return value.toFixed(2);
}

// Stored layout of the list's columns.
import { is_plain_object, read_json } from './storage';

export const HIDDEN_COLUMNS_KEY = 'kivo.hiddenColumns';
export const COLUMN_WIDTHS_KEY = 'kivo.columnWidths';
export const MIN_COLUMN_WIDTH = 48;

export function load_hidden_columns(): string[] {
  const v = read_json(HIDDEN_COLUMNS_KEY);
  return Array.isArray(v) ? v.filter((k): k is string => typeof k === 'string') : [];
}

export function load_column_widths(): Record<string, number> {
  const v = read_json(COLUMN_WIDTHS_KEY);
  if (!is_plain_object(v)) return {};
  const widths: Record<string, number> = {};
  for (const [k, w] of Object.entries(v)) if (typeof w === 'number' && Number.isFinite(w)) widths[k] = w;
  return widths;
}

export const column_width = (width: number) => Math.max(MIN_COLUMN_WIDTH, Math.round(width));

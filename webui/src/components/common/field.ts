// The one look of typed fields: text, number and time inputs, choice lists and text areas.
const BASE =
  'min-w-0 rounded-md border border-faint px-2 text-content outline-none placeholder:text-faint focus:border-accent disabled:opacity-60';

/** `md` and `sm` are single-line heights; `code` is a text area for links and addresses. */
export type FieldSize = 'md' | 'sm' | 'code';

const SIZES: Record<FieldSize, string> = {
  md: 'h-8 text-sm',
  sm: 'h-7 text-xs',
  code: 'py-1.5 font-mono text-xs',
};

/** The field's classes; `sunken` for a field on a surface-coloured area, which takes the base colour. */
export function field_class(size: FieldSize = 'md', sunken = false): string {
  return `${BASE} ${SIZES[size]} ${sunken ? 'bg-base' : 'bg-surface'}`;
}

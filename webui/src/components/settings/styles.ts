// Class lists shared by the settings controls.
export const CARD = 'rounded-lg border border-edge bg-surface/60 p-3';
export const BUTTON_OUTLINE =
  'inline-flex items-center gap-1.5 rounded-md border border-edge px-3 py-1.5 text-xs font-semibold text-content hover:border-accent hover:text-accent';

// Where the focus goes back to when the element it should return to has left the page: a list
// names, for a row it removed, the row that took its place.
const heirs = new WeakMap<Element, HTMLElement>();

/** `heir` takes the place of `gone` as a target the focus returns to. */
export function pass_focus(gone: Element, heir: HTMLElement): void {
  heirs.set(gone, heir);
}

/** `el` while it is on the page, else the heir that stands in for it (following heirs that left too). */
export function focus_return_target(el: Element | null): HTMLElement | null {
  const seen = new Set<Element>();
  let at = el;
  while (at && !at.isConnected && !seen.has(at)) {
    seen.add(at);
    at = heirs.get(at) ?? null;
  }
  return at instanceof HTMLElement && at.isConnected ? at : null;
}

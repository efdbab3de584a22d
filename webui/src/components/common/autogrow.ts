// A text area that grows with its text from its own rows up to its CSS max-height, past which it
// scrolls; the value is the action's parameter, so a value set from outside grows it too.
function fit(area: HTMLTextAreaElement) {
  area.style.height = 'auto';
  // The height is the border box's: the text's scroll height, which holds the padding, and the border.
  const border = area.offsetHeight - area.clientHeight;
  area.style.height = `${area.scrollHeight + border}px`;
}

export function autogrow(area: HTMLTextAreaElement, _value: string) {
  fit(area);
  return { update: () => fit(area) };
}

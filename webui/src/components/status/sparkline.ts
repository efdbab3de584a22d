/**
 * SVG path of a speed line; empty for fewer than two samples. A level run is drawn by its two
 * ends only, so a line that stays flat keeps the same path as samples come in and the page
 * draws nothing new.
 */
export function sparkline_path(values: readonly number[], width = 60, height = 16): string {
  if (values.length < 2) return '';
  const max = Math.max(1, ...values);
  const step = width / (values.length - 1);
  const ys = values.map((v) => (height - (v / max) * height).toFixed(1));
  const parts: string[] = [];
  for (let i = 0; i < ys.length; i++) {
    const inside_level_run = i > 0 && i < ys.length - 1 && ys[i - 1] === ys[i] && ys[i + 1] === ys[i];
    if (!inside_level_run) parts.push(`${i === 0 ? 'M' : 'L'} ${(i * step).toFixed(1)} ${ys[i]}`);
  }
  return parts.join(' ');
}

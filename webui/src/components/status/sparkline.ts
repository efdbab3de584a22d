/** SVG path of a speed line; empty for fewer than two samples. */
export function sparkline_path(values: readonly number[], width = 60, height = 16): string {
  if (values.length < 2) return '';
  const max = Math.max(1, ...values);
  const step = width / (values.length - 1);
  return values
    .map((v, i) => `${i === 0 ? 'M' : 'L'} ${(i * step).toFixed(1)} ${(height - (v / max) * height).toFixed(1)}`)
    .join(' ');
}

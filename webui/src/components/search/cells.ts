// Texts of the result table's date and site cells.
import { site_host } from '../../stores';

const two = (n: number) => String(n).padStart(2, '0');

/** The local calendar date of a Unix time as YYYY-MM-DD; "-" without a date. */
export function date_cell(pub_date: unknown): string {
  if (typeof pub_date !== 'number' || !Number.isFinite(pub_date) || pub_date <= 0) return '-';
  const d = new Date(pub_date * 1000);
  if (Number.isNaN(d.getTime())) return '-';
  return `${String(d.getFullYear()).padStart(4, '0')}-${two(d.getMonth() + 1)}-${two(d.getDate())}`;
}

/** The site's host name, the site text when it is no address, "—" when there is none. */
export function site_cell(site_url: unknown): string {
  return site_host(site_url) || '—';
}

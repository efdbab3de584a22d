// The two request forms of the engine's Web API. The page is served by the engine, so every request
// goes to the page's own origin through a relative path, with the session cookie.

export const API_BASE = 'api/v2';

/** The engine answered with a status other than 2xx (or refused an add with "Fails."). */
export class ApiError extends Error {
  readonly status: number;
  constructor(status: number, message: string) {
    super(message);
    this.name = 'ApiError';
    this.status = status;
  }
}

/** Parameter values as they travel: every value becomes text. */
export type Params = Record<string, string | number | boolean>;

function form(params: Params): URLSearchParams {
  const body = new URLSearchParams();
  for (const [k, v] of Object.entries(params)) body.append(k, String(v));
  return body;
}

async function checked(res: Response): Promise<Response> {
  if (res.ok) return res;
  let message: string;
  try {
    message = await res.text();
  } catch {
    message = res.statusText;
  }
  throw new ApiError(res.status, message);
}

export async function api_get(endpoint: string, params?: Params): Promise<Response> {
  let url = `${API_BASE}/${endpoint}`;
  if (params) url += `?${form(params)}`;
  return checked(await fetch(url, { credentials: 'same-origin' }));
}

export function post_init(params?: Params): RequestInit {
  return {
    method: 'POST',
    credentials: 'same-origin',
    headers: { 'Content-Type': 'application/x-www-form-urlencoded; charset=UTF-8' },
    body: params ? form(params).toString() : '',
  };
}

export async function api_post(endpoint: string, params?: Params): Promise<Response> {
  return checked(await fetch(`${API_BASE}/${endpoint}`, post_init(params)));
}

/** Multipart POST; a refusal carries the status text, not the body. */
export async function api_post_multipart(endpoint: string, body: FormData): Promise<Response> {
  const res = await fetch(`${API_BASE}/${endpoint}`, { method: 'POST', credentials: 'same-origin', body });
  if (!res.ok) throw new ApiError(res.status, res.statusText);
  return res;
}

/** Starts a POST that outlives the page; its outcome is never looked at. */
export function api_post_keepalive(endpoint: string, params: Params): void {
  try {
    fetch(`${API_BASE}/${endpoint}`, { ...post_init(params), keepalive: true }).catch(() => {});
  } catch {
    // Nothing to do while the page unloads.
  }
}

export const json = async <T>(res: Promise<Response>): Promise<T> => (await res).json() as Promise<T>;
export const text = async (res: Promise<Response>): Promise<string> => (await res).text();
export const done = async (res: Promise<Response>): Promise<void> => {
  await res;
};

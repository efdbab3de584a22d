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

/**
 * How long a request may take, its reply read in full included. A slow engine with many torrents
 * answers its largest reply (the first sync) well within it; past it the engine counts as hung.
 */
export const ENGINE_REPLY_TIMEOUT_MS = 30_000;

/** The engine gave no full reply within the time limit. */
export class EngineTimeout extends Error {
  readonly ms: number;
  constructor(ms: number) {
    super(`No reply from the engine within ${ms / 1000} s`);
    this.name = 'EngineTimeout';
    this.ms = ms;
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

// Statuses whose reply has no body.
const NULL_BODY = new Set([101, 204, 205, 304]);

/**
 * Fetches under the time limit and hands back the reply with its body already read, so that a
 * reply that stops half way fails here too. The request is cancelled when the limit passes; the
 * race makes the timeout the failure, however the web view reports the cancelled fetch.
 */
async function limited(url: string, init: RequestInit, check: (res: Response) => Promise<Response>): Promise<Response> {
  const controller = new AbortController();
  const timeout = new EngineTimeout(ENGINE_REPLY_TIMEOUT_MS);
  let timer: ReturnType<typeof setTimeout> | undefined;
  const expired = new Promise<never>((_, reject) => {
    timer = setTimeout(() => {
      reject(timeout);
      controller.abort(timeout);
    }, ENGINE_REPLY_TIMEOUT_MS);
  });
  const exchange = async () => {
    const res = await check(await fetch(url, { ...init, signal: controller.signal }));
    const body = NULL_BODY.has(res.status) ? null : await res.arrayBuffer();
    return new Response(body, { status: res.status, statusText: res.statusText, headers: res.headers });
  };
  try {
    return await Promise.race([exchange(), expired]);
  } finally {
    clearTimeout(timer);
  }
}

export async function api_get(endpoint: string, params?: Params): Promise<Response> {
  let url = `${API_BASE}/${endpoint}`;
  if (params) url += `?${form(params)}`;
  return limited(url, { credentials: 'same-origin' }, checked);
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
  return limited(`${API_BASE}/${endpoint}`, post_init(params), checked);
}

/** Multipart POST; a refusal carries the status text, not the body. */
export async function api_post_multipart(endpoint: string, body: FormData): Promise<Response> {
  return limited(`${API_BASE}/${endpoint}`, { method: 'POST', credentials: 'same-origin', body }, async (res) => {
    if (!res.ok) throw new ApiError(res.status, res.statusText);
    return res;
  });
}

/** Starts a POST that outlives the page; its outcome is never looked at, so it has no time limit. */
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

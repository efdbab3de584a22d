// The two request forms of the engine's Web API. The page is served by the engine, so every request
// goes to the page's own origin through a relative path, with the session cookie.

export const API_BASE = 'api/v2';

// Where the page's own folder is: requests go to the page's origin through a path relative to it. A
// worker, whose own address is elsewhere, is told the page's (`set_api_root`).
let api_root = '';
const api_url = (endpoint: string) => `${api_root}${API_BASE}/${endpoint}`;

/** Sends every later request relative to `root`, the address of the page's folder. */
export function set_api_root(root: string): void {
  api_root = root;
}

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
 * An engine reply whose body has been read in full. Its text and JSON come straight from the bytes:
 * a new Response around them would copy them and read them all again.
 */
export class Reply {
  constructor(
    readonly status: number,
    private readonly body: ArrayBuffer | null,
  ) {}

  /** The body as UTF-8 text. */
  text(): string {
    return this.body === null ? '' : new TextDecoder().decode(this.body);
  }

  /** The body parsed as JSON. */
  json<T>(): T {
    return JSON.parse(this.text()) as T;
  }
}

/**
 * Fetches under the time limit and hands back the reply with its body already read, so that a
 * reply that stops half way fails here too. The request is cancelled when the limit passes; the
 * race makes the timeout the failure, however the web view reports the cancelled fetch.
 */
async function limited(url: string, init: RequestInit, check: (res: Response) => Promise<Response>): Promise<Reply> {
  const controller = new AbortController();
  let timer: ReturnType<typeof setTimeout> | undefined;
  const expired = new Promise<never>((_, reject) => {
    timer = setTimeout(() => {
      // Made only when it happens: an error records the stack at every request.
      const timeout = new EngineTimeout(ENGINE_REPLY_TIMEOUT_MS);
      reject(timeout);
      controller.abort(timeout);
    }, ENGINE_REPLY_TIMEOUT_MS);
  });
  const exchange = async () => {
    const res = await check(await fetch(url, { ...init, signal: controller.signal }));
    return new Reply(res.status, NULL_BODY.has(res.status) ? null : await res.arrayBuffer());
  };
  try {
    return await Promise.race([exchange(), expired]);
  } finally {
    clearTimeout(timer);
  }
}

export async function api_get(endpoint: string, params?: Params): Promise<Reply> {
  let url = api_url(endpoint);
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

export async function api_post(endpoint: string, params?: Params): Promise<Reply> {
  return limited(api_url(endpoint), post_init(params), checked);
}

/** Multipart POST; a refusal carries the status text, not the body. */
export async function api_post_multipart(endpoint: string, body: FormData): Promise<Reply> {
  return limited(api_url(endpoint), { method: 'POST', credentials: 'same-origin', body }, async (res) => {
    if (!res.ok) throw new ApiError(res.status, res.statusText);
    return res;
  });
}

/** Starts a POST that outlives the page; its outcome is never looked at, so it has no time limit. */
export function api_post_keepalive(endpoint: string, params: Params): void {
  try {
    fetch(api_url(endpoint), { ...post_init(params), keepalive: true }).catch(() => {});
  } catch {
    // Nothing to do while the page unloads.
  }
}

export const json = async <T>(res: Promise<Reply>): Promise<T> => (await res).json<T>();
export const text = async (res: Promise<Reply>): Promise<string> => (await res).text();
export const done = async (res: Promise<Reply>): Promise<void> => {
  await res;
};

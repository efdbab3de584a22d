// One W3C WebDriver session against WebKitWebDriver.
import { waitFor } from './wait.mjs';

class WebDriverError extends Error {}

/** One W3C WebDriver session against WebKitWebDriver. */
export class Session {
  constructor(base, id) {
    this.base = base;
    this.id = id;
  }

  async cmd(method, route, body, { timeoutMs = 30000 } = {}) {
    const res = await fetch(`${this.base}/session/${this.id}${route}`, {
      method,
      headers: { 'content-type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
      signal: AbortSignal.timeout(timeoutMs),
    });
    const json = await res.json().catch(() => ({}));
    if (!res.ok) throw new WebDriverError(`${method} ${route}: ${res.status} ${JSON.stringify(json.value ?? json)}`);
    return json.value;
  }

  /** Runs `script` (a function body) in the page; `args` are its `arguments`. */
  execute(script, args = []) {
    return this.cmd('POST', '/execute/sync', { script, args });
  }

  /** Runs `script` with a completion callback as its last argument. */
  executeAsync(script, args = [], opts) {
    return this.cmd('POST', '/execute/async', { script, args }, opts);
  }

  /**
   * Accepts the page's open confirmation box. The driver may refuse while the box is still opening: it
   * tries again as long as the box is there.
   */
  async acceptAlert() {
    await waitFor(async () => {
      try {
        await this.cmd('POST', '/alert/accept', {});
        return true;
      } catch (e) {
        const open = await this.cmd('GET', '/alert/text').then(() => true, () => false);
        if (!open) return true;
        throw e;
      }
    }, { what: 'the confirmation to be accepted' });
  }

  title() { return this.cmd('GET', '/title'); }
  url() { return this.cmd('GET', '/url'); }
  windowRect() { return this.cmd('GET', '/window/rect'); }
  navigate(url) { return this.cmd('POST', '/url', { url }); }
  async setScriptTimeout(ms) { await this.cmd('POST', '/timeouts', { script: ms }); }
  delete() {
    return fetch(`${this.base}/session/${this.id}`, { method: 'DELETE', signal: AbortSignal.timeout(10000) });
  }
}

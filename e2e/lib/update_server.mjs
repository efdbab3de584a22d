// A local HTTPS server for the update tests: a certificate for 127.0.0.1 made by openssl (its file
// is what the updater trusts), a minisign key pair made by Debian's minisign, and routes that answer
// with manifests, packages, signatures, errors, redirects, chunked bodies and endless ones.
import { execFileSync } from 'node:child_process';
import { copyFileSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import https from 'node:https';
import { tmpdir } from 'node:os';
import path from 'node:path';

/**
 * Signs `file` with the key `key` in `dir` as a release does, with minisign's own trusted comment
 * ("timestamp:…<tab>file:<name><tab>hashed"); returns the text of the .minisig file.
 */
function minisignSign(dir, file, key = 'key') {
  const out = `${file}.minisig`;
  execFileSync('minisign', ['-S', '-s', path.join(dir, `${key}.sec`), '-m', file, '-x', out], { stdio: 'ignore' });
  return readFileSync(out, 'utf8');
}

function makeKeyPair(dir, name) {
  execFileSync('minisign', ['-G', '-W', '-f', '-p', path.join(dir, `${name}.pub`), '-s', path.join(dir, `${name}.sec`)], {
    stdio: 'ignore',
  });
}

export async function startUpdateServer() {
  const dir = mkdtempSync(path.join(tmpdir(), 'kivo-e2e-updates-'));
  execFileSync('openssl', ['req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-days', '1', '-subj', '/CN=127.0.0.1',
    '-addext', 'subjectAltName=IP:127.0.0.1', '-keyout', path.join(dir, 'tls.key'), '-out', path.join(dir, 'tls.crt')], {
    stdio: 'ignore',
  });
  makeKeyPair(dir, 'key');
  makeKeyPair(dir, 'other');

  const routes = new Map();
  const requests = [];
  const sent = {};
  const server = https.createServer({ key: readFileSync(path.join(dir, 'tls.key')), cert: readFileSync(path.join(dir, 'tls.crt')) },
    (req, res) => {
      requests.push({ method: req.method, url: req.url, headers: req.headers });
      const handler = routes.get(req.url.split('?')[0]);
      if (!handler) {
        res.writeHead(404).end('not found');
        return;
      }
      handler(req, res);
    });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const origin = `https://127.0.0.1:${server.address().port}`;

  return {
    dir,
    origin,
    caFile: path.join(dir, 'tls.crt'),
    /** The public key as the build setting holds it: base64 of the minisign public-key file. */
    pubkey: readFileSync(path.join(dir, 'key.pub')).toString('base64'),
    requests,
    /**
     * Signs a file with the trusted key (or, with `other`, a key nobody trusts); `as` signs its bytes
     * under another file name, as the signature of another release would name it.
     */
    sign(file, { other = false, as = null } = {}) {
      let signed = file;
      if (as) {
        signed = path.join(mkdtempSync(path.join(dir, 'as-')), as);
        copyFileSync(file, signed);
      }
      return minisignSign(dir, signed, other ? 'other' : 'key');
    },
    /** Answers `route` with `handler(req, res)`. */
    route(route, handler) { routes.set(route, handler); },
    /** Answers `route` with a status and a body (a string or a Buffer). */
    reply(route, status, body = '', headers = {}) {
      routes.set(route, (req, res) => res.writeHead(status, headers).end(body));
    },
    /**
     * Answers with the body in slow pieces: chunked transfer without a Content-Length, or with one
     * (`withLength`). With `holdFrom` (a byte offset) the rest waits until `hold` resolves.
     */
    chunked(route, body, { chunks = 8, delayMs = 10, withLength = false, holdFrom = Infinity, hold = null } = {}) {
      routes.set(route, (req, res) => {
        res.writeHead(200, { 'content-type': 'application/octet-stream', ...(withLength ? { 'content-length': body.length } : {}) });
        const size = Math.ceil(body.length / chunks);
        let at = 0;
        let held = false;
        const next = async () => {
          if (at >= body.length) return res.end();
          if (!held && at + size > holdFrom) {
            held = true;
            res.write(body.subarray(at, holdFrom));
            at = holdFrom;
            await hold;
          }
          res.write(body.subarray(at, at + size));
          at += size;
          setTimeout(next, delayMs);
        };
        next();
      });
    },
    /**
     * Answers with `total` bytes (`prefix`, then "x" up to the end) made as they are sent, so the
     * server holds none of them; chunked without a Content-Length, or with one (`withLength`). Records
     * in `sent[route]` how many went out before the client stopped taking them.
     */
    endless(route, { total, prefix = '', withLength = false }) {
      const piece = Buffer.alloc(64 * 1024, 'x');
      routes.set(route, (req, res) => {
        res.writeHead(200, { 'content-type': 'application/json', ...(withLength ? { 'content-length': total } : {}) });
        let at = 0;
        const next = () => {
          while (at < total && !res.destroyed) {
            const part = at === 0 ? Buffer.from(prefix) : piece.subarray(0, Math.min(piece.length, total - at));
            at += part.length;
            sent[route] = at;
            if (!res.write(part)) return res.once('drain', next);
          }
          if (at >= total) res.end();
        };
        res.on('close', () => { sent[route] = at; });
        next();
      });
    },
    sent,
    redirect(route, to, status = 302) {
      routes.set(route, (req, res) => res.writeHead(status, { location: to }).end());
    },
    /** The environment that points a test build's updater here. */
    env(endpoints) {
      return {
        KIVO_TEST_UPDATE_ENDPOINTS: endpoints.map((e) => (e.startsWith('/') ? origin + e : e)).join(' '),
        KIVO_TEST_UPDATER_PUBKEY: this.pubkey,
        KIVO_TEST_UPDATE_CA_FILE: this.caFile,
        KIVO_TEST_PORTABLE_BASE_URL: `${origin}/portable`,
      };
    },
    writeFile(name, data) {
      const file = path.join(dir, name);
      writeFileSync(file, data);
      return file;
    },
    close() {
      server.closeAllConnections?.();
      server.close();
      rmSync(dir, { recursive: true, force: true });
    },
  };
}

/** An update manifest offering `version` with a package at `url` and its signature text. */
export function updateManifest({ version, notes = null, url, signature }) {
  return JSON.stringify({
    version,
    notes,
    pub_date: '2026-12-01T00:00:00Z',
    platforms: { 'linux-x86_64': { url, signature: Buffer.from(signature).toString('base64') } },
  });
}

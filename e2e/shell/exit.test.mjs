// Closing the window and ending Kivo: hide to the tray, the exit sequence with the engine's
// shutdown request, and termination of an engine that does not quit.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { makeInstall, pidAlive, portOpen, sleep, startKivo, waitFor } from '../lib/kivo.mjs';

test('a system close request hides the window; with CloseToTray off it ends Kivo and its engine', async () => {
  const kivo = await startKivo();
  try {
    await kivo.waitEnginePage();
    const [engine] = kivo.enginePids();
    assert.ok(engine, 'the engine runs as a child of kivo');

    kivo.requestClose();
    await waitFor(() => kivo.visibleWindows().length === 0, { what: 'the window to hide' });
    await sleep(500);
    assert.ok(kivo.running());
    assert.ok(pidAlive(engine));
    assert.ok(await portOpen(8384));
    assert.equal(await kivo.session.execute('return window.__KIVO_VERSION__'), '0.3.45');

    await kivo.sendCommands('kivo-setclosetotray:1700000000000:0');
    await sleep(300);
    const since = Date.now();
    kivo.requestClose();
    const waited = await kivo.waitExit({ since });
    assert.ok(waited < 8000, `ended after ${waited} ms`);
    await waitFor(() => !pidAlive(engine), { timeoutMs: 2000, what: 'the engine to end' });
  } finally {
    await kivo.stop();
  }
});

test('"kivo-quit:" ends the engine through its shutdown request, well within the grace period', async () => {
  const kivo = await startKivo();
  try {
    await kivo.waitEnginePage();
    const [engine] = kivo.enginePids();
    assert.ok(engine);
    const since = Date.now();
    await kivo.sendCommands(`kivo-quit:${Date.now()}`);
    const waited = await kivo.waitExit({ since });
    assert.ok(waited < 6000, `ended after ${waited} ms`);
    assert.ok(!pidAlive(engine));
    assert.equal(await portOpen(8384), false);
  } finally {
    await kivo.stop();
  }
});

// Serves a page on 8384, takes any login and ignores everything else, the shutdown request included.
const STUBBORN_ENGINE = `#!/bin/sh
exec /usr/bin/python3 -c '
import http.server, signal
signal.signal(signal.SIGTERM, signal.SIG_IGN)
class H(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        body = b"<!doctype html><title>stub</title><p>stub engine</p>"
        self.send_response(200)
        self.send_header("Content-Type", "text/html")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
    def do_POST(self):
        login = self.path == "/api/v2/auth/login"
        self.send_response(200)
        if login:
            self.send_header("Set-Cookie", "SID=stub; HttpOnly; path=/")
        self.send_header("Content-Length", "3" if login else "0")
        self.end_headers()
        if login:
            self.wfile.write(b"Ok.")
    def log_message(self, *a):
        pass
http.server.ThreadingHTTPServer(("127.0.0.1", 8384), H).serve_forever()
'
`;

test('an engine that ignores the shutdown request is terminated after about 8 s', async () => {
  const install = makeInstall({ engine: 'script', engineScript: STUBBORN_ENGINE });
  const kivo = await startKivo({ install });
  try {
    await kivo.waitEnginePage();
    const [engine] = kivo.enginePids();
    assert.ok(engine);
    const since = Date.now();
    await kivo.sendCommands(`kivo-quit:${Date.now()}`);
    const waited = await kivo.waitExit({ timeoutMs: 20000, since });
    assert.ok(waited >= 7500 && waited < 11000, `ended after ${waited} ms`);
    await waitFor(() => !pidAlive(engine), { timeoutMs: 2000, what: 'the stub engine to end' });
  } finally {
    await kivo.stop();
    install.dispose();
  }
});

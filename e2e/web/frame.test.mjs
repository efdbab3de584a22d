// The frame in Chromium against the real engine: the login screen, the signed-in frame outside the
// shell, and the page-wide error toast.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startEngine } from '../lib/engine.mjs';
import { openPage } from '../lib/browser.mjs';

const USER = 'kivo-user';
const PASSWORD = 'correct horse battery';

let engine;

// The harness's own session sets the login these tests type. Before a login the engine serves the
// build's `public` copy of the page; the pages open without the harness's session.
before(async () => {
  engine = await startEngine();
  await engine.post('app/setPreferences', {
    json: JSON.stringify({ web_ui_username: USER, web_ui_password: PASSWORD, web_ui_max_auth_fail_count: 100 }),
  });
  const res = await fetch(`${engine.url}/api/v2/app/version`);
  assert.equal(res.status, 403);
});

after(async () => {
  if (engine) await engine.dispose();
});

test('the login screen refuses bad credentials, signs in with good ones, and logs out', async () => {
  const { page, errors, close } = await openPage(undefined, { signedIn: false });
  try {
    const submit = page.locator('form button[type=submit]');
    await submit.waitFor();
    assert.equal(await submit.innerText(), 'Sign in');
    assert.match(await page.locator('form').innerText(), /Kivo Torrent[\s\S]*flows in, docks here/);
    assert.deepEqual(await page.locator('form + div button').allInnerTexts(), ['English', '한국어', '日本語', '简体中文']);
    // Outside the shell there is no title bar.
    assert.equal(await page.locator('[data-titlebar]').count(), 0);

    await page.locator('input[autocomplete=username]').fill(USER);
    await page.locator('input[autocomplete=current-password]').fill('wrong');
    await page.locator('input[autocomplete=current-password]').press('Enter');
    await page.getByText('Invalid username or password').waitFor();
    assert.equal(await page.locator('input[autocomplete=username]').inputValue(), USER);

    await page.locator('input[autocomplete=current-password]').fill(PASSWORD);
    await submit.click();
    await page.locator('[data-toolbar]').waitFor();
    // Outside the shell: the brand and Log out, no download-folder button.
    assert.equal(await page.locator('[data-toolbar] [data-brand]').count(), 1);
    assert.equal(await page.locator('[data-tool=logout]').count(), 1);
    assert.equal(await page.locator('[data-tool=openDownloads]').count(), 0);
    assert.equal(await page.locator('[data-empty=none]').count(), 1);

    await page.locator('[data-tool=logout]').click();
    await submit.waitFor();
    assert.deepEqual(errors.filter((e) => !/401|403|Forbidden/.test(e)), []);
  } finally {
    await close();
  }
});

test('the language buttons switch the login screen\'s texts', async () => {
  const { page, close } = await openPage(undefined, { signedIn: false });
  try {
    await page.locator('form button[type=submit]').waitFor();
    await page.locator('form + div button', { hasText: '한국어' }).click();
    await page.waitForFunction(() => document.documentElement.lang === 'ko');
    assert.notEqual(await page.locator('form button[type=submit]').innerText(), 'Sign in');
    assert.match(await page.locator('form + div button', { hasText: '한국어' }).getAttribute('class'), /font-bold/);
    await page.locator('form + div button', { hasText: 'English' }).click();
    assert.equal(await page.locator('form button[type=submit]').innerText(), 'Sign in');
  } finally {
    await close();
  }
});

test('failed actions show one rate-limited error toast; aborted ones none', async () => {
  const { page, close } = await openPage(undefined, { signedIn: false });
  try {
    await page.locator('input[autocomplete=username]').fill(USER);
    await page.locator('input[autocomplete=current-password]').fill(PASSWORD);
    await page.locator('form button[type=submit]').click();
    await page.locator('[data-alt-speed]').waitFor();
    await page.route('**/api/v2/transfer/toggleSpeedLimitsMode', (route) => route.fulfill({ status: 500, body: 'engine says no' }));
    await page.locator('[data-alt-speed]').click();
    await page.locator('[data-alt-speed]').click();
    const toast = page.locator('[data-toast=error]');
    await toast.waitFor();
    await page.waitForTimeout(300);
    assert.equal(await toast.count(), 1);
    assert.equal(await toast.locator('[data-toast-title]').innerText(), 'Something went wrong');
    await toast.locator('[data-toast-close]').click();
    await toast.waitFor({ state: 'detached' });

    await page.waitForTimeout(1600);
    await page.evaluate(() => { Promise.reject(new DOMException('The user aborted a request.', 'AbortError')); });
    await page.waitForTimeout(300);
    assert.equal(await toast.count(), 0);
  } finally {
    await close();
  }
});

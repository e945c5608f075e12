// The web build in headless Chromium, played by touch as a phone would: the page is served from
// 127.0.0.1 (an ephemeral port), the start button on the title is tapped, then the screen is
// tapped on through the run (the boarding stop needs a fresh tap to send the taxi on); the page is
// hidden behind another tab, again until the run is caught driving, which must pause the run. The
// run ends by its --frames limit and prints its summary to the console; the test checks it, saves
// a screenshot of the run, and checks that the preferences reached IndexedDB and read back after
// a reload, which comes up in a desktop window where a mouse click on the start button starts a run.
// usage: node browser-test.mjs BUILD_WEB_DIR SCREENSHOT.png [--frames N]
//        node browser-test.mjs BUILD_WEB_DIR --first-frame   (prints the time to the title's first frame)
// TAXI_WEB_TEST_VERBOSE=1 echoes the page's console with the seconds since the start.
import { launch } from './browser.mjs';
import { serve } from './serve.mjs';

const [buildDir, second, ...rest] = process.argv.slice(2);
if (!buildDir || !second) {
  console.error('usage: node browser-test.mjs BUILD_WEB_DIR SCREENSHOT.png [--frames N] | --first-frame');
  process.exit(2);
}
const framesAt = rest.indexOf('--frames');
const frames = framesAt >= 0 ? Number(rest[framesAt + 1]) : 1500;

const { server, url } = await serve(buildDir);
const browser = await launch();
let failed = null;
const fail = (why) => { failed = failed || why; };
const stopped = () => failed !== null;
try {
  const page = await browser.newPage();
  // A portrait phone: 390 x 844 CSS pixels, touch only.
  await page.setViewport({ width: 390, height: 844, isMobile: true, hasTouch: true, deviceScaleFactor: 1 });
  const lines = [];
  const waiters = [];
  const started = Date.now();
  page.on('console', (m) => {
    const text = m.text();
    lines.push(text);
    if (process.env.TAXI_WEB_TEST_VERBOSE) console.log(`[page ${((Date.now() - started) / 1000).toFixed(1)} s] ${text}`);
    for (const w of waiters.slice()) {
      if (w.pattern.test(text)) {
        waiters.splice(waiters.indexOf(w), 1);
        w.resolve(text);
      }
    }
  });
  page.on('pageerror', (e) => fail('page error: ' + e.message));
  const waitFor = (pattern, ms, what) => new Promise((resolve, reject) => {
    const seen = lines.find((l) => pattern.test(l));
    if (seen) return resolve(seen);
    const w = { pattern, resolve };
    waiters.push(w);
    setTimeout(() => {
      if (waiters.includes(w)) reject(new Error(`no ${what} within ${ms / 1000} s`));
    }, ms).unref();
  });

  if (second === '--first-frame') {
    await page.goto(url + 'taxi.html');
    await waitFor(/App: first frame of scene Title/, 60000, 'title frame');
    // Time from the start of the navigation to the first frame of the title.
    console.log(`first-frame-ms ${Date.now() - started}`);
  } else {
    await page.goto(url + `taxi.html?arg=--frames&arg=${frames}&arg=--seed&arg=1`);
    await waitFor(/App: first frame of scene Title/, 60000, 'title');
    // Taps in CSS pixels at a point of the 9:16 play area, which is centred on the page.
    const view = page.viewport();
    const areaW = Math.min(view.width, (view.height * 9) / 16), areaH = (areaW * 16) / 9;
    const at = (fx, fy) => [(view.width - areaW) / 2 + fx * areaW, (view.height - areaH) / 2 + fy * areaH];
    const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
    // The start button sits at 80 % of the height; tap until the game scene shows.
    let inGame = false;
    waitFor(/App: first frame of scene Game/, 60000, 'game scene').then(() => { inGame = true; }, () => {});
    for (let i = 0; i < 30 && !inGame && !stopped(); ++i) {
      await page.touchscreen.tap(...at(0.5, 0.8));
      await sleep(1000);
    }
    if (!inGame) throw new Error('the start button did not start a run');
    // Through the count-down and the run: a tap a second at the centre (boarding, then driving).
    const summary = waitFor(/"state_hash"/, 240000, 'summary line');
    let done = false;
    summary.then(() => { done = true; }, () => { done = true; });
    let shot = false, paused = false, hides = 0;
    for (let i = 0; !done && !stopped(); ++i) {
      await page.touchscreen.tap(...at(0.5, 0.5));
      await sleep(1000);
      if (i === 15 && !shot) {
        await page.screenshot({ path: second });
        shot = true;
      }
      // Another tab in front hides the page (the browser runs no frames for it meanwhile): back
      // in front, the run is paused as on a phone sent to the home screen and back. Only a run
      // that is driving pauses (not one showing its crash or the continue offer), so this tries
      // again a few seconds later until it sees the pause.
      if (i >= 15 && !paused && (i - 15) % 4 === 0) {
        ++hides;
        const other = await browser.newPage();
        await other.bringToFront();
        await sleep(1500);
        await other.close();
        await page.bringToFront();
        paused = await waitFor(/taxi: the run is paused/, 4000, 'pause').then(() => true, () => false);
      }
    }
    if (stopped()) throw new Error(failed);
    if (!paused) fail(`the run was not paused after the page was hidden (${hides} times)`);
    const line = await summary;
    if (!shot) await page.screenshot({ path: second });
    const s = JSON.parse(line.slice(line.indexOf('{')));
    console.log('summary ' + JSON.stringify(s));
    if (s.frames !== frames) fail(`the run ended at frame ${s.frames}, not ${frames}`);
    if (s.scene !== 'Game') fail(`the run ended in scene ${s.scene}`);
    if (!(s.boardings >= 1)) fail('no passenger boarded');
    if (!(s.check_points_passed >= 1)) fail('the taxi passed no check point');
    console.log(`screenshot ${second}`);
    // The preferences reached the browser's storage (IndexedDB, through the data folder) whole,
    // and a reload reads them back without a complaint.
    const stored = await page.evaluate(() => new Promise((resolve) => {
      const open = indexedDB.open('/persistent');
      open.onerror = () => resolve([]);
      open.onsuccess = () => {
        const keys = open.result.transaction('FILE_DATA').objectStore('FILE_DATA').getAllKeys();
        keys.onsuccess = () => resolve(keys.result.map(String));
        keys.onerror = () => resolve([]);
      };
    }));
    if (!stored.includes('/persistent/taxi/prefs.json')) fail('the preferences are not in IndexedDB: ' + stored.join(', '));
    if (stored.some((k) => /\.tmp/.test(k))) fail('a temporary file reached IndexedDB: ' + stored.join(', '));
    // The reload comes up on a desktop browser's window (no touch), where the mouse is the finger.
    const before = lines.length;
    await page.setViewport({ width: 600, height: 900, isMobile: false, hasTouch: false, deviceScaleFactor: 1 });
    await page.goto(url + 'taxi.html');
    await waitFor(/App: first frame of scene Title/, 60000, 'title after the reload');
    const complaints = lines.slice(before).filter((l) => /\[error\]|Prefs: restored|cannot be read|storage: /.test(l));
    if (complaints.length) fail('after the reload: ' + complaints.join(' / '));
    const desktopW = Math.min(600, (900 * 9) / 16);
    const startAt = [(600 - desktopW) / 2 + 0.5 * desktopW, 0.8 * 900];
    // Only lines from here on count: the first run's game scene must not answer for this one.
    lines.length = 0;
    let clickedIn = false;
    waitFor(/App: first frame of scene Game/, 30000, 'game scene').then(() => { clickedIn = true; }, () => {});
    for (let i = 0; i < 20 && !clickedIn; ++i) {
      await page.mouse.click(...startAt);
      await sleep(1000);
    }
    if (!clickedIn) fail('a mouse click on the start button did not start a run');
  }
} catch (e) {
  fail(e.message);
} finally {
  await browser.close();
  server.closeAllConnections();
  server.close();
}
if (failed) {
  console.error('browser test: ' + failed);
  process.exit(1);
}
console.log('browser test: passed');

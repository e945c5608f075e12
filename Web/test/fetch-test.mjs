// Engine::Net's browser backend (build-web/fetch-test.html) in headless Chromium against routes
// of a local server: a POST echoed with its header, an error status, a time-out, a body over the
// limit, a refused connection and a cancel.
// usage: node fetch-test.mjs BUILD_WEB_DIR
import { launch } from './browser.mjs';
import { serve } from './serve.mjs';

const buildDir = process.argv[2];
if (!buildDir) {
  console.error('usage: node fetch-test.mjs BUILD_WEB_DIR');
  process.exit(2);
}
const held = [];
const routes = (req, res) => {
  if (req.url === '/echo' && req.method === 'POST') {
    const chunks = [];
    req.on('data', (c) => chunks.push(c));
    req.on('end', () => res.writeHead(200, { 'X-Echo': 'echo:' + (req.headers['x-echo'] || ''),
      'Access-Control-Expose-Headers': 'X-Echo' }).end(Buffer.concat(chunks)));
    return true;
  }
  if (req.url === '/status/404') { res.writeHead(404, { 'Content-Type': 'text/plain' }).end('no such thing'); return true; }
  if (req.url === '/big') { res.writeHead(200).end('x'.repeat(5000)); return true; }
  if (req.url === '/slow') { held.push(res); return true; }  // never answered
  return false;
};
const { server, url } = await serve(buildDir, 0, routes);
const browser = await launch();
const results = {};
let failed = [];
try {
  const page = await browser.newPage();
  const done = new Promise((resolve) => {
    page.on('console', (m) => {
      const text = m.text();
      if (text.startsWith('fetch-case ')) {
        const r = JSON.parse(text.slice('fetch-case '.length));
        results[r.case] = r;
      }
      if (text === 'fetch-done') resolve();
    });
  });
  page.on('pageerror', (e) => failed.push('page error: ' + e.message));
  await page.goto(url + 'fetch-test.html');
  await Promise.race([done, new Promise((r) => setTimeout(r, 30000).unref())]);
  // Case, then what its completion must say.
  const expected = {
    'post-echo': { outcome: 'completed', status: 200, error: '', body: 'ping あ', echo_header: 'echo:yes' },
    'get-404': { outcome: 'completed', status: 404, body: 'no such thing' },
    'slow-timeout': { outcome: 'timeout', status: 0 },
    'too-large': { outcome: 'failed', body: '' },
    'refused': { outcome: 'failed', status: 0 },
    'cancelled': { outcome: 'cancelled', error: 'cancelled' },
  };
  for (const [name, want] of Object.entries(expected)) {
    const got = results[name];
    if (!got) { failed.push(`${name}: no completion`); continue; }
    for (const [key, value] of Object.entries(want)) {
      if (got[key] !== value) failed.push(`${name}: ${key} is ${JSON.stringify(got[key])}, expected ${JSON.stringify(value)}`);
    }
  }
  if (results['get-404'] && !results['get-404'].error.startsWith('HTTP 404')) failed.push('get-404: error text ' + results['get-404'].error);
  if (results['too-large'] && !/larger than 1000 bytes/.test(results['too-large'].error)) failed.push('too-large: error text ' + results['too-large'].error);
} finally {
  await browser.close();
  for (const res of held) res.destroy();
  server.closeAllConnections();
  server.close();
}
if (failed.length) {
  console.error('fetch test:\n  ' + failed.join('\n  '));
  process.exit(1);
}
console.log('fetch test: passed (' + Object.keys(results).length + ' cases)');

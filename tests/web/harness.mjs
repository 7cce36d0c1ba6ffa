// What the page's tests share: the built page served on loopback, Chromium driven by
// playwright-core (the browser of the system, found on PATH or named by CHROMIUM), the
// console program run on the same files, and the masks of what varies between the two.
//   node tests/web/SOME_test.mjs BUILD_WEB_DIR NATIVE_TESSELITE
import {spawnSync} from 'node:child_process';
import {createReadStream, existsSync, mkdtempSync, rmSync, writeFileSync} from 'node:fs';
import {createServer} from 'node:http';
import {createRequire} from 'node:module';
import {tmpdir} from 'node:os';
import {delimiter, extname, join, resolve} from 'node:path';
import {after, before} from 'node:test';

const here = new URL('.', import.meta.url).pathname;
export const sourceRoot = resolve(here, '../..');
export const buildWeb = resolve(process.argv[2] || join(sourceRoot, 'build-web'));
export const native = resolve(process.argv[3] || join(sourceRoot, 'build/tesselite'));
const {chromium} = createRequire(join(sourceRoot, 'web/package.json'))('playwright-core');

const TYPES = {'.html': 'text/html', '.js': 'text/javascript', '.mjs': 'text/javascript',
               '.css': 'text/css', '.json': 'application/json', '.wasm': 'application/wasm'};

// The page's folder served on a free loopback port; resolves to {url, close}.
export function servePage(folder = join(buildWeb, 'web')) {
  const server = createServer((request, response) => {
    const path = decodeURIComponent(new URL(request.url, 'http://x').pathname);
    const file = join(folder, path === '/' ? 'index.html' : path);
    if (!file.startsWith(folder) || !existsSync(file)) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, {'Content-Type': TYPES[extname(file)] || 'application/octet-stream'});
    createReadStream(file).pipe(response);
  });
  return new Promise((done) => {
    server.listen(0, '127.0.0.1', () => {
      done({url: `http://127.0.0.1:${server.address().port}/`, close: () => server.close()});
    });
  });
}

function chromiumPath() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const folder of (process.env.PATH || '').split(delimiter)) {
    for (const name of ['chromium', 'chromium-browser']) {
      if (existsSync(join(folder, name))) return join(folder, name);
    }
  }
  throw new Error('no chromium on PATH (or set CHROMIUM)');
}

// Headless Chromium that reaches nothing but the page; its sandbox only off for root, who
// cannot start it with one.
export function launchBrowser() {
  return chromium.launch({
    executablePath: chromiumPath(),
    chromiumSandbox: process.getuid?.() !== 0,
    args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
           '--disable-component-update', '--disable-sync'],
  });
}

// The page served and Chromium started for the tests of a file, both ended after them:
// {server, browser} once the tests run.
export function usePage() {
  const fixture = {};
  before(async () => {
    fixture.server = await servePage();
    fixture.browser = await launchBrowser();
  });
  after(async () => {
    await fixture.browser?.close();
    fixture.server?.close();
  });
  return fixture;
}

// A page at `url` that fails the test on any error of its own.
export async function openPage(browser, url) {
  const page = await browser.newPage({viewport: {width: 1400, height: 1000}, acceptDownloads: true});
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  page.errors = errors;
  await page.goto(url);
  return page;
}

// Runs the machine on the page and waits for its end; resolves to the verdict's text.
export async function runOnPage(page, timeout = 300000) {
  await page.click('#run-button');
  await page.waitForFunction(
      () => ['done', 'failed', 'cancelled'].includes(document.querySelector('#verdict').dataset.state),
      null, {timeout});
  return page.textContent('#verdict');
}

// The whole text output as the page's download gives it.
export async function downloadedOutput(page) {
  const [download] = await Promise.all([page.waitForEvent('download'), page.click('#download')]);
  const path = await download.path();
  const {readFileSync} = await import('node:fs');
  return readFileSync(path, 'latin1');
}

// The console program's output for `files` (name -> text) and `metafile`, run as
// `tesselite metafile` in a folder of their own with the settings `env`.
export function consoleOutput(files, metafile, env) {
  const folder = mkdtempSync(join(tmpdir(), 'tesselite-web-'));
  try {
    for (const [name, text] of Object.entries(files)) writeFileSync(join(folder, name), text);
    writeFileSync(join(folder, 'metafile'), metafile);
    const clean = Object.fromEntries(Object.entries(process.env)
                                         .filter(([name]) => !name.startsWith('TESSELITE_')));
    const result = spawnSync(native, ['metafile'], {cwd: folder, env: {...clean, ...env},
                                                    argv0: 'tesselite', encoding: 'latin1',
                                                    maxBuffer: 1 << 30});
    return result.stdout;
  } finally {
    rmSync(folder, {recursive: true, force: true});
  }
}

// What differs from run to run and from compiler to compiler: the banners' date and time,
// the compiler line, and the source line numbers of message lines.
export function masked(text) {
  return text
      .replace(/^\t# [A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9][0-9] \d\d:\d\d:\d\d \d{4}$/gm, '\t# <DATE>')
      .replace(/^\t# (g\+\+|clang) version \d+\.\d+\.\d+$/gm, '\t# <COMPILER>')
      .replace(/^(\[ [^,]{12}, )[ 0-9]*[0-9]( \] )/gm, '$1###$2');
}

// What the page's tests share: pictures made in code, the command-line tool, and the page opened
// in Debian's chromium and Firefox (headless, through playwright-core) with every request, script
// error and box it shows recorded.
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync, watch, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { deflateSync } from 'node:zlib';
import { chromium, firefox } from 'playwright-core';

export const pagePath = process.env.MIROVANT_PAGE;
export const cliPath = process.env.MIROVANT_CLI;
export const pageUrl = pagePath && pathToFileURL(pagePath).href;

export function scratch() {
  const dir = mkdtempSync(join(tmpdir(), 'mirovant-page-'));
  return { dir, path: (name) => join(dir, name), remove: () => rmSync(dir, { recursive: true, force: true }) };
}

// A 24-bit bitmap file of width x height: 54-byte header, rows bottom-up, padded to 4 bytes;
// pixel(x, y) gives the blue, green and red of each (y from the top).
export function bmpFrom(width, height, pixel) {
  const stride = (width * 3 + 3) & ~3;
  const size = 54 + stride * height;
  const b = Buffer.alloc(size);
  b.write('BM', 0, 'latin1');
  b.writeUInt32LE(size, 2);
  b.writeUInt32LE(54, 10);
  b.writeUInt32LE(40, 14);
  b.writeInt32LE(width, 18);
  b.writeInt32LE(height, 22);
  b.writeUInt16LE(1, 26);
  b.writeUInt16LE(24, 28);
  b.writeUInt32LE(stride * height, 34);
  for (let y = 0; y < height; y++) {
    const row = 54 + (height - 1 - y) * stride;
    for (let x = 0; x < width; x++) b.set(pixel(x, y), row + x * 3);
  }
  return b;
}

// The same with pixels from a seed, every byte of them different noise.
export function bmp24(width, height, seed = 1) {
  let s = seed >>> 0 || 1;
  const next = () => {
    s ^= s << 13;
    s ^= s >>> 17;
    s ^= s << 5;
    return s & 0xff;
  };
  return bmpFrom(width, height, () => [next(), next(), next()]);
}

const crcTable = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function crc32(bytes) {
  let c = 0xffffffff;
  for (const byte of bytes) c = crcTable[(c ^ byte) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}
function chunk(type, data) {
  const out = Buffer.alloc(12 + data.length);
  out.writeUInt32BE(data.length, 0);
  out.write(type, 4, 'latin1');
  data.copy(out, 8);
  out.writeUInt32BE(crc32(out.subarray(4, 8 + data.length)), 8 + data.length);
  return out;
}

// An 8-bit RGBA PNG whose alpha runs over every value, so a changed alpha shows.
export function pngRgba(width, height, seed = 7) {
  const rows = [];
  let x = seed;
  for (let y = 0; y < height; y++) {
    const row = Buffer.alloc(1 + width * 4);
    for (let i = 0; i < width; i++) {
      for (let c = 0; c < 3; c++) {
        x = (x * 1103515245 + 12345) >>> 0;
        row[1 + i * 4 + c] = x >>> 24;
      }
      row[1 + i * 4 + 3] = (y * width + i) & 0xff;
    }
    rows.push(row);
  }
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header[8] = 8;
  header[9] = 6;
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', header),
    chunk('IDAT', deflateSync(Buffer.concat(rows))),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

// The command-line tool, its standard output as a string.
export function cli(...args) {
  return execFileSync(cliPath, args, { encoding: 'utf8', env: { ...process.env, LANG: 'C.UTF-8' } });
}

// The browsers every flow runs in, each Debian's own build: chromium through its DevTools
// protocol, Firefox through WebDriver BiDi. `downloads` is where a browser puts the files it
// saves when the driver cannot hand them over itself.
export const browsers = [
  {
    name: 'chromium',
    launch: () => chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--no-sandbox'] }),
  },
  {
    name: 'Firefox',
    // Firefox tells the driver of a download that is no navigation without the id the driver
    // follows downloads by, so the driver never reports it: the file is taken from the folder.
    launch() {
      this.downloads = scratch();
      return firefox.launch({ channel: 'moz-firefox', executablePath: '/usr/bin/firefox-esr', downloadsPath: this.downloads.dir });
    },
    close() {
      this.downloads?.remove();
    },
    // Before a screenshot the driver adds a style element "body {}" to the page to settle its
    // animations; in Firefox the page's policy refuses it, as it should, and says so.
    driverErrors: /blocked an inline style .*'sha256-YjaKGiklmzC6wjXA513HAMmzus8VE61XCOT\+SmwNZWA='/,
    // The driver types a letter that is not on the US keyboard by setting the field's value
    // from a script, without the beforeinput event a real key fires.
    lacksTyping: 'the driver puts a letter off the US keyboard into the field by script, with no beforeinput event',
  },
];

// One browser for a script that measures the page: chromium.
let shared = null;
export async function launch() {
  shared = await browsers[0].launch();
  return shared;
}
export async function close() {
  await shared?.close();
}

// The page, fresh, from disk: its requests, script errors and console errors recorded.
export async function openPage(engine = browsers[0], browser = shared) {
  const context = await browser.newContext({ acceptDownloads: true, viewport: { width: 760, height: 600 } });
  const page = await context.newPage();
  const seen = { requests: [], errors: [] };
  page.on('request', (r) => seen.requests.push(r.url()));
  page.on('pageerror', (e) => seen.errors.push(e.message));
  page.on('console', (m) => {
    if (m.type() === 'error') seen.errors.push(m.text());
  });
  page.on('worker', (w) => w.on('console', (m) => m.type() === 'error' && seen.errors.push(m.text())));
  if (engine.downloads) downloadFolders.set(page, engine.downloads.dir);
  await page.goto(pageUrl);
  await page.waitForSelector('html[data-ready]');
  return { page, context, seen };
}

// Waits until every command given has run to its end.
export async function idle(page) {
  await page.waitForFunction(() => document.documentElement.dataset.pending === '0');
}

export async function text(page, id) {
  return page.locator('#' + id).textContent();
}

// The message box showing now: {caption, text, error}; closes it with its OK button.
export async function answerBox(page) {
  const box = page.locator('#Box[open]');
  await box.waitFor();
  const shown = {
    caption: await page.locator('#BoxCaption').textContent(),
    text: await page.locator('#BoxText').textContent(),
    error: await box.evaluate((d) => d.classList.contains('error')),
  };
  await page.getByRole('button', { name: 'OK' }).click();
  await page.locator('#Box[open]').waitFor({ state: 'detached' }).catch(() => {});
  await page.waitForFunction(() => !document.getElementById('Box').open);
  return shown;
}

export async function choose(page, caption, file) {
  const chooser = page.waitForEvent('filechooser');
  await page.getByRole('button', { name: caption, exact: true }).click();
  await (await chooser).setFiles(file);
}

export async function openPicture(page, file) {
  await choose(page, 'Otwórz', file);
  await idle(page);
}

export async function type(page, textToType) {
  await page.locator('#Dane').focus();
  const lines = textToType.split('\n');
  for (let i = 0; i < lines.length; i++) {
    if (i > 0) await page.keyboard.press('Enter');
    if (lines[i]) await page.keyboard.type(lines[i]);
  }
}

export async function click(page, caption) {
  await page.getByRole('button', { name: caption, exact: true }).click();
}

const downloadFolders = new WeakMap();

// The next file the browser finishes in the folder (emptied after each). The browser puts an
// empty file under the final name at once, writes the content to a ".part" file beside it and,
// when done, moves that over the empty one: the ".part" file going away is the end.
function arrival(folder) {
  return new Promise((resolve, reject) => {
    const timeout = setTimeout(() => {
      watcher.close();
      reject(new Error(`no download finished in ${folder}`));
    }, 30000);
    const watcher = watch(folder, (event, name) => {
      if (!name?.endsWith('.part') || existsSync(join(folder, name))) return;
      clearTimeout(timeout);
      watcher.close();
      const [done] = readdirSync(folder).filter((file) => !file.endsWith('.part'));
      const bytes = readFileSync(join(folder, done));
      rmSync(join(folder, done));
      resolve({ name: done, bytes });
    });
  });
}

// Clicks a button that downloads; the file's name and bytes.
export async function download(page, caption, name) {
  const folder = downloadFolders.get(page);
  const started = folder
    ? arrival(folder)
    : page.waitForEvent('download').then(async (got) => ({
        name: got.suggestedFilename(),
        bytes: readFileSync(await got.path()),
      }));
  await click(page, caption);
  if (name !== undefined) {
    await page.locator('#SaveDialog1[open]').waitFor();
    await page.locator('#SaveName').fill(name);
    await page.locator('#SaveOk').click();
  }
  const got = await started;
  await idle(page);
  return got;
}

export function write(path, bytes) {
  writeFileSync(path, bytes);
  return path;
}

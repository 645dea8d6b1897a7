// The page against the command-line tool, in the same run: a 4000 x 3000 bitmap and PNG opened,
// a 100 KB text encoded and the result saved in the page (headless chromium), next to the tool's
// encode of the same picture and text; a short text decoded from a 96-megapixel picture. Prints
// the best of a few runs each and the page's peak WebAssembly memory.
//   node bench/page_bench.mjs <page.html> <mirovant-cli> [runs]
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';

const [pagePath, cliPath, runsArg] = process.argv.slice(2);
// The tests' support opens the page named here.
process.env.MIROVANT_PAGE = pagePath;
const { bmp24, launch, close, openPage, scratch, write } = await import('../tests/web/support.mjs');
const runs = Number(runsArg || 3);
const files = scratch();
const best = (times) => Math.min(...times);
const ms = (t) => `${t.toFixed(0)} ms`;
const mb = (bytes) => `${(bytes / 2 ** 20).toFixed(0)} MiB`;

function tool(...args) {
  const start = performance.now();
  execFileSync(cliPath, args, { stdio: ['ignore', 'ignore', 'ignore'] });
  return performance.now() - start;
}

// Open, type (fill), Koduj, Zapisz jako... in a fresh page: the page's time is from choosing
// the file until it is open, and from Koduj to the download's end (the typing between is the
// user's, not the page's); and the WebAssembly memory at its peak.
async function pageEncode(picture, text, saveAs) {
  const { page, context } = await openPage();
  const idle = () => page.waitForFunction(() => document.documentElement.dataset.pending === '0', null, { timeout: 0, polling: 10 });
  const opening = performance.now();
  const chooser = page.waitForEvent('filechooser');
  await page.locator('#Otworz').click();
  await (await chooser).setFiles(picture);
  await idle();
  const opened = performance.now() - opening;
  await page.locator('#Dane').fill(text);
  const encoding = performance.now();
  await page.locator('#Koduj').click();
  await idle();
  const download = page.waitForEvent('download', { timeout: 0 });
  await page.locator('#Zapiszjako').click();
  await page.locator('#SaveName').fill(saveAs);
  await page.locator('#SaveOk').click();
  await (await download).path();
  const took = opened + performance.now() - encoding;
  const memory = Number(await page.evaluate(() => document.documentElement.dataset.memory));
  await context.close();
  return { took, memory };
}

async function pageDecode(picture) {
  const { page, context } = await openPage();
  const idle = () => page.waitForFunction(() => document.documentElement.dataset.pending === '0', null, { timeout: 0, polling: 10 });
  const chooser = page.waitForEvent('filechooser');
  await page.locator('#Otworz').click();
  await (await chooser).setFiles(picture);
  await idle();
  const start = performance.now();
  await page.locator('#Dekoduj').click();
  await idle();
  const took = performance.now() - start;
  const memory = Number(await page.evaluate(() => document.documentElement.dataset.memory));
  const found = await page.locator('#Dane').inputValue();
  await context.close();
  return { took, memory, found };
}

await launch();
try {
  const text = 'Mirovant '.repeat(11378).slice(0, 102400);
  const textFile = write(files.path('text.txt'), text);
  const bmp = write(files.path('photo.bmp'), bmp24(4000, 3000, 5));
  const png = files.path('photo.png');
  execFileSync(cliPath, ['encode', bmp, png, '--text', 'x'], { stdio: 'ignore' });
  const pixelBytes = 4000 * 3000 * 3;

  for (const [name, picture, out] of [['BMP', bmp, 'out.bmp'], ['PNG', png, 'out.png']]) {
    const toolTimes = [];
    const pageRuns = [];
    for (let i = 0; i < runs; i++) {
      toolTimes.push(tool('encode', '-f', picture, files.path('tool-' + out), '--text-file', textFile));
      pageRuns.push(await pageEncode(picture, text, out));
    }
    const t = best(toolTimes);
    const p = best(pageRuns.map((r) => r.took));
    const peak = Math.max(...pageRuns.map((r) => r.memory));
    console.log(`${name} 4000 x 3000, 100 KB text: tool encode ${ms(t)}; page open + encode + save ${ms(p)} ` +
      `(${(p / t).toFixed(2)}x the tool); peak WebAssembly memory ${mb(peak)} (${(peak / pixelBytes).toFixed(2)}x the pixels)`);
  }

  const huge = write(files.path('huge.bmp'), bmp24(12000, 8000, 9));
  const hidden = files.path('huge-text.bmp');
  execFileSync(cliPath, ['encode', huge, hidden, '--text', 'Spotkanie o 17:00'], { stdio: 'ignore' });
  const decodes = [];
  for (let i = 0; i < Math.min(runs, 2); i++) decodes.push(await pageDecode(hidden));
  const d = decodes[0];
  if (d.found !== 'Spotkanie o 17:00') throw new Error('the page did not find the text: ' + d.found);
  const toolDecode = best([0, 1].map(() => tool('decode', hidden)));
  console.log(`BMP 12000 x 8000 (96 Mpx), short text: page Dekoduj ${ms(best(decodes.map((r) => r.took)))}, ` +
    `tool decode ${ms(toolDecode)}; peak WebAssembly memory ${mb(d.memory)} ` +
    `(${(d.memory / (12000 * 8000 * 3)).toFixed(2)}x the pixels); file ${mb(readFileSync(hidden).length)}`);
} finally {
  await close();
  files.remove();
}

// The page against the command-line tool, in the same run: a 4000 x 3000 bitmap and PNG opened,
// a 100 KB text encoded and the result saved in the page (headless chromium), next to the tool's
// encode of the same picture and text; a short text decoded from a 96-megapixel picture.
//
// Two times for the page, each the best of a few runs:
// - the page's own work: from the file chosen to the page ready (Otwórz), from Koduj clicked to
//   ready, and from the name confirmed in Zapisz jako... to the download handed to the browser,
//   as the page's own performance measures time them; the target is measured on this one;
// - end to end, as the harness sees it: the same three acts from its side, the save up to the
//   downloaded file lying on disk (the browser's download, and playwright's handling of it).
// Then each step of the page's work (the fastest of the runs for each), the worker's own steps
// inside it, and the page's peak WebAssembly memory.
//   node bench/page_bench.mjs <page.html> <mirovant-cli> [runs] [bmp|png|huge ...: the cases run]
// With MIROVANT_PROFILE=1 each page run is traced with chromium's sampling profiler and the
// functions that took most of the processor are printed per thread (a page built with
// emscripten's --profiling-funcs names the WebAssembly's functions).
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';

const [pagePath, cliPath, runsArg] = process.argv.slice(2);
// The tests' support opens the page named here.
process.env.MIROVANT_PAGE = pagePath;
const { bmp24, launch, close, openPage, scratch, write } = await import('../tests/web/support.mjs');
const profiling = process.env.MIROVANT_PROFILE === '1';
let browser = null;
const runs = Number(runsArg || 3);
const cases = process.argv.slice(5).length ? process.argv.slice(5) : ['bmp', 'png', 'huge'];
const files = scratch();
const best = (times) => Math.min(...times);
const ms = (t) => `${t.toFixed(0)} ms`;
const mb = (bytes) => `${(bytes / 2 ** 20).toFixed(0)} MiB`;
const acts = ['Otwórz', 'Koduj', 'Zapisz jako...'];

function tool(...args) {
  const start = performance.now();
  execFileSync(cliPath, args, { stdio: ['ignore', 'ignore', 'ignore'] });
  return performance.now() - start;
}

const idle = (page) =>
  page.waitForFunction(() => document.documentElement.dataset.pending === '0', null, { timeout: 0, polling: 10 });

// The page's measures: {name: duration}; a step met twice (a file read in two pieces) summed.
async function measures(page) {
  const list = await page.evaluate(() => performance.getEntriesByType('measure').map((m) => [m.name, m.duration]));
  const sums = {};
  for (const [name, duration] of list) sums[name] = (sums[name] || 0) + duration;
  return sums;
}

// The page's own time: each act's steps in order, the save's up to the download handed over.
function ownTime(steps) {
  let total = 0;
  for (const [name, duration] of Object.entries(steps)) {
    const [act, step] = name.split(': ');
    if (!acts.includes(act) || step.startsWith('worker ')) continue;
    if (act === 'Zapisz jako...' && step === 'ready') continue;
    total += duration;
  }
  return total;
}

// The processor's time per function and thread from a chromium trace: each sample counts the
// time since the one before it.
function profileOf(trace) {
  const events = JSON.parse(trace.toString()).traceEvents;
  const threads = {};
  for (const e of events) if (e.name === 'thread_name') threads[`${e.pid}.${e.tid}`] = e.args.name;
  const nodes = {};
  const self = {};
  for (const e of events) {
    if (e.name !== 'ProfileChunk') continue;
    const thread = threads[`${e.pid}.${e.tid}`] || `${e.pid}.${e.tid}`;
    const profile = e.args.data.cpuProfile || {};
    const known = (nodes[e.id] ||= {});
    for (const n of profile.nodes || []) known[n.id] = n.callFrame.functionName || `(${n.callFrame.url || 'anonymous'})`;
    const deltas = e.args.data.timeDeltas || [];
    (profile.samples || []).forEach((id, i) => {
      const key = `${thread}: ${known[id]}`;
      self[key] = (self[key] || 0) + (deltas[i] || 0) / 1000;
    });
  }
  return Object.entries(self)
    .filter(([name]) => !/\((idle|program|root)\)$/.test(name))
    .sort((a, b) => b[1] - a[1])
    .slice(0, 25)
    .map(([name, t]) => `    ${name.slice(0, 70).padEnd(70)} ${ms(t).padStart(8)}`)
    .join('\n');
}

// Open, type (fill), Koduj, Zapisz jako... in a fresh page; the typing between is the user's.
async function pageEncode(picture, text, saveAs, toolFile) {
  const { page, context } = await openPage();
  if (profiling) await browser.startTracing(page, { categories: ['disabled-by-default-v8.cpu_profiler'] });
  const harness = {};
  let start = performance.now();
  const chooser = page.waitForEvent('filechooser');
  await page.locator('#Otworz').click();
  await (await chooser).setFiles(picture);
  await idle(page);
  harness['Otwórz'] = performance.now() - start;
  await page.locator('#Dane').fill(text);
  start = performance.now();
  await page.locator('#Koduj').click();
  await idle(page);
  harness['Koduj'] = performance.now() - start;
  const download = page.waitForEvent('download', { timeout: 0 });
  await page.locator('#Zapiszjako').click();
  await page.locator('#SaveName').fill(saveAs);
  start = performance.now();
  await page.locator('#SaveOk').click();
  const started = await download;
  harness['download event'] = performance.now() - start;
  const saved = await started.path();
  harness['Zapisz jako... to the file on disk'] = performance.now() - start;
  if (!readFileSync(saved).equals(readFileSync(toolFile))) throw new Error(`the page's ${saveAs} is not the tool's`);
  await idle(page);
  if (profiling) console.log(profileOf(await browser.stopTracing()));
  const steps = await measures(page);
  const memory = Number(await page.evaluate(() => document.documentElement.dataset.memory));
  await context.close();
  const endToEnd = harness['Otwórz'] + harness['Koduj'] + harness['Zapisz jako... to the file on disk'];
  return { own: ownTime(steps), endToEnd, steps, harness, memory };
}

async function pageDecode(picture) {
  const { page, context } = await openPage();
  const chooser = page.waitForEvent('filechooser');
  await page.locator('#Otworz').click();
  await (await chooser).setFiles(picture);
  await idle(page);
  const start = performance.now();
  await page.locator('#Dekoduj').click();
  await idle(page);
  const took = performance.now() - start;
  const memory = Number(await page.evaluate(() => document.documentElement.dataset.memory));
  const found = await page.locator('#Dane').inputValue();
  await context.close();
  return { took, memory, found };
}

// The fastest of the runs for each step, in the order the first run met them.
function stepTable(pageRuns, key) {
  const lines = [];
  for (const name of Object.keys(pageRuns[0][key])) {
    const times = pageRuns.map((r) => r[key][name]).filter((t) => t !== undefined);
    lines.push(`    ${name.padEnd(44)} ${ms(best(times)).padStart(8)}`);
  }
  return lines.join('\n');
}

browser = await launch();
try {
  const text = 'Mirovant '.repeat(11378).slice(0, 102400);
  const textFile = write(files.path('text.txt'), text);
  const bmp = write(files.path('photo.bmp'), bmp24(4000, 3000, 5));
  const png = files.path('photo.png');
  execFileSync(cliPath, ['encode', bmp, png, '--text', 'x'], { stdio: 'ignore' });
  const pixelBytes = 4000 * 3000 * 3;

  for (const [name, picture, out] of [['BMP', bmp, 'out.bmp'], ['PNG', png, 'out.png']]) {
    if (!cases.includes(name.toLowerCase())) continue;
    const toolTimes = [];
    const pageRuns = [];
    for (let i = 0; i < runs; i++) {
      toolTimes.push(tool('encode', '-f', picture, files.path('tool-' + out), '--text-file', textFile));
      pageRuns.push(await pageEncode(picture, text, out, files.path('tool-' + out)));
    }
    const t = best(toolTimes);
    const own = best(pageRuns.map((r) => r.own));
    const whole = best(pageRuns.map((r) => r.endToEnd));
    const peak = Math.max(...pageRuns.map((r) => r.memory));
    console.log(`${name} 4000 x 3000, 100 KB text: tool encode ${ms(t)}`);
    console.log(`  page's own work, file chosen to download handed over: ${ms(own)} (${(own / t).toFixed(2)}x the tool)`);
    console.log(`  end to end, to the downloaded file on disk: ${ms(whole)} (${(whole / t).toFixed(2)}x the tool)`);
    console.log(`  peak WebAssembly memory ${mb(peak)} (${(peak / pixelBytes).toFixed(2)}x the pixels)`);
    console.log('  the page\'s steps (fastest of the runs each):');
    console.log(stepTable(pageRuns, 'steps'));
    console.log('  the harness\'s view:');
    console.log(stepTable(pageRuns, 'harness'));
  }

  if (cases.includes('huge')) {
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
  }
} finally {
  await close();
  files.remove();
}

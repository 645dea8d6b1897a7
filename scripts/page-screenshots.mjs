// Pictures of the page in headless chromium: at start, after Koduj with both previews, and
// with a warning showing.
//   node scripts/page-screenshots.mjs <page.html> <folder>   (writes start.png, encoded.png,
//   warning.png there)
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { chromium } from 'playwright-core';

const [pagePath, out] = process.argv.slice(2);

// A 640 x 480 bitmap of soft colour gradients to show in the previews.
function gradient(width, height) {
  const stride = (width * 3 + 3) & ~3;
  const b = Buffer.alloc(54 + stride * height);
  b.write('BM', 0, 'latin1');
  b.writeUInt32LE(b.length, 2);
  b.writeUInt32LE(54, 10);
  b.writeUInt32LE(40, 14);
  b.writeInt32LE(width, 18);
  b.writeInt32LE(height, 22);
  b.writeUInt16LE(1, 26);
  b.writeUInt16LE(24, 28);
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      const at = 54 + y * stride + x * 3;
      b[at] = 120 + Math.round((135 * y) / height);
      b[at + 1] = 90 + Math.round((100 * x) / width);
      b[at + 2] = 200 - Math.round((120 * (x + y)) / (width + height));
    }
  }
  return b;
}

const scratch = mkdtempSync(join(tmpdir(), 'mirovant-shots-'));
const picture = join(scratch, 'zdjęcie.bmp');
writeFileSync(picture, gradient(640, 480));
const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--no-sandbox'] });
try {
  const page = await browser.newPage({ viewport: { width: 720, height: 570 } });
  await page.goto(pathToFileURL(pagePath).href);
  await page.waitForSelector('html[data-ready]');
  const idle = () => page.waitForFunction(() => document.documentElement.dataset.pending === '0');
  await page.screenshot({ path: join(out, 'start.png') });

  const chooser = page.waitForEvent('filechooser');
  await page.getByRole('button', { name: 'Otwórz', exact: true }).click();
  await (await chooser).setFiles(picture);
  await idle();
  await page.locator('#Dane').focus();
  await page.keyboard.type('Spotkanie o 17:00 przy starym młynie.');
  await page.keyboard.press('Enter');
  await page.keyboard.type('Zażółć gęślą jaźń.');
  await page.getByRole('button', { name: 'Koduj', exact: true }).click();
  await idle();
  await page.screenshot({ path: join(out, 'encoded.png') });

  await page.getByRole('button', { name: 'Wyczyść pole', exact: true }).click();
  await idle();
  await page.getByRole('button', { name: 'Koduj', exact: true }).click();
  await page.locator('#Box[open]').waitFor();
  await page.screenshot({ path: join(out, 'warning.png') });
} finally {
  await browser.close();
  rmSync(scratch, { recursive: true, force: true });
}

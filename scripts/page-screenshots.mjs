// Pictures of the page in headless chromium: at start, after Koduj with both previews, and
// with a warning showing.
//   node scripts/page-screenshots.mjs <page.html> <folder>   (writes start.png, encoded.png,
//   warning.png there)
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { chromium } from 'playwright-core';
import { bmpFrom } from '../tests/web/support.mjs';

const [pagePath, out] = process.argv.slice(2);

// A 640 x 480 bitmap of soft colour gradients to show in the previews.
const gradient = (width, height) =>
  bmpFrom(width, height, (x, y) => [
    120 + Math.round((135 * (height - 1 - y)) / height),
    90 + Math.round((100 * x) / width),
    200 - Math.round((120 * (x + height - 1 - y)) / (width + height)),
  ]);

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

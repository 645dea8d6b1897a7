// The page in a real browser, from the user's side: each flow opens the page from disk, works
// it with the mouse and keyboard, and checks what it shows and the files it hands out against
// the command-line tool. No flow may see a request leave the page or a script error.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { after, before, describe, test } from 'node:test';
import {
  answerBox, bmp24, browsers, choose, cli, click, download, idle, openPage, openPicture,
  pagePath, pageUrl, pngRgba, scratch, text, type, write,
} from './support.mjs';

const skip = !pagePath || !process.env.MIROVANT_CLI ? 'MIROVANT_PAGE and MIROVANT_CLI not set' : false;
const polish = 'Zażółć gęślą jaźń\nDÓŁ, żółw i źdźbło';
// Windows-1250 bytes, line breaks CR LF: a letter one byte, a line break two.
const polishLength = polish.length + 1;

// Runs a flow on a fresh page; afterwards nothing may have left the page and no script failed
// (but for the errors `expected` matches, and those the browser's driver causes itself).
async function run(engine, browser, body, expected = null) {
  const { page, context, seen } = await openPage(engine, browser);
  try {
    await body(page);
    await idle(page);
  } finally {
    await context.close();
  }
  const outside = seen.requests.filter((url) => url !== pageUrl && !url.startsWith('blob:') && !url.startsWith('data:'));
  assert.deepEqual(outside, [], 'requests that left the page');
  const ours = seen.errors.filter((e) => !expected?.test(e) && !engine.driverErrors?.test(e));
  assert.deepEqual(ours, [], 'script errors');
}

for (const engine of browsers) describe(`the page in ${engine.name}`, { skip }, () => {
  let browser;
  let files;
  before(async () => {
    files = scratch();
    browser = await engine.launch();
  });
  after(async () => {
    await browser?.close();
    engine.close?.();
    files?.remove();
  });
  const flow = (body, expected) => run(engine, browser, body, expected);

  test('starts as the window does, and lets nothing be fetched', () =>
    flow(async (page) => {
      assert.equal(await page.title(), 'Brenmoria - Vantorell #2');
      assert.equal(await text(page, 'rozdzielczosc'), 'Rozdzielczość załadowanej bitmapy: ');
      assert.equal(await text(page, 'Maxznakow'), 'Maksymalna liczba znaków możliwych do zakodowania: 0');
      assert.equal(await text(page, 'Wprowadzone'), 'Liczba wprowadzonych znaków: 0');
      assert.equal(await text(page, 'Label3'), 'Mirovant - BMP 24-bit encoder');
      assert.equal(await page.evaluate(() => document.activeElement.id), 'Otworz');
      const order = [];
      for (let i = 0; i < 11; i++) {
        order.push(await page.evaluate(() => document.activeElement.id));
        await page.keyboard.press('Tab');
      }
      assert.deepEqual(order, ['Otworz', 'Koduj', 'Dekoduj', 'Zapisz', 'Zapiszjako', 'Dane',
        'Powrot', 'Wyczyscpt', 'Wczytajzp', 'Haslo', 'Button1']);
      const box = await page.locator('#Koduj').boundingBox();
      const form = await page.locator('#Form1').boundingBox();
      assert.deepEqual([box.x - form.x, box.y - form.y, box.width, box.height], [16, 416, 97, 17]);
      const csp = await page.locator('meta[http-equiv="Content-Security-Policy"]').getAttribute('content');
      assert.match(csp, /default-src 'none'/);
      assert.match(csp, /connect-src 'none'/);
      // The policy holds: a fetch from the page's own script is refused.
      const fetched = await page.evaluate(() => fetch('data:text/plain,x').then(() => 'fetched', () => 'refused'));
      assert.equal(fetched, 'refused');
    }, /data:text\/plain,x/));

  // Open, type, Koduj, save: the file handed out is byte for byte the tool's own for the same
  // picture and text, and the tool reads the text back from it.
  const saves = [
    { name: 'BMP, Zapisz jako... a bitmap', picture: 'photo.bmp', make: () => bmp24(61, 47, 3), saveAs: 'wynik.bmp' },
    { name: 'BMP, Zapisz jako... .PNG gives PNG', picture: 'photo.bmp', make: () => bmp24(40, 30, 5), saveAs: 'wynik.PNG' },
    { name: 'BMP, Zapisz under the opened name', picture: 'zdjęcie.bmp', make: () => bmp24(33, 20, 9) },
    { name: 'PNG with alpha, Zapisz keeps PNG and alpha', picture: 'shot.png', make: () => pngRgba(50, 40) },
    { name: 'PNG, Zapisz jako... a bitmap', picture: 'shot.png', make: () => pngRgba(30, 31, 4), saveAs: 'shot.bmp' },
  ];
  for (const row of saves) {
    test(`encode and save: ${row.name}`, () =>
      flow(async (page) => {
        const source = write(files.path(row.picture), row.make());
        await openPicture(page, source);
        await type(page, polish);
        assert.equal(await text(page, 'Wprowadzone'), `Liczba wprowadzonych znaków: ${polishLength}`);
        await click(page, 'Koduj');
        await idle(page);
        const saved = await download(page, row.saveAs ? 'Zapisz jako...' : 'Zapisz', row.saveAs);
        assert.equal(saved.name, row.saveAs || row.picture);
        const textFile = write(files.path('text.txt'), polish);
        const theirs = files.path('tool-' + saved.name);
        cli('encode', source, theirs, '--text-file', textFile);
        const ours = write(files.path('page-' + saved.name), saved.bytes);
        assert.ok(saved.bytes.equals(readFileSync(theirs)), 'the same file as the tool writes');
        assert.equal(cli('decode', ours), polish);
      }));
  }

  test('decodes a file the tool made, counting its characters', () =>
    flow(async (page) => {
      const source = write(files.path('clean.bmp'), bmp24(64, 48, 11));
      const made = files.path('made.bmp');
      cli('encode', source, made, '--text-file', write(files.path('t.txt'), polish));
      await openPicture(page, made);
      assert.equal(await text(page, 'rozdzielczosc'), 'Rozdzielczość załadowanej bitmapy: 64x48');
      assert.equal(await text(page, 'Maxznakow'), 'Maksymalna liczba znaków możliwych do zakodowania: 1146');
      await click(page, 'Dekoduj');
      await idle(page);
      assert.equal(await page.locator('#Dane').inputValue(), polish);
      assert.equal(await text(page, 'Wprowadzone'), `Liczba wprowadzonych znaków: ${polishLength}`);
    }));

  test('reads a Windows-1250 text file as the window does', () =>
    flow(async (page) => {
      await openPicture(page, write(files.path('p.bmp'), bmp24(64, 48)));
      // "Zażółć gęślą jaźń", CR LF, "DÓŁ" in Windows-1250.
      const bytes = Buffer.from([0x5a, 0x61, 0xbf, 0xf3, 0xb3, 0xe6, 0x20, 0x67, 0xea, 0x9c, 0x6c, 0xb9, 0x20,
        0x6a, 0x61, 0x9f, 0xf1, 0x0d, 0x0a, 0x44, 0xd3, 0xa3]);
      await choose(page, 'Tekst z pliku...', write(files.path('list.txt'), bytes));
      await idle(page);
      assert.equal(await page.locator('#Dane').inputValue(), 'Zażółć gęślą jaźń\nDÓŁ');
      assert.equal(await text(page, 'Wprowadzone'), 'Liczba wprowadzonych znaków: 22');
    }));

  // Each warning of the window, in its case.
  const warnings = [
    {
      name: 'empty text', caption: 'Ostrzeżenie', text: 'Nie wprowadzileś informacji do ukrycia!',
      run: async (page) => { await openPicture(page, write(files.path('e.bmp'), bmp24(8, 8))); await click(page, 'Koduj'); },
    },
    {
      name: 'clean picture', caption: 'Ostrzeżenie', text: 'Bazowa bitmapa nie posiada zakodowanej informacji!',
      run: async (page) => { await openPicture(page, write(files.path('c.png'), pngRgba(20, 20))); await click(page, 'Dekoduj'); },
    },
    {
      name: 'picture too small', caption: 'Ostrzeżenie', text: 'Ta bitmapa jest za mała do zakodowania tej informacji!',
      run: (page) => choose(page, 'Otwórz', write(files.path('small.bmp'), bmp24(3, 6))),
    },
    {
      name: 'not a picture', caption: 'Brenmoria - Vantorell #2', text: 'Bitmap image is not valid.', error: true,
      run: (page) => choose(page, 'Otwórz', write(files.path('note.bmp'), 'not a picture at all')),
    },
    {
      name: 'nothing to save', caption: 'Brenmoria - Vantorell #2', text: 'Brak wynikowej bitmapy, nie ma co zapisać!',
      run: (page) => click(page, 'Zapisz'),
    },
    {
      name: 'a picture dropped on the text field', caption: 'Ostrzeżenie',
      text: 'Upuszczony plik nie jest plikiem tekstowym. Tekst nie został wczytany.',
      run: (page) => page.locator('#Dane').evaluate((field, bytes) => {
        const dropped = new DataTransfer();
        dropped.items.add(new File([new Uint8Array(bytes)], 'shot.png', { type: 'image/png' }));
        field.dispatchEvent(new DragEvent('drop', { dataTransfer: dropped, bubbles: true, cancelable: true }));
      }, [...pngRgba(4, 4)]),
    },
    {
      name: 'a character Windows-1250 has not', caption: 'Ostrzeżenie',
      text: 'Znaku „ж” (U+0436) nie ma w stronie kodowej Windows-1250, więc nie może zostać zakodowany.',
      run: (page) => type(page, 'ж'),
      offLayout: true,
    },
  ];
  for (const row of warnings) {
    test(`warns: ${row.name}`, { skip: (row.offLayout && engine.lacksTyping) || false }, () =>
      flow(async (page) => {
        await row.run(page);
        const shown = await answerBox(page);
        assert.deepEqual(shown, { caption: row.caption, text: row.text, error: Boolean(row.error) });
        await page.screenshot({ path: files.path(`warning-${row.name}.png`) });
      }));
  }

  test('keeps typing within the picture: 5 x 4 holds one character', () =>
    flow(async (page) => {
      await openPicture(page, write(files.path('tiny.bmp'), bmp24(5, 4)));
      await type(page, 'abc');
      assert.equal(await page.locator('#Dane').inputValue(), 'a');
      assert.equal(await text(page, 'Wprowadzone'), 'Liczba wprowadzonych znaków: 1');
    }));

  test('Koniec returns to the start; the secondary windows open and close', () =>
    flow(async (page) => {
      await openPicture(page, write(files.path('k.bmp'), bmp24(16, 16)));
      await click(page, 'Informacje');
      await page.locator('#Form2[open]').waitFor();
      await click(page, 'Ustaw hasło');
      await page.locator('#MaskEdit1').fill('tajne');
      await page.getByRole('button', { name: 'Zatwierdź hasło' }).click();
      await page.locator('#Form3[open]').waitFor();
      await page.locator('#Form3Wyjscie').click();
      await page.getByRole('button', { name: 'Anuluj' }).click();
      assert.equal(await page.locator('#Form4').evaluate((d) => d.open), false);
      await click(page, 'Ustaw hasło');
      assert.equal(await page.locator('#MaskEdit1').inputValue(), '');
      await click(page, 'Koniec');
      await idle(page);
      assert.equal(await text(page, 'Maxznakow'), 'Maksymalna liczba znaków możliwych do zakodowania: 0');
      assert.equal(await text(page, 'rozdzielczosc'), 'Rozdzielczość załadowanej bitmapy: ');
      for (const id of ['Form2', 'Form3', 'Form4']) assert.equal(await page.locator('#' + id).evaluate((d) => d.open), false);
      await click(page, 'Zapisz');
      assert.equal((await answerBox(page)).text, 'Brak wynikowej bitmapy, nie ma co zapisać!');
    }));

  // A 4000 x 3000 picture and a 100 KB text: while the worker encodes, the page handles the
  // progress it reports (the bar moves while the busy cursor shows) and opens Informacje.
  test('encodes a 4000 x 3000 picture while the page keeps answering', () =>
    flow(async (page) => {
      await openPicture(page, write(files.path('big.bmp'), bmp24(4000, 3000, 21)));
      assert.equal(await text(page, 'Maxznakow'), 'Maksymalna liczba znaków możliwych do zakodowania: 4499994');
      await page.locator('#Dane').fill('x'.repeat(100000));
      await page.evaluate(() => {
        window.watched = { moved: false, answered: false };
        const bar = document.getElementById('Pasekstanu');
        new MutationObserver(() => {
          if (!document.body.classList.contains('busy') || bar.value === 0) return;
          window.watched.moved = true;
          if (!window.watched.answered) {
            document.getElementById('Button1').click();
            window.watched.answered = document.getElementById('Form2').open;
          }
        }).observe(bar, { attributes: true });
      });
      await click(page, 'Koduj');
      await idle(page);
      assert.deepEqual(await page.evaluate(() => window.watched), { moved: true, answered: true });
      assert.equal(await page.locator('#Pasekstanu').evaluate((b) => b.value), 0);
      await page.screenshot({ path: files.path('encoded.png') });
    }));
});

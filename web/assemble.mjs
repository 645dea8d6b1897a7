// Puts the page together as one file: the HTML with its style, the core's script (the
// WebAssembly inside), the worker's script, the page's script and the built-in pictures as
// data: addresses, and a Content-Security-Policy that allows exactly these inline parts.
//   node assemble.mjs <web folder> <mirovant-core.js> <mirovant-core.wasm> <pictures folder> <out.html>
import { createHash } from 'node:crypto';
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

const [web, coreFile, wasmFile, pictures, out] = process.argv.slice(2);
const text = (file) => readFileSync(file, 'utf8');
const dataUrl = (file, type) => `data:${type};base64,${readFileSync(file).toString('base64')}`;
const hash = (s) => `'sha256-${createHash('sha256').update(s, 'utf8').digest('base64')}'`;

const parts = {
  STYLE: text(join(web, 'page.css')),
  CORE: text(coreFile),
  WASM: readFileSync(wasmFile).toString('base64'),
  WORKER: text(join(web, 'worker.js')),
  SCRIPT: text(join(web, 'page.js')),
  START: dataUrl(join(pictures, 'start.jpg'), 'image/jpeg'),
  BANNER: dataUrl(join(pictures, 'banner.jpg'), 'image/jpeg'),
  ICON: dataUrl(join(pictures, 'icon.png'), 'image/png'),
};
for (const [name, value] of Object.entries(parts)) {
  if (/<\/(script|style)/i.test(value)) throw new Error(`${name} would end its element early`);
}

// Nothing may be fetched: no connections, no frames, no forms sent, no outside scripts, styles,
// fonts or pictures. The inline script and style are allowed by their hashes, the worker comes
// from a blob: address made from the page's own text, and WebAssembly may be compiled.
const csp = [
  "default-src 'none'",
  `script-src ${hash(parts.CORE)} ${hash(parts.SCRIPT)} 'wasm-unsafe-eval'`,
  "worker-src blob:",
  `style-src ${hash(parts.STYLE)}`,
  'img-src data: blob:',
  "connect-src 'none'",
  "base-uri 'none'",
  "form-action 'none'",
].join('; ');

let page = text(join(web, 'page.html'));
page = page.replace('@CSP@', csp);
for (const [name, value] of Object.entries(parts)) page = page.split(`@${name}@`).join(value);
writeFileSync(out, page);

// The page's worker: one session of the core, fed one command at a time. Runs after the core's
// script (MirovantCore) in the same blob. Every reply carries the field's current limit.
'use strict';

let session = null;
let baseFile = null; // the PNG file the base picture was read from, held whole, or null
let resultFile = null; // the same for the result, which a PNG save reads again
let heap = null; // the core's memory, which only grows: its size is the peak of the session
// The first message is the core's compiled WebAssembly module.
const ready = new Promise((resolve) => {
  onmessage = (event) => {
    onmessage = run;
    resolve(event.data.module);
  };
})
  .then((module) =>
    MirovantCore({
      instantiateWasm(imports, done) {
        WebAssembly.instantiate(module, imports).then((instance) => done(instance, module));
        return {};
      },
    }),
  )
  .then((core) => {
    heap = core;
    session = new core.Session();
  });

// Each command's steps, timed: [name, start, end] in milliseconds since the epoch (the page
// turns them into its own performance measures, for the benchmark). A step met again at once
// (the reads of one file) is one step of their summed time.
const clock = () => performance.timeOrigin + performance.now();
let steps = [];
function timed(name, work) {
  const start = clock();
  try {
    return work();
  } finally {
    const last = steps[steps.length - 1];
    if (last && last[0] === name) last[2] += clock() - start;
    else steps.push([name, start, clock()]);
  }
}

// The chosen file as the core reads it (PageFiles.cpp): a range of it copied into the core's
// memory; the count, 0 at its end, or -1 when the browser cannot read it. Each read is a round
// trip to the browser, which costs far more than a few bytes: small reads are served from
// windows of the file read ahead. A PNG save reads the file at two places in turn (the rows,
// and the compressed data it copies) and the compressed data twice (proving it, then copying
// it): the windows last used are kept up to 64 MiB, so a picture of up to that size is read
// from the browser once, a larger one in the same windows again. A window that follows on the
// one before is twice its size, up to 4 MiB; a read elsewhere (the head of the next chunk)
// brings a small one, so that the chunks' heads are found without reading all that lies
// between them. A large read (a bitmap's pixels, a PNG file read whole when it is opened) comes
// in one piece, kept as the one window when it is within 64 MiB: an opened PNG file's save then
// reads it from there, not from the browser again, which takes longer than the rest of the save.
const kWindow = 4 << 20;
const kFirstWindow = 64 << 10;
const kWindowsKept = 64 << 20;
function chosenFile(file) {
  let windows = []; // [{at, bytes}], the last used first
  const range = (from, to) => new Uint8Array(new FileReaderSync().readAsArrayBuffer(file.slice(from, to)));
  return {
    size: file.size,
    read(heapBytes, into, size, offset) {
      return timed('file read', () => {
        try {
          if (size >= kWindow) {
            const piece = range(offset, offset + size);
            heapBytes.set(piece, into);
            if (piece.length <= kWindowsKept) windows = [{ at: offset, bytes: piece }];
            return piece.length;
          }
          const end = Math.min(offset + size, file.size);
          let w = windows.find((v) => offset >= v.at && end <= v.at + v.bytes.length);
          if (!w) {
            const before = windows.find((v) => offset >= v.at && offset <= v.at + v.bytes.length);
            const size = before ? Math.min(2 * before.bytes.length, kWindow) : kFirstWindow;
            w = { at: offset, bytes: range(offset, offset + size) };
          }
          windows = [w, ...windows.filter((v) => v !== w)];
          let kept = 0;
          windows = windows.filter((v, i) => (kept += v.bytes.length) <= kWindowsKept || i < 2);
          const part = w.bytes.subarray(offset - w.at, Math.max(offset - w.at, end - w.at));
          heapBytes.set(part, into);
          return part.length;
        } catch {
          return -1;
        }
      });
    },
    // The file as read so far, when that is all of it: a reader of those bytes alone, which
    // never asks the browser again, or null. A save that hides the text in the file anew must
    // read the very bytes the picture was made from, not the file as it may be on disk by then.
    held() {
      const sorted = [...windows].sort((a, b) => a.at - b.at);
      let reached = 0;
      for (const w of sorted) {
        if (w.at > reached) return null;
        reached = Math.max(reached, w.at + w.bytes.length);
      }
      if (reached < file.size) return null;
      let bytes = sorted.length === 1 && sorted[0].at === 0 ? sorted[0].bytes : null;
      if (!bytes) {
        bytes = new Uint8Array(file.size);
        for (const w of sorted) bytes.set(w.bytes.subarray(0, file.size - w.at), w.at);
      }
      return {
        size: file.size,
        read(heapBytes, into, size, offset) {
          const part = bytes.subarray(offset, Math.min(offset + size, bytes.length));
          heapBytes.set(part, into);
          return part.length;
        },
      };
    },
  };
}

function progress(position) {
  postMessage({ progress: position });
}

// Copies a text file's bytes into the core's memory for the next command.
function put(buffer) {
  session.input(buffer.byteLength).set(new Uint8Array(buffer));
}

// The file as one Blob of the pieces the core handed out, which it lets go.
function download(result) {
  if (!result.parts) return result;
  const type = result.png ? 'image/png' : 'image/bmp';
  result.file = timed('Blob', () => new Blob(result.parts, { type }));
  delete result.parts;
  return result;
}

// A save, with the result's file at hand for the core to read again.
function fromResultFile(work) {
  self.pageFile = resultFile;
  try {
    return work();
  } finally {
    self.pageFile = null;
  }
}

const commands = {
  // The core reads the chosen file itself (PageFiles.cpp), a piece at a time. A file the
  // browser cannot read at all is refused before the session sees it.
  open({ name, file }) {
    try {
      new FileReaderSync().readAsArrayBuffer(file.slice(0, 1));
    } catch {
      return { error: heap.cannotOpen(name) };
    }
    const reader = chosenFile(file);
    self.pageFile = reader;
    try {
      const result = timed('opened in wasm', () => session.open(name));
      const preview = timed('preview', () => session.basePreview());
      if (result.error) {
        result.basePreview = preview;
      } else {
        result.preview = preview;
        // A bitmap is never read again: what was read of it goes. A PNG file larger than the
        // windows kept is not held, and its result is saved from memory.
        baseFile = result.png ? reader.held() : null;
      }
      return result;
    } finally {
      self.pageFile = null;
    }
  },
  encode({ bytes }) {
    const result = timed('encoded in wasm', () => session.encode(bytes, progress));
    if (result.outcome === 'encoded') {
      result.preview = timed('preview', () => session.resultPreview());
      resultFile = baseFile;
    }
    return result;
  },
  decode() {
    return session.decode(progress);
  },
  save() {
    return download(timed('written in wasm', () => fromResultFile(() => session.save())));
  },
  maySaveAs() {
    return session.maySaveAs();
  },
  saveAs({ name }) {
    return download(timed('written in wasm', () => fromResultFile(() => session.saveAs(name))));
  },
  textFromFile({ buffer, dropped }) {
    put(buffer);
    return session.textFromFile(Boolean(dropped));
  },
  textCleared() {
    session.textCleared();
    return {};
  },
  state() {
    return {};
  },
};

function transferables(result) {
  const list = [];
  for (const key of ['preview', 'basePreview']) {
    if (result[key] && result[key].rgba) list.push(result[key].rgba.buffer);
  }
  if (result.bytes) list.push(result.bytes.buffer);
  return list;
}

async function run(event) {
  const { id, command, args } = event.data;
  await ready;
  let result;
  steps = [];
  try {
    result = commands[command](args || {});
  } catch (e) {
    // Not one of the core's own failures (those come back as {error}): the page's error box
    // shows it without words, as the window does an unknown exception.
    result = { error: '', detail: String(e) };
  }
  result.textLimit = session.textLimit();
  result.storedCount = session.storedCount();
  result.memory = heap.HEAP8.length;
  result.steps = steps;
  result.posted = clock();
  postMessage({ id, result }, transferables(result));
}

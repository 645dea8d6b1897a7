// The page's worker: one session of the core, fed one command at a time. Runs after the core's
// script (MirovantCore) in the same blob. Every reply carries the field's current limit.
'use strict';

let session = null;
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
  result.file = new Blob(result.parts, { type });
  delete result.parts;
  return result;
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
    self.pageFile = file;
    try {
      const result = session.open(name);
      if (result.error) result.basePreview = session.basePreview();
      return result;
    } finally {
      self.pageFile = null;
    }
  },
  encode({ bytes }) {
    return session.encode(bytes, progress);
  },
  decode() {
    return session.decode(progress);
  },
  save() {
    return download(session.save());
  },
  maySaveAs() {
    return session.maySaveAs();
  },
  saveAs({ name }) {
    return download(session.saveAs(name));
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
  postMessage({ id, result }, transferables(result));
}

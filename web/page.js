// The main window as a page. Each handler asks the user (a file chooser, a box), hands one
// command to the core's session in the worker and shows the outcome; the rules themselves are
// the core's (web/Binding.cpp). Commands run one at a time, in the order they were given.
'use strict';

(() => {
  const $ = (id) => document.getElementById(id);
  const Dane = $('Dane');
  const bar = $('Pasekstanu');

  let core = null; // the core in the page itself: its texts and the text field's rules
  let T = null; // the program's own words
  let worker = null;
  let nextId = 1;
  const replies = new Map();
  let fieldLimit = 0; // the limit set at the text field's last change
  let sessionLimit = 0; // MaxChars - StoredCount, as the session last told it
  let exact = null; // the bytes the program put into the field, until the user edits it
  let pending = 0;
  let wasm = null; // the core's WebAssembly, compiled once for the page and the worker

  // The core from the compiled module, without any fetch.
  function loadCore(module) {
    return MirovantCore({
      instantiateWasm(imports, done) {
        WebAssembly.instantiate(module, imports).then((instance) => done(instance, module));
        return {};
      },
    });
  }

  // --- the worker -------------------------------------------------------------------------

  function startWorker() {
    const code = $('core').textContent + '\n;\n' + $('worker').textContent;
    const url = URL.createObjectURL(new Blob([code], { type: 'text/javascript' }));
    worker = new Worker(url);
    worker.postMessage({ module: wasm });
    const own = worker;
    worker.onmessage = (event) => {
      if (own !== worker) return;
      const data = event.data;
      if ('progress' in data) {
        bar.value = data.progress;
        return;
      }
      URL.revokeObjectURL(url);
      const reply = replies.get(data.id);
      replies.delete(data.id);
      if (reply) reply(data.result);
    };
    worker.onerror = (event) => {
      event.preventDefault();
      for (const reply of replies.values()) reply({ error: '' });
      replies.clear();
    };
  }

  // --- timing ------------------------------------------------------------------------------

  // What a user's act took, step by step, as the browser's performance measures (which the
  // benchmark reads): "Otwórz: ...", each step from the end of the one before, from the file
  // chosen or the button clicked to the page being ready again; the worker's own steps inside
  // its part as "Otwórz: worker ...".
  let act = null;
  function begin(name) {
    act = { name, last: performance.now() };
  }
  // The browser keeps measures for the page's life: a long session lets go of the old ones.
  const kMeasuresKept = 1000;
  function measure(name, start, end) {
    try {
      if (performance.getEntriesByType('measure').length >= kMeasuresKept) performance.clearMeasures();
      performance.measure(name, { start, end });
    } catch {
      // A browser without measures of given times keeps none; the command goes on.
    }
  }
  function stepDone(step, end = performance.now()) {
    if (!act) return;
    measure(`${act.name}: ${step}`, act.last, end);
    act.last = end;
  }
  function workerSteps(result) {
    if (!act || !result.steps) return;
    const local = (t) => t - performance.timeOrigin;
    for (const [name, start, end] of result.steps)
      measure(`${act.name}: worker ${name}`, local(start), local(end));
    stepDone('worker', local(result.posted));
    stepDone('reply');
  }

  function call(command, args, transfer) {
    return new Promise((resolve) => {
      const id = nextId++;
      replies.set(id, resolve);
      worker.postMessage({ id, command, args }, transfer || []);
      stepDone('posted');
    }).then((result) => {
      workerSteps(result);
      if (typeof result.textLimit === 'number') sessionLimit = result.textLimit;
      // The worker's WebAssembly memory at its peak, for the benchmark.
      if (result.memory) document.documentElement.dataset.memory = String(result.memory);
      return result;
    });
  }

  // While the worker runs a command: the busy cursor, and the page says so to assistive tools.
  async function busy(promise) {
    document.body.classList.add('busy');
    document.body.setAttribute('aria-busy', 'true');
    try {
      return await promise;
    } finally {
      document.body.classList.remove('busy');
      document.body.removeAttribute('aria-busy');
    }
  }

  // Commands wait for the one before them; an error nobody expected shows the empty error box.
  let queue = Promise.resolve();
  function command(body) {
    pending++;
    document.documentElement.dataset.pending = String(pending);
    queue = queue
      .then(body)
      .catch(() => errorBox(''))
      .finally(() => {
        stepDone('ready');
        act = null;
        pending--;
        document.documentElement.dataset.pending = String(pending);
      });
    return queue;
  }

  // --- boxes --------------------------------------------------------------------------------

  let boxes = Promise.resolve();
  function box(kind, caption, text) {
    boxes = boxes.then(
      () =>
        new Promise((resolve) => {
          const dialog = $('Box');
          dialog.classList.toggle('error', kind === 'error');
          dialog.setAttribute('role', kind === 'error' ? 'alertdialog' : 'dialog');
          $('BoxCaption').textContent = caption;
          $('BoxText').textContent = text;
          dialog.addEventListener('close', () => resolve(), { once: true });
          dialog.showModal();
          $('BoxOk').focus();
        }),
    );
    return boxes;
  }
  const warn = (text) => box('', T.warning, text);
  const message = (text) => box('', T.programTitle, text);
  const errorBox = (text) => box('error', T.programTitle, text);
  $('BoxOk').addEventListener('click', () => $('Box').close());

  // Zapisz jako...: the name, filled with the opened file's; null when cancelled.
  function askName(name) {
    return new Promise((resolve) => {
      const dialog = $('SaveDialog1');
      const field = $('SaveName');
      field.value = name;
      dialog.returnValue = '';
      dialog.addEventListener(
        'close',
        () => resolve(dialog.returnValue === 'save' && field.value !== '' ? field.value : null),
        { once: true },
      );
      dialog.showModal();
      field.focus();
      field.select();
    });
  }

  // --- what the window shows ----------------------------------------------------------------

  // The captions, labels and button texts, from the core's one home of the program's words:
  // data-text names the text, data-label the accessible name, data-alt a picture's text. A
  // letter after '&' is the button's shortcut, underlined as the window underlines it.
  function showTexts() {
    document.title = T.programTitle;
    for (const element of document.querySelectorAll('[data-text]')) {
      const [before, after] = T[element.dataset.text].split(/&(?=.)/);
      element.replaceChildren(before);
      if (after === undefined) continue;
      const key = document.createElement('u');
      key.textContent = after[0];
      element.append(key, after.slice(1));
    }
    for (const element of document.querySelectorAll('[data-label]')) element.setAttribute('aria-label', T[element.dataset.label]);
    for (const element of document.querySelectorAll('[data-alt]')) element.alt = T[element.dataset.alt];
  }

  function showLabels({ resolution, capacity, count }) {
    if (resolution) $('rozdzielczosc').textContent = T.resolutionPrefix + resolution;
    if (capacity !== undefined) $('Maxznakow').textContent = T.maxCharsPrefix + capacity;
    if (count !== undefined) $('Wprowadzone').textContent = T.countPrefix + count;
  }

  // A preview: null for the built-in start picture, an empty picture as nothing; shrunk to
  // fit and drawn from the top left corner, as the window's image controls do.
  function showPreview(canvas, preview) {
    const g = canvas.getContext('2d');
    g.clearRect(0, 0, canvas.width, canvas.height);
    if (preview === null || preview === undefined) {
      const start = $('StartPicture');
      const scale = Math.min(1, canvas.width / start.naturalWidth, canvas.height / start.naturalHeight);
      g.drawImage(start, 0, 0, Math.floor(start.naturalWidth * scale), Math.floor(start.naturalHeight * scale));
      return;
    }
    if (!preview.width || !preview.height) return;
    g.putImageData(new ImageData(new Uint8ClampedArray(preview.rgba.buffer), preview.width, preview.height), 0, 0);
  }

  // --- the text field -------------------------------------------------------------------------

  function fieldBytes() {
    return exact || core.textBytes(Dane.value);
  }
  function fieldLength() {
    if (exact) return exact.length;
    const m = core.measureText(Dane.value);
    return m.length || 0;
  }
  function sameBytes(a, b) {
    return a.length === b.length && a.every((v, i) => v === b[i]);
  }
  // Text changed (DaneChange).
  function DaneChange() {
    showLabels({ count: fieldLength() });
    fieldLimit = sessionLimit;
  }
  function clearSilently() {
    Dane.value = '';
    exact = null;
  }
  // The program's own text: changes the field (and runs DaneChange) only when it differs.
  function setBytes(bytes, text) {
    if (sameBytes(bytes, fieldBytes())) return;
    Dane.value = text;
    exact = bytes;
    DaneChange();
  }
  // What an insertion at the cursor may add; the selection it replaces is given back first.
  function roomLeft() {
    if (fieldLimit <= 0) return Infinity;
    const selected = core.measureText(Dane.value.slice(Dane.selectionStart, Dane.selectionEnd));
    return fieldLimit - (fieldLength() - (selected.length || 0));
  }
  // Line breaks in any form as the field's one, cut at a zero character.
  function normalised(text) {
    const zero = text.indexOf('\0');
    if (zero >= 0) text = text.slice(0, zero);
    return text.replace(/\r\n|[\r\u2028\u2029]/g, '\n');
  }
  const refusal = (template, bad) => template.replace('%1', bad);

  Dane.addEventListener('beforeinput', (event) => {
    let added;
    if (event.inputType === 'insertText' || event.inputType === 'insertReplacementText') added = event.data;
    else if (event.inputType === 'insertLineBreak' || event.inputType === 'insertParagraph') added = '\n';
    else if (event.inputType === 'insertFromDrop' && event.dataTransfer)
      added = normalised(event.dataTransfer.getData('text/plain'));
    else return;
    if (added === null || added === undefined) return;
    const m = core.measureText(added);
    if (m.bad) {
      event.preventDefault();
      warn(refusal(T.unencodableTyped, m.bad));
    } else if (roomLeft() < m.length) {
      event.preventDefault();
    }
  });
  Dane.addEventListener('input', () => {
    exact = null;
    DaneChange();
  });
  Dane.addEventListener('paste', (event) => {
    event.preventDefault();
    let text = normalised(event.clipboardData.getData('text/plain'));
    const m = core.measureText(text);
    if (m.bad) {
      warn(refusal(T.unencodablePasted, m.bad));
      return;
    }
    // As much as fits, never half a line break.
    const room = roomLeft();
    if (m.length > room) {
      let low = 0;
      let high = text.length;
      while (low < high) {
        const mid = Math.ceil((low + high) / 2);
        if (core.measureText(text.slice(0, mid)).length <= room) low = mid;
        else high = mid - 1;
      }
      text = text.slice(0, low);
    }
    if (text === '') return;
    Dane.setRangeText(text, Dane.selectionStart, Dane.selectionEnd, 'end');
    exact = null;
    DaneChange();
  });

  // --- the commands -------------------------------------------------------------------------

  function FormCreate() {
    clearSilently();
    $('rozdzielczosc').textContent = T.resolutionPrefix;
    showLabels({ capacity: 0, count: 0 });
    fieldLimit = 0;
    sessionLimit = 0;
    bar.value = 0;
    showPreview($('Bitmapa1'), null);
    showPreview($('Bitmapa2'), null);
  }

  async function readFile(file) {
    try {
      return await file.arrayBuffer();
    } catch {
      await errorBox(core.cannotOpen(file.name));
      return null;
    }
  }

  // The worker reads the file itself, straight into the core's memory.
  async function openPicture(file) {
    const r = await busy(call('open', { name: file.name, file }));
    if (r.error !== undefined) {
      if ('basePreview' in r) showPreview($('Bitmapa1'), r.basePreview);
      return errorBox(r.error);
    }
    showPreview($('Bitmapa1'), r.preview);
    stepDone('preview drawn');
    clearSilently();
    showLabels({ resolution: r.width + 'x' + r.height });
    if (r.outcome === 'tooSmall') return warn(T.tooSmall);
    showLabels({ capacity: r.maxChars, count: 0 });
  }

  async function KodujClick() {
    begin(T.encode);
    const bytes = fieldBytes();
    const r = await busy(call('encode', { bytes }, [bytes.buffer]));
    bar.value = 0;
    if (r.error !== undefined) return errorBox(r.error);
    if (r.outcome === 'encoded') {
      showPreview($('Bitmapa2'), r.preview);
      return stepDone('preview drawn');
    }
    return warn({ noText: T.noText, noPicture: T.noPicture, tooLong: T.tooSmall }[r.outcome]);
  }

  async function DekodujClick() {
    const r = await busy(call('decode'));
    bar.value = 0;
    if (r.error !== undefined) return errorBox(r.error);
    if (r.outcome === 'noHiddenText') return warn(T.noHiddenText);
    setBytes(r.bytes, r.text);
  }

  // A page cannot write over a file: the picture is handed to the browser as a download.
  function deliver(file, name) {
    const link = $('Download');
    const url = URL.createObjectURL(file);
    link.href = url;
    link.download = name;
    link.click();
    stepDone('download handed to the browser');
    setTimeout(() => URL.revokeObjectURL(url), 60000);
  }

  const refusals = () => ({ nothingEncoded: T.nothingEncoded, otherPicture: T.otherPicture });

  async function ZapiszClick() {
    begin(T.save);
    const r = await busy(call('save'));
    bar.value = 0;
    if (r.error !== undefined) return errorBox(r.error);
    if (r.outcome === 'noResult') return message(T.noResult);
    if (r.outcome !== 'saved') return warn(refusals()[r.outcome]);
    deliver(r.file, r.name);
  }

  async function ZapiszjakoClick() {
    const may = await call('maySaveAs');
    if (may.outcome !== 'maySave') return warn(refusals()[may.outcome]);
    const name = await askName(may.name);
    if (name === null) return;
    begin(T.saveAs);
    const r = await busy(call('saveAs', { name }));
    bar.value = 0;
    if (r.error !== undefined) return errorBox(r.error);
    if (r.outcome !== 'saved') return warn(refusals()[r.outcome]);
    deliver(r.file, r.name);
  }

  // Tekst z pliku..., or a file dropped on the text field (which must be a text).
  async function loadText(file, dropped = false) {
    clearSilently();
    const buffer = await readFile(file);
    if (!buffer) return;
    const r = await busy(call('textFromFile', { buffer, dropped }, [buffer]));
    if (r.error !== undefined) return errorBox(r.error);
    if (r.outcome === 'refused') return warn(r.warning);
    if (r.outcome === 'loaded') {
      Dane.value = r.text;
      exact = r.bytes;
      DaneChange();
    }
    if (r.fits) return;
    await warn(T.tooSmall);
    clearSilently();
  }

  async function WyczyscptClick() {
    clearSilently();
    const r = await call('textCleared');
    showLabels({ count: r.storedCount });
  }

  // Secondary windows: shown without blocking; showing one already open brings it forward.
  let front = 10;
  function showWindow(dialog, first) {
    dialog.style.zIndex = String(++front);
    if (!dialog.open) {
      dialog.show();
      first.focus();
    }
  }
  function HasloClick() {
    $('MaskEdit1').value = '';
    $('MaskEdit2').value = '';
    showWindow($('Form4'), $('Form4Button1'));
  }
  function PomocClick() {
    showWindow($('Form2'), $('Form2Wyjscie'));
  }

  // Koniec: the page as a new start of the program would show it.
  function PowrotClick() {
    worker.terminate();
    for (const reply of replies.values()) reply({ error: '' });
    replies.clear();
    startWorker();
    for (const id of ['Form2', 'Form3', 'Form4']) $(id).close();
    for (const radio of document.querySelectorAll('#GroupBox1 input')) radio.checked = false;
    $('MaskEdit1').value = '';
    $('MaskEdit2').value = '';
    FormCreate();
    $('Otworz').focus();
  }

  function chooseFile(input, name, then) {
    input.value = '';
    input.onchange = () => {
      const file = input.files[0];
      if (!file) return;
      const chosen = performance.now();
      command(() => {
        act = { name, last: chosen };
        return then(file);
      });
    };
    input.click();
  }

  function wire() {
    const on = (id, handler) => $(id).addEventListener('click', handler);
    on('Otworz', () => chooseFile($('OpenPictureDialog1'), T.open, openPicture));
    on('Wczytajzp', () => chooseFile($('OpenDialog1'), T.textFromFile, loadText));
    on('Koduj', () => command(KodujClick));
    on('Dekoduj', () => command(DekodujClick));
    on('Zapisz', () => command(ZapiszClick));
    on('Zapiszjako', () => command(ZapiszjakoClick));
    on('Wyczyscpt', () => command(WyczyscptClick));
    on('Powrot', () => command(PowrotClick));
    on('Haslo', HasloClick);
    on('Button1', PomocClick);
    on('Form4Button1', () => showWindow($('Form3'), $('Form3Wyjscie')));
    on('Form4Button2', () => $('Form4').close());
    on('Form2Wyjscie', () => $('Form2').close());
    on('Form3Wyjscie', () => $('Form3').close());
    for (const close of document.querySelectorAll('.caption .close'))
      close.addEventListener('click', () => close.closest('dialog').close());
    // No default buttons: Esc does not close the secondary windows.
    for (const id of ['Form2', 'Form3', 'Form4'])
      $(id).addEventListener('cancel', (event) => event.preventDefault());

    // A picture dropped on the page opens as Otwórz opens it; a file dropped on the text field
    // loads as Tekst z pliku... does.
    document.addEventListener('dragover', (event) => {
      if (event.dataTransfer && event.dataTransfer.types.includes('Files')) event.preventDefault();
    });
    document.addEventListener('drop', (event) => {
      const file = event.dataTransfer && event.dataTransfer.files[0];
      if (!file) return;
      event.preventDefault();
      command(() => (event.target === Dane ? loadText(file, true) : openPicture(file)));
    });
  }

  command(async () => {
    const base64 = $('wasm').textContent.trim();
    wasm = await WebAssembly.compile(Uint8Array.from(atob(base64), (c) => c.charCodeAt(0)));
    core = await loadCore(wasm);
    T = core.texts();
    showTexts();
    await $('StartPicture').decode();
    startWorker();
    wire();
    FormCreate();
    $('Otworz').focus();
    document.documentElement.dataset.ready = 'true';
  });
})();

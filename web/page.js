'use strict';
// The page's own thread only reads the controls, posts work to the worker and shows what comes
// back; every conversion rule is the engine's, run in the worker.
(() => {
  // A pane shows the whole text up to this many lines; past that, their first this many.
  const PANE_LINES = 200000;
  // Work that takes longer than this shows its progress.
  const PROGRESS_DELAY_MS = 500;

  const texts = JSON.parse(document.getElementById('texts').textContent);
  const byId = (id) => document.getElementById(id);
  const buttons = ['convert', 'reverse', 'import', 'save'].map(byId);
  const file = byId('file');
  const progressBar = byId('progress');
  const errorBox = byId('error');

  // A pane's whole text is its text area's, or, past PANE_LINES lines, a Blob of UTF-8 bytes of
  // which the text area shows the start.
  class Pane {
    constructor(id) {
      this.area = byId(id);
      this.note = byId(`${id}-note`);
      this.blob = null;
      this.lines = 0;
    }
    get whole() {
      return this.blob ?? this.area.value;
    }
    get lineCount() {
      return this.blob ? this.lines : countLines(this.area.value);
    }
    // Shows `text`: the whole text, or its first PANE_LINES lines when `blob` holds the whole.
    show(text, blob, lines) {
      this.blob = blob;
      this.lines = lines;
      this.area.value = text;
      this.area.readOnly = blob !== null;
      this.note.hidden = blob === null;
      this.note.textContent = blob === null ? '' : texts.truncated
        .replace('{shown}', PANE_LINES.toLocaleString('ru-RU'))
        .replace('{total}', lines.toLocaleString('ru-RU'));
    }
    // Selects line `index` (from 0), cursor at its start so that a long line shows its beginning.
    selectLine(index) {
      const value = this.area.value;
      let start = 0;
      for (let i = 0; i < index; ++i) {
        start = value.indexOf('\n', start) + 1;
        if (start === 0) return;
      }
      const end = value.indexOf('\n', start);
      this.area.focus();
      this.area.setSelectionRange(start, end < 0 ? value.length : end, 'backward');
      const lineHeight = parseFloat(getComputedStyle(this.area).lineHeight) || 16;
      this.area.scrollTop = Math.max(0, index * lineHeight - this.area.clientHeight / 2);
      this.area.scrollLeft = 0;
    }
  }

  function countLines(text) {
    let breaks = 0;
    for (let at = text.indexOf('\n'); at >= 0; at = text.indexOf('\n', at + 1)) ++breaks;
    return breaks + (text !== '' && !text.endsWith('\n') ? 1 : 0);
  }

  // `text` cut after its first `lines` lines.
  function firstLines(text, lines) {
    let at = -1;
    for (let i = 0; i < lines; ++i) {
      at = text.indexOf('\n', at + 1);
      if (at < 0) return text;
    }
    return text.slice(0, at);
  }

  const input = new Pane('input');
  const output = new Pane('output');
  let fileName = texts.defaultName;
  let saved = null;  // what «Сохранить» saves: the pane the last conversion wrote and the extension

  const worker = new Worker(URL.createObjectURL(
    new Blob([byId('worker-source').textContent], { type: 'text/javascript' })));
  let pending = null;  // the running job's completion
  let progressTimer = 0;

  function setBusy(busy) {
    if (busy) {
      document.body.setAttribute('aria-busy', 'true');
    } else {
      document.body.removeAttribute('aria-busy');
    }
    for (const button of buttons) button.disabled = busy || (button.id === 'save' && !saved);
    input.area.readOnly = busy || input.blob !== null;
    output.area.readOnly = busy || output.blob !== null;
    clearTimeout(progressTimer);
    progressBar.hidden = true;
    if (busy) {
      progressBar.value = 0;
      progressTimer = setTimeout(() => { progressBar.hidden = false; }, PROGRESS_DELAY_MS);
    }
  }

  // Runs one job in the worker; the page is busy until its answer has been shown.
  function run(job, done) {
    if (pending) return;
    setBusy(true);
    pending = (reply) => {
      pending = null;
      if (reply.type === 'failed') {
        setBusy(false);
        showError(reply.text, null);
        return;
      }
      const failure = done(reply);
      setBusy(false);
      if (failure) showError(failure.text, failure.select);
    };
    worker.postMessage(job);
  }

  worker.onmessage = ({ data }) => {
    if (data.type === 'progress') {
      if (data.value === null) {
        progressBar.removeAttribute('value');
      } else {
        progressBar.value = data.value;
      }
      return;
    }
    if (pending) pending(data);
  };

  // The modal error box; after OK, the failing line is selected in its pane.
  let afterError = null;
  function showError(text, select) {
    byId('error-text').textContent = text;
    afterError = select;
    errorBox.showModal();
  }
  errorBox.addEventListener('close', () => {
    if (afterError) afterError();
    afterError = null;
  });

  function importFile(chosen) {
    run({ type: 'import', file: chosen, limit: PANE_LINES }, (reply) => {
      fileName = chosen.name.replace(/\.[^.]*$/, '') || texts.defaultName;
      input.show(reply.text, reply.blob, reply.lines);
    });
  }

  function options() {
    return {
      removals: byId('removals').checked,
      world: byId('world').checked,
      colours: byId('colours').checked,
    };
  }

  function failure(reply, pane) {
    if (!reply.error) return null;
    const line = reply.error.line;
    const select = line >= 0 && line < PANE_LINES ? () => pane.selectLine(line) : null;
    return { text: reply.error.text, select };
  }

  // «Конвертировать»: the call lines are added below whatever the lower pane holds.
  byId('convert').addEventListener('click', () => {
    const job = { type: 'convert', reverse: false, options: options(), input: input.whole,
                  limit: PANE_LINES };
    run(job, (reply) => {
      appendTo(output, reply);
      saved = { pane: output, extension: 'pwn' };
      return failure(reply, input);
    });
  });

  // «Конвертировать обратно»: the lower pane's calls replace the upper pane with map entries.
  byId('reverse').addEventListener('click', () => {
    const job = { type: 'convert', reverse: true, options: options(), input: output.whole,
                  limit: PANE_LINES };
    run(job, (reply) => {
      input.show(reply.text, reply.blob, reply.lines);
      saved = { pane: input, extension: 'map' };
      return failure(reply, output);
    });
  });

  function appendTo(pane, reply) {
    if (reply.lines === 0) return;
    const old = pane.whole;
    const oldLines = pane.lineCount;
    const empty = pane.blob === null ? old === '' : old.size === 0;
    const closed = pane.blob === null && old.endsWith('\n');
    const separator = empty || closed ? '' : '\n';
    const lines = oldLines + reply.lines;
    if (lines <= PANE_LINES && pane.blob === null && reply.blob === null) {
      pane.show(old + separator + reply.text, null, lines);
      return;
    }
    const shown = pane.blob !== null ? pane.area.value
      : firstLines(old + separator + reply.text, PANE_LINES);
    pane.show(shown, new Blob([old, separator, reply.blob ?? reply.text]), lines);
  }

  // «Сохранить»: what the last conversion wrote, as a file whose lines all end in a line break.
  byId('save').addEventListener('click', () => {
    if (!saved) return;
    const whole = saved.pane.whole;
    const ends = typeof whole === 'string' ? whole === '' || whole.endsWith('\n') : whole.size === 0;
    const blob = new Blob(ends ? [whole] : [whole, '\n'], { type: 'text/plain' });
    const link = document.createElement('a');
    link.href = URL.createObjectURL(blob);
    link.download = `${fileName}.${saved.extension}`;
    link.click();
    setTimeout(() => URL.revokeObjectURL(link.href), 60000);
  });

  byId('import').addEventListener('click', () => file.click());
  file.addEventListener('change', () => {
    if (file.files.length > 0) importFile(file.files[0]);
    file.value = '';
  });

  // A file dropped anywhere on the page is imported, rather than opened by the browser.
  const carriesFiles = (event) => event.dataTransfer && event.dataTransfer.types.includes('Files');
  document.addEventListener('dragover', (event) => {
    if (!carriesFiles(event)) return;
    event.preventDefault();
    event.dataTransfer.dropEffect = pending ? 'none' : 'copy';
  }, true);
  document.addEventListener('drop', (event) => {
    if (!carriesFiles(event)) return;
    event.preventDefault();
    event.stopPropagation();
    const dropped = event.dataTransfer.files;
    if (dropped.length > 0 && !pending) importFile(dropped[0]);
  }, true);

  setBusy(false);
})();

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
  const status = byId('status');
  const statusLine = byId('status-line');
  const statusWarnings = byId('status-warnings');
  const formatList = byId('format');
  const formatText = byId('format-text');
  const formatFile = byId('format-file');
  const optionBoxes = texts.options.map(({ id }) => byId(id));

  // A text area lays out its whole text at once, which takes seconds past about a megabyte;
  // a longer text is shown read-only in pieces of VIEW_LINES lines, laid out only when in sight.
  const EDIT_CHARS = 1000000;
  const VIEW_LINES = 1000;
  // Pieces added to a view in one task.
  const PIECES_AT_ONCE = 10;

  // A pane holds its text in its text area while that can be edited; a longer one is shown in
  // its view, with the whole text kept here as a string, or past PANE_LINES lines kept by the
  // worker under a number, the view showing its start. The pane's id goes with whichever is
  // shown, and the view answers `value` as the text area does.
  class Pane {
    constructor(id) {
      this.id = id;
      this.area = byId(id);
      this.view = byId(`${id}-view`);
      this.note = byId(`${id}-note`);
      this.shown = null;  // the view's text, when it is shown
      this.unshownFrom = 0;  // where the part of the view's text not yet in the view starts
      this.pieceTimer = 0;
      this.number = 0;  // the worker's number for the whole text, when it is kept there
      this.lines = 0;
      const pane = this;
      Object.defineProperties(this.view, {
        value: { get() { return pane.shown ?? ''; },
                 set(text) { pane.show(String(text), 0, countLines(String(text))); } },
        readOnly: { get() { return true; } },
      });
      this.view.addEventListener('keydown', (event) => this.onViewKey(event));
      this.view.addEventListener('copy', (event) => {
        if (!this.wholeViewSelected()) return;
        event.preventDefault();
        event.clipboardData.setData('text/plain', this.shown);
      });
    }
    // A read-only view still takes what a text box's user does to all of it: Ctrl+A selects
    // the whole text, which Ctrl+C copies and Delete or Backspace clears.
    onViewKey(event) {
      if ((event.ctrlKey || event.metaKey) && event.key.toLowerCase() === 'a') {
        event.preventDefault();
        this.addPieces(Infinity);
        const range = document.createRange();
        range.selectNodeContents(this.view);
        window.getSelection().removeAllRanges();
        window.getSelection().addRange(range);
      } else if ((event.key === 'Delete' || event.key === 'Backspace') && !pending &&
                 this.wholeViewSelected()) {
        event.preventDefault();
        this.show('', 0, 0);
        this.area.focus();
      }
    }
    wholeViewSelected() {
      const selection = window.getSelection();
      if (selection.rangeCount !== 1) return false;
      const range = selection.getRangeAt(0);
      return range.startContainer === this.view && range.startOffset === 0 &&
        range.endContainer === this.view && range.endOffset === this.view.childNodes.length &&
        this.unshownFrom >= this.shown.length;
    }
    get viewing() {
      return this.shown !== null;
    }
    get element() {
      return this.viewing ? this.view : this.area;
    }
    // The whole text as the worker takes it.
    get whole() {
      return this.number ? { number: this.number } : this.shown ?? this.area.value;
    }
    get lineCount() {
      return this.number ? this.lines : countLines(this.shown ?? this.area.value);
    }
    // Shows `text`: the whole text, or its first PANE_LINES lines when the worker keeps the
    // whole under `number`; null for the text shown now.
    show(text, number, lines) {
      if (text === null) text = this.shown;
      if (this.number && this.number !== number) {
        worker.postMessage({ type: 'forget', number: this.number });
      }
      this.number = number;
      this.lines = lines;
      const view = number !== 0 || text.length > EDIT_CHARS;
      if (!view || text !== this.shown) {
        clearTimeout(this.pieceTimer);
        this.view.replaceChildren();
        this.unshownFrom = 0;
        this.area.value = view ? '' : text;
        this.shown = view ? text : null;
        if (view) this.addPieces(PIECES_AT_ONCE);
      }
      // The id, and with it the label, go with what is shown.
      this.area.id = view ? `${this.id}-editor` : this.id;
      this.view.id = view ? this.id : `${this.id}-view`;
      this.area.hidden = view;
      this.view.hidden = !view;
      this.view.toggleAttribute('readonly', view);
      this.note.hidden = number === 0;
      this.note.textContent = number === 0 ? '' : texts.truncated
        .replace('{shown}', PANE_LINES.toLocaleString('ru-RU'))
        .replace('{total}', lines.toLocaleString('ru-RU'));
    }
    // Adds up to `count` pieces of the text to the view, and the rest in later tasks, so that
    // the page keeps answering while a long text comes in.
    addPieces(count) {
      const text = this.shown;
      let start = this.unshownFrom;
      for (let i = 0; i < count && start < text.length; ++i) {
        const end = afterLines(text, start, VIEW_LINES);
        const piece = document.createElement('div');
        piece.textContent = text.slice(start, end);
        piece.style.containIntrinsicHeight = `auto ${VIEW_LINES * 18}px`;
        this.view.append(piece);
        start = end;
      }
      this.unshownFrom = start;
      if (start < text.length) {
        this.pieceTimer = setTimeout(() => this.addPieces(PIECES_AT_ONCE), 0);
      }
    }
    // Selects line `index` (from 0), cursor at its start so that a long line shows its beginning.
    selectLine(index) {
      if (this.viewing) this.addPieces(Infinity);
      const text = this.viewing ? this.shown : this.area.value;
      const { start, end } = lineAt(text, index);
      if (index > 0 && start >= text.length) return;
      if (!this.viewing) {
        selectAreaLine(this.area, index);
        return;
      }
      scrollToLine(this.view, index);
      const piece = this.view.children[Math.floor(index / VIEW_LINES)];
      const pieceStart = afterLines(text, 0, Math.floor(index / VIEW_LINES) * VIEW_LINES);
      const range = document.createRange();
      range.setStart(piece.firstChild, start - pieceStart);
      range.setEnd(piece.firstChild, end - pieceStart);
      const selection = window.getSelection();
      selection.removeAllRanges();
      selection.addRange(range);
    }
  }

  // Where the text after `count` lines from `start` begins, or the text's end.
  function afterLines(text, start, count) {
    let at = start - 1;
    for (let i = 0; i < count; ++i) {
      at = text.indexOf('\n', at + 1);
      if (at < 0) return text.length;
    }
    return at + 1;
  }

  // Where line `index` (from 0) of `text` starts and ends; past its last line, its end.
  function lineAt(text, index) {
    const start = afterLines(text, 0, index);
    const end = text.indexOf('\n', start);
    return { start, end: end < 0 ? text.length : end };
  }

  function scrollToLine(element, index) {
    element.focus();
    element.scrollTop = Math.max(0, index * 18 - element.clientHeight / 2);
    element.scrollLeft = 0;
  }

  // Selects line `index` (from 0) of a text area as Pane.selectLine does.
  function selectAreaLine(area, index) {
    const { start, end } = lineAt(area.value, index);
    scrollToLine(area, index);
    area.setSelectionRange(start, end, 'backward');
  }

  function countLines(text) {
    let breaks = 0;
    for (let at = text.indexOf('\n'); at >= 0; at = text.indexOf('\n', at + 1)) ++breaks;
    return breaks + (text !== '' && !text.endsWith('\n') ? 1 : 0);
  }

  const workerSource = URL.createObjectURL(
    new Blob([byId('worker-source').textContent], { type: 'text/javascript' }));
  const worker = new Worker(workerSource);
  // Helpers convert pieces of a long map while the worker converts the first, one on each
  // processor the worker leaves idle, up to three (past that, joining the pieces gains little
  // more); the worker talks to them directly.
  const helpers = Array.from(
    { length: Math.max(0, Math.min(3, (navigator.hardwareConcurrency || 1) - 1)) }, () => {
      const helper = new Worker(workerSource);
      const channel = new MessageChannel();
      helper.postMessage({ type: 'help', port: channel.port1 }, [channel.port1]);
      worker.postMessage({ type: 'helper', port: channel.port2 }, [channel.port2]);
      return helper;
    });
  const input = new Pane('input');
  const output = new Pane('output');
  let fileName = texts.defaultName;
  let saved = null;  // what «Сохранить» saves: the pane the last conversion wrote and the extension

  let pending = null;  // the running job's completion
  let textAhead = null;  // a pane's new text, sent before the rest of the job's answer
  let progressTimer = 0;

  function setBusy(busy) {
    if (busy) {
      document.body.setAttribute('aria-busy', 'true');
    } else {
      document.body.removeAttribute('aria-busy');
    }
    for (const button of buttons) button.disabled = busy || (button.id === 'save' && !saved);
    input.area.readOnly = busy;
    output.area.readOnly = busy;
    formatText.readOnly = busy;
    clearTimeout(progressTimer);
    progressBar.hidden = true;
    if (busy) {
      progressBar.removeAttribute('value');  // how far, once the worker says
      progressTimer = setTimeout(() => { progressBar.hidden = false; }, PROGRESS_DELAY_MS);
    }
  }

  // Runs one job in the worker; the page is busy until its answer has been shown. A conversion
  // that fails says so in the status line too, in the error box's words.
  function run(job, done) {
    if (pending) return;
    setBusy(true);
    pending = (reply) => {
      pending = null;
      const failure = reply.type === 'failed' ? { text: reply.text, select: null } : done(reply);
      setBusy(false);
      if (!failure) return;
      if (job.type === 'convert') {
        showStatus(texts.errorStatus.replace('{message}', () => failure.text));
      }
      showError(failure.text, failure.select);
    };
    worker.postMessage(job);
  }

  worker.onmessage = ({ data }) => {
    if (data.type === 'progress') {
      progressBar.value = data.value;
      return;
    }
    if (data.type === 'text') {
      textAhead = new TextDecoder().decode(data.bytes);
      return;
    }
    if (data.textAhead) data.text = textAhead;
    textAhead = null;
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
      input.show(reply.text, reply.number, reply.lines);
      // The upper pane no longer holds what the last conversion wrote there.
      if (saved && saved.pane === input) saved = null;
    });
  }

  // The ticked boxes as the engine takes them: bit i for the table's option i.
  function options() {
    return optionBoxes.reduce((bits, box, i) => (box.checked ? bits | (1 << i) : bits), 0);
  }

  // The format list, as the windows have it: «Стандартный», each shipped format by name, the
  // format file chosen last by its name once there is one, and «Из файла…», which asks for a
  // file. The text box holds the chosen format's text, which is what a conversion uses.
  let formatChosen = 0;  // the item chosen, which the list goes back to when no file is chosen
  let formatFileText = '';  // the text of the format file chosen last
  formatList.add(new Option(texts.standardFormat, 'standard'));
  texts.formats.forEach(({ name, description }, i) => {
    const item = new Option(name, String(i));
    item.title = description;
    formatList.add(item);
  });
  formatList.add(new Option(texts.formatFromFile, 'ask'));

  // Shows the chosen format's text; any format but the standard leaves the option boxes unused.
  function showFormat() {
    formatChosen = formatList.selectedIndex;
    const value = formatList.value;
    formatText.value = value === 'standard' ? ''
      : value === 'file' ? formatFileText : texts.formats[Number(value)].text;
    formatText.disabled = value === 'standard';
    for (const box of optionBoxes) box.disabled = value !== 'standard';
  }

  // The format a conversion uses, by its item's name, or null for the standard calls.
  function chosenFormat() {
    const item = formatList.options[formatChosen];
    return item.value === 'standard' ? null : { name: item.text, text: formatText.value };
  }

  formatList.addEventListener('change', () => {
    if (formatList.value !== 'ask') {
      showFormat();
    } else if (pending) {
      formatList.selectedIndex = formatChosen;
    } else {
      formatFile.click();
    }
  });
  formatFile.addEventListener('cancel', () => { formatList.selectedIndex = formatChosen; });
  formatFile.addEventListener('change', () => {
    const chosen = formatFile.files[0];
    formatFile.value = '';
    formatList.selectedIndex = formatChosen;  // until the file has been read
    if (!chosen) return;
    run({ type: 'importFormat', file: chosen }, (reply) => {
      let item = [...formatList.options].find((option) => option.value === 'file');
      if (!item) {
        item = new Option('', 'file');
        formatList.add(item, formatList.options.length - 1);
      }
      item.text = chosen.name;
      formatFileText = reply.text;
      formatList.value = 'file';
      showFormat();
    });
  });

  // A format that is wrong converts nothing; after OK, its failing line is selected.
  function formatFailure(error) {
    const select = error.line >= 0 ? () => selectAreaLine(formatText, error.line) : null;
    return { text: error.text, select };
  }

  // What the last conversion wrote and what it did not, or why it failed, in one line; a click
  // or a tap on it shows the whole text and the warnings after it, which a tool tip shows only
  // to a mouse.
  function showStatus(text, tip = text, warnings = '') {
    status.textContent = text;
    status.title = tip;
    statusWarnings.textContent = warnings;
    // An empty line has nothing to open.
    statusLine.querySelector('summary').tabIndex = text ? 0 : -1;
    if (!text) statusLine.open = false;
  }

  function failure(reply, pane) {
    if (!reply.error) return null;
    const line = reply.error.line;
    const select = line >= 0 && line < PANE_LINES ? () => pane.selectLine(line) : null;
    return { text: reply.error.text, select };
  }

  // «Конвертировать»: the call lines are added below whatever the lower pane holds.
  byId('convert').addEventListener('click', () => {
    const job = { type: 'convert', reverse: false, options: options(), format: chosenFormat(),
                  input: input.whole, base: output.whole, baseLines: output.lineCount,
                  limit: PANE_LINES };
    run(job, (reply) => {
      if (reply.formatError) return formatFailure(reply.formatError);
      output.show(reply.text, reply.number, reply.lines);
      showStatus(reply.status, reply.statusTip, reply.warnings);
      saved = { pane: output, extension: 'pwn' };
      return failure(reply, input);
    });
  });

  // «Конвертировать обратно»: the lower pane's calls replace the upper pane with map entries.
  byId('reverse').addEventListener('click', () => {
    const job = { type: 'convert', reverse: true, options: options(), format: chosenFormat(),
                  input: output.whole, base: null, baseLines: 0, limit: PANE_LINES };
    run(job, (reply) => {
      if (reply.formatError) return formatFailure(reply.formatError);
      input.show(reply.text, reply.number, reply.lines);
      showStatus('');
      saved = { pane: input, extension: 'map' };
      return failure(reply, output);
    });
  });

  // «Сохранить»: what the last conversion wrote, as a file whose lines all end in a line break.
  byId('save').addEventListener('click', () => {
    if (!saved) return;
    run({ type: 'save', text: saved.pane.whole }, (reply) => {
      const link = document.createElement('a');
      link.href = URL.createObjectURL(reply.blob);
      link.download = `${fileName}.${saved.extension}`;
      link.click();
      setTimeout(() => URL.revokeObjectURL(link.href), 60000);
    });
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

  showFormat();
  showStatus('');
  setBusy(false);
})();

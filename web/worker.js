// The page's worker: reads files and runs the engine, so that the page itself never waits on
// either. A text longer than a pane shows stays here, as UTF-8 bytes in slices, named by a
// number that the page holds; only its start travels to the page.

const SLICE = 8 << 20;
// The engine takes its input in parts that stay in the processor's cache while it reads them.
const PART = 256 << 10;
const reader = new FileReaderSync();
const utf8 = new TextEncoder();
const LF = utf8.encode('\n');

const kept = new Map();  // number → the slices of a whole text
let lastNumber = 0;
let output = [];  // the engine's output as it comes, in slices

function decodeBase64(text) {
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; ++i) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

// The bytes are handed over inline: a loader that fetched them would break the page's policy.
const ready = createEngine({
  wasmBinary: decodeBase64(ENGINE_WASM),
  onOutput(bytes) { output.push(bytes.slice()); },
});

function keep(slices) {
  kept.set(++lastNumber, slices.filter((slice) => slice.length > 0));
  return lastNumber;
}

function readSlice(blob, start) {
  return new Uint8Array(reader.readAsArrayBuffer(blob.slice(start, start + SLICE)));
}

function progress(value) {
  postMessage({ type: 'progress', value });
}

// Counts the lines of a text that arrives in pieces, and keeps its first `limit` lines. The
// pieces come with their line breaks already made LF.
class Lines {
  constructor(limit) {
    this.limit = limit;
    this.breaks = 0;
    this.preview = [];
    this.last = '';  // the last character seen
  }
  add(text) {
    if (text === '') return;
    this.last = text[text.length - 1];
    let at = text.indexOf('\n');
    if (this.breaks >= this.limit) {
      for (; at >= 0; at = text.indexOf('\n', at + 1)) ++this.breaks;
      return;
    }
    let end = text.length;
    for (; at >= 0; at = text.indexOf('\n', at + 1)) {
      if (++this.breaks === this.limit) end = at;
    }
    this.preview.push(end === text.length ? text : text.slice(0, end));
  }
  // The number of lines: a text ending in a line break has as many lines as line breaks.
  get count() {
    return this.breaks + (this.last !== '' && this.last !== '\n' ? 1 : 0);
  }
  get text() {
    return this.preview.join('');
  }
}

// Decodes a file as the windows do (valid UTF-8 as UTF-8, else Windows-1251), with every CR LF
// and lone CR made LF. Returns null when the file is not valid UTF-8 but that was asked for.
function decodeFile(file, encoding, limit) {
  const isUtf8 = encoding === 'utf-8';
  const decoder = new TextDecoder(encoding, { fatal: isUtf8 });
  const lines = new Lines(limit);
  // The whole text while it fits the pane; past that, what the conversion will read: a UTF-8
  // file's own bytes (the engine takes any line breaks), or the text the other was decoded to.
  const pieces = [];
  const bytes = [];
  let afterCr = false;
  const take = (text) => {
    if (afterCr && text.startsWith('\n')) text = text.slice(1);
    if (text !== '') afterCr = text.endsWith('\r');
    if (text.includes('\r')) text = text.replace(/\r\n?/g, '\n');
    if (lines.count <= limit) pieces.push(text);
    if (!isUtf8) bytes.push(utf8.encode(text));
    lines.add(text);
  };
  try {
    for (let at = 0; at < file.size; at += SLICE) {
      let slice = readSlice(file, at);
      take(decoder.decode(slice, { stream: true }));
      // The byte-order mark, which the decoder drops too.
      if (at === 0 && slice[0] === 0xEF && slice[1] === 0xBB && slice[2] === 0xBF) {
        slice = slice.subarray(3);
      }
      if (isUtf8) bytes.push(slice);
      progress(Math.min(1, (at + SLICE) / file.size));
    }
    take(decoder.decode());
  } catch (error) {
    if (error instanceof TypeError) return null;
    throw error;
  }
  if (lines.count > limit) return { lines: lines.count, text: lines.text, number: keep(bytes) };
  return { lines: lines.count, text: pieces.join(''), number: 0 };
}

function importFile({ file, limit }) {
  const text = decodeFile(file, 'utf-8', limit) ?? decodeFile(file, 'windows-1251', limit);
  return { type: 'imported', ...text };
}

function slicesOf(text) {
  return typeof text === 'string' ? [utf8.encode(text)] : kept.get(text.number);
}

function endsInLineBreak(slices) {
  const last = slices[slices.length - 1];
  return last !== undefined && last[last.length - 1] === 0x0A;
}

// `text`'s first `limit` lines.
function firstLines(text, limit) {
  let at = -1;
  for (let i = 0; i < limit; ++i) {
    at = text.indexOf('\n', at + 1);
    if (at < 0) return text;
  }
  return text.slice(0, at);
}

// Runs the engine over `input` and gives the pane's new text: `base` (the pane's text, to be
// added to, or null) followed by the output, the last line's break left out as in the windows.
// The text to show is null where the pane shows the same as before.
function convert(engine, { reverse, options, input, base, baseLines, limit }) {
  output = [];
  engine._vtc_start(reverse ? 1 : 0, options.removals ? 1 : 0, options.world ? 1 : 0,
                    options.colours ? 1 : 0, limit);
  const slices = slicesOf(input);
  const size = slices.reduce((sum, slice) => sum + slice.length, 0);
  let done = 0;
  feeding: for (const slice of slices) {
    for (let at = 0; at < slice.length; at += PART) {
      const part = slice.subarray(at, at + PART);
      engine.HEAPU8.set(part, engine._vtc_buffer(part.length));
      if (engine._vtc_feed(part.length) !== 0) break feeding;
      done += part.length;
      if (done % SLICE < PART) progress(done / size);
    }
  }
  const failed = engine._vtc_finish() !== 0;

  const written = engine._vtc_output_lines();
  const outputSize = output.reduce((sum, bytes) => sum + bytes.length, 0);
  const shownSize = written > limit ? engine._vtc_preview_bytes() : outputSize;
  const decoder = new TextDecoder();
  let text = '';
  for (let i = 0, at = 0; i < output.length && at < shownSize; at += output[i].length, ++i) {
    text += decoder.decode(output[i].subarray(0, shownSize - at), { stream: true });
  }
  text += decoder.decode();
  if (text.endsWith('\n')) text = text.slice(0, -1);
  if (outputSize > 0) {
    const last = output.length - 1;
    output[last] = output[last].subarray(0, output[last].length - 1);
  }

  const result = { type: 'converted', lines: written, text, number: 0, error: null,
                   status: reverse ? '' : cText(engine, engine._vtc_status) };
  if (base !== null && written > 0) {
    const baseSlices = slicesOf(base);
    const separator = baseSlices.every((slice) => slice.length === 0) ||
      endsInLineBreak(baseSlices) ? '' : '\n';
    result.lines = baseLines + written;
    // A base the worker keeps fills its pane's view already.
    result.text = typeof base !== 'string' ? null : firstLines(base + separator + text, limit);
    if (result.lines > limit) {
      result.number = keep([...baseSlices, utf8.encode(separator), ...output]);
    }
  } else if (base !== null) {
    result.lines = baseLines;
    result.text = typeof base === 'string' ? base : null;
    result.number = typeof base === 'string' ? 0 : base.number;
  } else if (written > limit) {
    result.number = keep(output);
  }
  output = [];
  if (failed) {
    const at = engine._vtc_error_text();
    const bytes = engine.HEAPU8.subarray(at, at + engine._vtc_error_size());
    result.error = { text: new TextDecoder().decode(bytes), line: engine._vtc_error_line() };
  }
  return result;
}

// A file of the text whose every line ends in a line break.
function save({ text }) {
  const slices = slicesOf(text);
  const closed = slices.length === 0 || endsInLineBreak(slices);
  return { type: 'saved', blob: new Blob(closed ? slices : [...slices, LF], { type: 'text/plain' }) };
}

// The text that `get(sizeAt)` gives: its bytes' place, their number at sizeAt.
function cText(engine, get, ...args) {
  const sizeAt = engine._malloc(4);
  const at = get(...args, sizeAt);
  const size = engine.HEAPU32[sizeAt >> 2];
  const text = new TextDecoder().decode(engine.HEAPU8.subarray(at, at + size));
  engine._free(sizeAt);
  return text;
}

// The error box's text for a file that cannot be read, in the windows' words.
function cannotOpen(engine, name, cause) {
  const name8 = utf8.encode(name + '\0');
  const cause8 = utf8.encode(cause + '\0');
  const memory = engine._malloc(name8.length + cause8.length);
  engine.HEAPU8.set(name8, memory);
  engine.HEAPU8.set(cause8, memory + name8.length);
  const text = cText(engine, engine._vtc_cannot_open, memory, memory + name8.length);
  engine._free(memory);
  return text;
}

const jobs = { import: importFile, convert: (data, engine) => convert(engine, data), save };

onmessage = async ({ data }) => {
  if (data.type === 'forget') {
    kept.delete(data.number);
    return;
  }
  let engine;
  try {
    engine = await ready;
  } catch (error) {
    // A browser that cannot run the engine says why, rather than leave the page busy.
    postMessage({ type: 'failed', text: String(error && error.message || error) });
    return;
  }
  try {
    postMessage(jobs[data.type](data, engine));
  } catch (error) {
    // A file that cannot be read is told in the windows' words; anything else (the engine out
    // of memory) as it stands.
    const text = data.type === 'import' && error instanceof DOMException
      ? cannotOpen(engine, data.file.name, error.message) : String(error && error.message || error);
    postMessage({ type: 'failed', text });
  }
};

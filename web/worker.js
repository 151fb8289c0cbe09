// The page's worker: reads files and runs the engine, so that the page itself never waits on
// either. A text longer than a pane shows stays here, as UTF-8 bytes in slices, named by a
// number that the page holds; only its start travels to the page. The same script runs in the
// page's other workers, its helpers: each converts a piece of a long map while this one
// converts the first, and hands back its output to be joined in order; that side is in
// helpers.js, which follows this script in the worker.

const SLICE = 8 << 20;
// The engine takes its input in parts that stay in the processor's cache while it reads them.
const PART = 256 << 10;
// A map shorter than this is converted here alone: handing pieces over would cost more.
const SPLIT_SIZE = 4 << 20;
const reader = new FileReaderSync();
const utf8 = new TextEncoder();
const LF = utf8.encode('\n');

const kept = new Map();  // number → the slices of a whole text
let lastNumber = 0;
let output = [];  // the engine's output as it comes, in slices
const helpers = [];  // ports to the helpers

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

// A format file, read as a map file is, whole.
function importFormat({ file }) {
  return importFile({ file, limit: Infinity });
}

function slicesOf(text) {
  return typeof text === 'string' ? [utf8.encode(text)] : kept.get(text.number);
}

function sizeOf(slices) {
  return slices.reduce((sum, slice) => sum + slice.length, 0);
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

// The size of the first `count` lines of `slices`, line breaks included, or their whole size.
function linesSize(slices, count) {
  let size = 0;
  for (const slice of slices) {
    for (let at = slice.indexOf(0x0A); at >= 0; at = slice.indexOf(0x0A, at + 1)) {
      if (--count === 0) return size + at + 1;
    }
    size += slice.length;
  }
  return size;
}

// The text of the first `count` lines of `slices`, the last one's line break left out.
function startOf(slices, count) {
  const size = linesSize(slices, count);
  const decoder = new TextDecoder();
  let text = '';
  for (let i = 0, at = 0; i < slices.length && at < size; at += slices[i].length, ++i) {
    text += decoder.decode(slices[i].subarray(0, size - at), { stream: true });
  }
  text += decoder.decode();
  return text.endsWith('\n') ? text.slice(0, -1) : text;
}

// The bytes of the first `count` lines of `slices` in one array, the last one's line break
// left out.
function startBytes(slices, count) {
  let size = linesSize(slices, count);
  const bytes = new Uint8Array(size);
  for (let i = 0, at = 0; at < size; at += slices[i].length, ++i) {
    bytes.set(slices[i].subarray(0, size - at), at);
  }
  if (size > 0 && bytes[size - 1] === 0x0A) --size;
  return bytes.subarray(0, size);
}

// Starts the engine's pass, with the options of `options` (bit i for the engine's option i), by
// `format` ({ name, text }) unless it is null; a later piece of a map leaves out the format's
// @begin texts. False when the format is wrong: the pass has then
// failed, with the format's line as the error's.
function start(engine, reverse, options, format, laterPiece) {
  output = [];
  const name = utf8.encode(format ? format.name : '');
  const text = utf8.encode(format ? format.text : '');
  const at = engine._vtc_buffer(name.length + text.length);
  engine.HEAPU8.set(name, at);
  engine.HEAPU8.set(text, at + name.length);
  return engine._vtc_start(reverse ? 1 : 0, options, format ? 1 : 0, name.length, text.length,
                           laterPiece ? 1 : 0) === 0;
}

// Feeds `slices` to the engine, calling `fed` with the size of each part; false once the
// conversion has failed.
function feed(engine, slices, fed) {
  for (const slice of slices) {
    for (let at = 0; at < slice.length; at += PART) {
      const part = slice.subarray(at, at + PART);
      // The buffer first: making room may grow the memory, which replaces HEAPU8.
      const buffer = engine._vtc_buffer(part.length);
      engine.HEAPU8.set(part, buffer);
      if (engine._vtc_feed(part.length) !== 0) return false;
      fed(part.length);
    }
  }
  return true;
}

// The error box's text and the failing line's index of a failed pass.
function errorOf(engine) {
  const at = engine._vtc_error_text();
  const bytes = engine.HEAPU8.subarray(at, at + engine._vtc_error_size());
  return { text: new TextDecoder().decode(bytes), line: engine._vtc_error_line() };
}

// Runs the engine over `input`, by `format` unless it is null, and gives the pane's new text:
// `base` (the pane's text, to be added to, or null) followed by the output, the last line's break
// left out as in the windows. The text to show is null where the pane shows the same as before.
// A long map goes forward in pieces, the first converted here and each other by a helper at the
// same time; the lines of a map convert each on its own and the counts add up, so the joined
// output is the same. Entries numbered over the whole map are not, nor removals left out as
// repeats: such a map goes whole, and so, again, does one whose piece ends inside a comment. A
// format that is wrong converts nothing, and the answer tells only its error.
async function convert(engine, job) {
  const { reverse, options, format, input, base, baseLines, limit, whole = false } = job;
  if (!start(engine, reverse, options, format, false)) {
    return { type: 'converted', formatError: errorOf(engine) };
  }
  const inputSize = typeof input === 'string' ? input.length : sizeOf(kept.get(input.number));
  const split = !reverse && !whole && helpers.length > 0 && inputSize >= SPLIT_SIZE &&
    engine._vtc_may_split() !== 0;
  const pieces = split ? piecesOf(input, helpers.length + 1) : [];
  const helped = pieces.slice(1).map((piece, i) => askHelper(helpers[i], piece, options, format));
  // The helpers' answers are awaited whatever happens here: they hand back borrowed slices.
  const own = split ? pieces[0].map(({ bytes, from }) => bytes.subarray(from)) : slicesOf(input);
  let failed, error, written, linesRead, ownInComment;
  let text = null;  // the output's first `limit` lines, the last one's break left out
  let textAhead = false;  // the page has them already as bytes, to decode while it waits
  try {
    const size = sizeOf(own);
    let done = 0;
    feed(engine, own, (part) => {
      done += part;
      if (done % SLICE < PART) progress(done / size);
    });
    failed = engine._vtc_finish() !== 0;
    error = failed ? errorOf(engine) : null;
    written = engine._vtc_output_lines();
    linesRead = engine._vtc_lines_read();
    ownInComment = engine._vtc_in_comment() !== 0;
    // When this piece's output holds all the pane shows and the pane will show it as it is,
    // it goes to the page while the helpers finish: as bytes, whose move costs nothing, where a
    // string would be copied twice on the way.
    if (written >= limit && (base === null || base === '')) {
      const bytes = startBytes(output, limit);
      postMessage({ type: 'text', bytes }, [bytes.buffer]);
      textAhead = true;
    }
  } finally {
    await Promise.allSettled(helped);
  }
  const answers = await Promise.all(helped);
  // A piece that ends inside a comment leaves the next one read as if outside it.
  if (split && !failed &&
      [ownInComment, ...answers.slice(0, -1).map((piece) => piece.inComment)].some(Boolean)) {
    return convert(engine, { ...job, whole: true });
  }
  for (const piece of answers) {
    if (failed) break;
    output.push(...piece.output);
    written += piece.lines;
    const at = engine._vtc_buffer(piece.summary.length);
    engine.HEAPU8.set(piece.summary, at);
    engine._vtc_add_summary(piece.summary.length);
    if (piece.error) {
      failed = true;
      error = { text: piece.error.text,
                line: piece.error.line < 0 ? -1 : piece.error.line + linesRead };
    }
    linesRead += piece.linesRead;
  }
  if (!failed) {
    const before = engine._vtc_output_lines();
    engine._vtc_end();
    written += engine._vtc_output_lines() - before;
  }

  if (!textAhead) text = startOf(output, limit);
  if (sizeOf(output) > 0) {
    const last = output.length - 1;
    output[last] = output[last].subarray(0, output[last].length - 1);
  }

  const result = { type: 'converted', lines: written, text, textAhead, number: 0, error: null,
                   status: reverse ? '' : cText(engine, engine._vtc_status),
                   statusTip: reverse ? '' : cText(engine, engine._vtc_status_tip),
                   warnings: reverse ? '' : cText(engine, engine._vtc_warnings) };
  if (base !== null && written > 0) {
    const baseSlices = slicesOf(base);
    const separator = baseSlices.every((slice) => slice.length === 0) ||
      endsInLineBreak(baseSlices) ? '' : '\n';
    result.lines = baseLines + written;
    // A base the worker keeps fills its pane's view already.
    result.text = typeof base !== 'string' || textAhead ? null
      : base === '' ? text : firstLines(base + separator + text, limit);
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
  result.error = error;
  return result;
}

// A file of the text whose every line ends in a line break.
function save({ text }) {
  const slices = slicesOf(text);
  const closed = slices.length === 0 || endsInLineBreak(slices);
  return { type: 'saved', blob: new Blob(closed ? slices : [...slices, LF], { type: 'text/plain' }) };
}

// The bytes that `get(sizeAt)` gives, in the module's memory: their place, their number at
// sizeAt.
function cBytes(engine, get, ...args) {
  const sizeAt = engine._malloc(4);
  const at = get(...args, sizeAt);
  const size = engine.HEAPU32[sizeAt >> 2];
  engine._free(sizeAt);
  return engine.HEAPU8.subarray(at, at + size);
}

// The text that `get(sizeAt)` gives, as cBytes.
function cText(engine, get, ...args) {
  return new TextDecoder().decode(cBytes(engine, get, ...args));
}

function describe(error) {
  return String(error && error.message || error);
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

const jobs = { import: importFile, importFormat, convert: (data, engine) => convert(engine, data),
               save };

onmessage = async ({ data }) => {
  if (data.type === 'forget') {
    kept.delete(data.number);
    return;
  }
  if (data.type === 'help') {
    help(data.port);
    return;
  }
  if (data.type === 'helper') {
    helpers.push(data.port);
    return;
  }
  let engine;
  try {
    engine = await ready;
  } catch (error) {
    // A browser that cannot run the engine says why, rather than leave the page busy.
    postMessage({ type: 'failed', text: describe(error) });
    return;
  }
  try {
    postMessage(await jobs[data.type](data, engine));
  } catch (error) {
    // A file that cannot be read is told in the windows' words; anything else (the engine out
    // of memory) as it stands.
    const text = data.type.startsWith('import') && error instanceof DOMException
      ? cannotOpen(engine, data.file.name, error.message) : describe(error);
    postMessage({ type: 'failed', text });
  }
};

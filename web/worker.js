// The page's worker: reads files and runs the engine, so that the page itself never waits on
// either. Texts go in and out in slices; a text longer than the page shows travels as a Blob.

const SLICE = 8 << 20;
const reader = new FileReaderSync();
const utf8 = new TextEncoder();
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
    if (!isUtf8 || lines.count <= limit) pieces.push(text);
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
  const large = lines.count > limit;
  return {
    lines: lines.count,
    text: large ? lines.text : pieces.join(''),
    blob: large ? new Blob(isUtf8 ? bytes : pieces) : null,
  };
}

function importFile({ file, limit }) {
  const text = decodeFile(file, 'utf-8', limit) ?? decodeFile(file, 'windows-1251', limit);
  return { type: 'imported', ...text };
}

function convert(engine, { reverse, options, input, limit }) {
  output = [];
  engine._vtc_start(reverse ? 1 : 0, options.removals ? 1 : 0, options.world ? 1 : 0,
                    options.colours ? 1 : 0, limit);
  const feed = (bytes) => {
    engine.HEAPU8.set(bytes, engine._vtc_buffer(bytes.length));
    return engine._vtc_feed(bytes.length) === 0;
  };
  if (typeof input === 'string') {
    const bytes = utf8.encode(input);
    for (let at = 0; at < bytes.length && feed(bytes.subarray(at, at + SLICE)); at += SLICE) {
      progress(Math.min(1, (at + SLICE) / bytes.length) / 2);
    }
  } else {
    for (let at = 0; at < input.size && feed(readSlice(input, at)); at += SLICE) {
      // The reverse direction reads all first and converts at the end.
      progress(Math.min(1, (at + SLICE) / input.size) / (reverse ? 2 : 1));
    }
  }
  if (reverse) progress(null);
  const failed = engine._vtc_finish() !== 0;

  const lines = engine._vtc_output_lines();
  const large = lines > limit;
  // The pane shows its text without the last line's break, as the windows do.
  const size = output.reduce((sum, bytes) => sum + bytes.length, 0);
  const shown = large ? engine._vtc_preview_bytes() : size;
  const decoder = new TextDecoder();
  let text = '';
  for (let i = 0, at = 0; i < output.length && at < shown; at += output[i].length, ++i) {
    text += decoder.decode(output[i].subarray(0, shown - at), { stream: true });
  }
  text += decoder.decode();
  if (text.endsWith('\n')) text = text.slice(0, -1);
  const result = {
    type: 'converted',
    lines,
    text,
    blob: large ? new Blob(output).slice(0, size - 1) : null,
    error: null,
  };
  output = [];
  if (failed) {
    const at = engine._vtc_error_text();
    const bytes = engine.HEAPU8.subarray(at, at + engine._vtc_error_size());
    result.error = { text: new TextDecoder().decode(bytes), line: engine._vtc_error_line() };
  }
  return result;
}

// The error box's text for a file that cannot be read, in the windows' words.
function cannotOpen(engine, name, cause) {
  const name8 = utf8.encode(name + '\0');
  const cause8 = utf8.encode(cause + '\0');
  const memory = engine._malloc(name8.length + cause8.length + 8);
  engine.HEAPU8.set(name8, memory);
  engine.HEAPU8.set(cause8, memory + name8.length);
  const sizeAt = (memory + name8.length + cause8.length + 3) & ~3;
  const at = engine._vtc_cannot_open(memory, memory + name8.length, sizeAt);
  const size = engine.HEAPU32[sizeAt >> 2];
  const text = new TextDecoder().decode(engine.HEAPU8.subarray(at, at + size));
  engine._free(memory);
  return text;
}

onmessage = async ({ data }) => {
  const engine = await ready;
  try {
    postMessage(data.type === 'import' ? importFile(data) : convert(engine, data));
  } catch (error) {
    const name = data.type === 'import' ? data.file.name : '';
    postMessage({ type: 'failed', text: cannotOpen(engine, name, error.message) });
  }
};

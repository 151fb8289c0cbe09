// The worker's side of converting a long map in pieces: cutting it, handing the pieces to the
// helpers, and a helper's converting of its piece. Part of the worker's script, after worker.js.

// `input` (as convert takes it) cut into at most `count` pieces of about the same size, each
// but the last ending in a line break, so that every line is whole in one piece. A piece is a
// list of parts: `bytes`, of which those from `from` on belong to it. A kept text is cut where
// its slices meet, so that a helper borrows whole slices (their memory moves to it and back,
// never copied) and only a slice's start, up to its first line break, is copied to end the
// piece before; a `borrowed` part is such a slice.
function piecesOf(input, count) {
  if (typeof input === 'string') {
    const pieces = [];
    let from = 0;
    for (let i = 1; i < count; ++i) {
      const lf = input.indexOf('\n', Math.max(from, Math.floor(input.length * i / count)));
      if (lf < 0) break;
      pieces.push([{ bytes: utf8.encode(input.slice(from, lf + 1)), from: 0 }]);
      from = lf + 1;
    }
    if (from < input.length || pieces.length === 0) {
      pieces.push([{ bytes: utf8.encode(input.slice(from)), from: 0 }]);
    }
    return pieces;
  }
  const slices = kept.get(input.number);
  const cuts = [];  // where each piece after the first starts: a slice and its first line break
  for (let i = 1; i < count; ++i) {
    const at = Math.floor(slices.length * i / count);
    const lf = at > 0 ? slices[at].indexOf(0x0A) : -1;
    if (lf >= 0 && (cuts.length === 0 || at > cuts[cuts.length - 1].at)) cuts.push({ at, lf });
  }
  const pieces = [];
  let start = { at: 0, from: 0 };
  for (const cut of [...cuts, { at: slices.length, lf: -1 }]) {
    const piece = [];
    if (start.at < cut.at) {
      piece.push({ bytes: slices[start.at], from: start.from, borrowed: pieces.length > 0 });
    }
    for (let at = start.at + 1; at < cut.at; ++at) {
      piece.push({ bytes: slices[at], from: 0, borrowed: pieces.length > 0 });
    }
    if (cut.lf >= 0) piece.push({ bytes: slices[cut.at].slice(0, cut.lf + 1), from: 0 });
    pieces.push(piece);
    start = { at: cut.at, from: cut.lf + 1 };
  }
  return pieces;
}

// Has a helper convert `piece` forward; resolves with what it wrote. Every part's memory moves
// to the helper, which hands it back with its answer, whatever it is; a borrowed slice then
// takes its place again in every kept text that holds it.
function askHelper(port, piece, options, format) {
  const answer = new Promise((resolve, reject) => {
    port.onmessage = ({ data }) => {
      piece.forEach(({ bytes, borrowed }, i) => {
        if (!borrowed) return;
        for (const slices of kept.values()) {
          const at = slices.indexOf(bytes);
          if (at >= 0) slices[at] = data.parts[i];
        }
      });
      if (data.type === 'failed') reject(new Error(data.text));
      else resolve(data);
    };
  });
  port.postMessage({ type: 'start', options, format });
  for (const { bytes, from } of piece) {
    port.postMessage({ type: 'feed', bytes, from }, [bytes.buffer]);
  }
  port.postMessage({ type: 'finish' });
  return answer;
}

// A helper's side: converts the piece that comes over `port` and answers, once it has all of
// it, with its output, counts and error. The port keeps what comes before the engine is ready.
async function help(port) {
  let engine = null;
  let trouble = null;  // what went wrong besides the map's own errors, told at the piece's end
  let failed = false;  // the pass failed, so the rest of the piece is not fed
  let parts = [];  // the piece's parts as they came, to be handed back
  // Answers, handing back the parts.
  const answer = ({ transfer = [], ...message }) => {
    output = [];
    port.postMessage({ ...message, parts }, [...parts.map((bytes) => bytes.buffer), ...transfer]);
    parts = [];
  };
  try {
    engine = await ready;
  } catch (error) {
    trouble = describe(error);
  }
  port.onmessage = ({ data }) => {
    try {
      if (data.type === 'start') {
        failed = false;
        if (engine) {
          trouble = null;
          failed = !start(engine, false, data.options, data.format, true);
        }
      } else if (data.type === 'feed') {
        parts.push(data.bytes);
        if (!trouble && !failed) failed = !feed(engine, [data.bytes.subarray(data.from)], () => {});
      } else if (trouble) {
        answer({ type: 'failed', text: trouble });
      } else {
        failed = engine._vtc_finish() !== 0;
        const summary = cBytes(engine, engine._vtc_summary).slice();
        answer({ type: 'done', output, lines: engine._vtc_output_lines(), summary,
                 linesRead: engine._vtc_lines_read(), error: failed ? errorOf(engine) : null,
                 inComment: engine._vtc_in_comment() !== 0,
                 transfer: [...output.map((bytes) => bytes.buffer), summary.buffer] });
      }
    } catch (error) {
      trouble = describe(error);
      if (data.type === 'finish') answer({ type: 'failed', text: trouble });
    }
  };
}

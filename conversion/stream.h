// Converts streams of map text on worker threads, writing the call lines in input order.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "conversion/format.h"
#include "conversion/lines.h"
#include "conversion/options.h"
#include "conversion/summary.h"

namespace conversion {

// Reads a run of inputs one after another, as one stream of pieces that end at line breaks, and
// converts the pieces on several threads, the calling one among them, each thread converting the
// piece it has just read while its bytes are in its cache. A piece may hold the ends and starts
// of several inputs, so small inputs cost no more than one large one. The call lines are written
// in input order, so the result is byte for byte that of converting each input's lines one after
// another. Memory stays at sixteen pieces of the size asked for, smaller ones where there are
// many threads, or about the longest line where that is longer.
class StreamConverter {
 public:
  // Fills `buffer` with bytes of input number `input` and returns how many, 0 at the end of that
  // input, or nullopt when it cannot be opened or read. Inputs are read in turn from 0, each to
  // its end or its first failure.
  using Read = std::function<std::optional<std::size_t>(std::size_t input, std::span<char> buffer)>;
  // Writes call lines; returns false when writing failed.
  using Write = std::function<bool(std::string_view calls)>;

  // An input that ended early. The call lines of its lines before the failure are written, and
  // none after; the run goes on with the next input.
  struct Failure {
    enum Kind { kReadFailed, kConversionFailed };
    Kind kind = kReadFailed;
    std::size_t input = 0;
    // kConversionFailed's error, its line index counted from 0 within `input`.
    std::optional<ConversionError> error;
  };

  // How a run ended: the inputs that failed, in input order, and whether writing failed, which
  // ends the run at once, the call lines before it written.
  struct Outcome {
    std::vector<Failure> failures;
    bool write_failed = false;
  };

  // Pieces of map text are about this many bytes.
  static constexpr std::size_t kPieceSize = 256 * 1024;
  // Script text gives about twice its size in entries: in pieces of half the size, a piece and
  // what it gives stay in a processor's own cache while threads convert side by side.
  static constexpr std::size_t kScriptPieceSize = kPieceSize / 2;

  // The most threads worth starting: more give no more speed on any machine this serves, and the
  // pieces shrink so that memory stays bounded.
  static constexpr std::size_t kMaxThreads = 256;

  // The processors that this process may run on: past one thread for each, threads only take
  // turns.
  static std::size_t Processors();

  // Converts on `threads` threads (at least one: the calling thread alone, at most kMaxThreads),
  // in pieces of about `piece_size` bytes, smaller where many threads would hold too much. The
  // threads are started here and serve every run.
  explicit StreamConverter(std::size_t threads, std::size_t piece_size = kPieceSize);
  ~StreamConverter();
  StreamConverter(const StreamConverter&) = delete;
  StreamConverter& operator=(const StreamConverter&) = delete;

  // Converts `inputs` inputs, each line as ConvertMapLine does with `options`. Each input is a
  // text of its own: its lines are counted from 0, and its last line ends with it, line break or
  // not. Lines cut short by a failed read are not converted. A line that fails to convert ends
  // its input.
  // `read` and `write` are called from any of the threads: never two reads or two writes at
  // once, though a read and a write may overlap. Reading goes on ahead of the writing, into
  // later inputs too.
  // What `read` or `write` throws comes out of Convert in input order, `read`'s after the lines
  // it let through whole; it ends the run.
  // Unless `summary` is null, what the written call lines hold is added to it, as
  // ConvertMapLine counts it, however the run ends: the same whatever the number of threads.
  Outcome Convert(std::size_t inputs, const Read& read, const Write& write,
                  ConversionOptions options = {}, ConversionSummary* summary = nullptr);

  // The same, each line written by the rules of `format` as MapLineConverter writes it, the entries
  // numbered over the whole run, in the format's shape: its @begin texts first, its @end texts
  // after every input unless a write failed. A format that holds its lines writes them all once
  // every input is converted.
  Outcome ConvertByFormat(std::size_t inputs, const Read& read, const Write& write,
                          const Format& format, ConversionSummary* summary = nullptr);

  // The same for inputs of script text, each read as ScriptLineReader reads one text, into the
  // entry lines of one map (without its frame), ids counted on from input to input over the
  // entries written: the built-in calls, or with `format` those of its rules that can be read
  // back. A piece ends where no call,
  // comment or literal is open, so each converts on its own; an error's line index is that of the
  // line where its call starts.
  Outcome ConvertScripts(std::size_t inputs, const Read& read, const Write& write,
                         const Format* format = nullptr);

 private:
  class Pool;
  std::unique_ptr<Pool> pool_;
};

}  // namespace conversion

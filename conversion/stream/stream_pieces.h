// The pieces that the stream converter cuts its inputs into, and their conversion on any thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "conversion/format.h"
#include "conversion/format/format_writer.h"
#include "conversion/options.h"
#include "conversion/script/call_table.h"
#include "conversion/script/script_reader.h"
#include "conversion/summary.h"

namespace conversion::detail {

inline constexpr std::size_t kNoInput = static_cast<std::size_t>(-1);

// Whole lines of one input within a piece.
struct Segment {
  std::size_t input = 0;
  std::size_t begin = 0;
  std::size_t end = 0;
  std::size_t lines = 0;  // lines converted, a failing one not counted
  ScriptPlace place;      // script text: where reading starts, as the cutting found it
  // How the lines of `input` go on after these: in the next piece, not at all as its text ends,
  // or not at all as reading it stopped, the rest of the text dropped.
  enum class Then { kGoesOn, kEnds, kStops };
  Then then = Then::kGoesOn;
  // Script text, as the piece's own thread skimmed it from a place to cut with nothing counted
  // and no constants: the last place where it may be cut (or its end, where its text ends), what
  // reading needs to go on from there, and whether a constant changed. Where the segment starts
  // a text, or goes on from a place to cut with no constant changed, the place it gives is the
  // one the cutting would find, less what comes before.
  std::size_t skimmed_cut = 0;
  ScriptPlace skimmed_place;
  bool constants_changed = false;
  // Map text: whether the lines start inside a comment that lines before them opened, and
  // whether one is open after them.
  bool starts_in_comment = false;
  bool ends_in_comment = false;
  bool read_failed = false;  // reading `input` failed after these lines
  std::exception_ptr error;  // what ended the conversion of `input` within these lines
};

// Whole lines of the input, then, while it is being read, the start of the next line. Pieces
// of different threads keep to different cache lines.
struct alignas(64) Piece {
  bool in_use = false;     // read, being read or converted, or waiting to be written
  bool done = false;       // converted, to be written
  std::size_t holder = 0;  // the number of the thread that reads and converts it
  // In the run's order; read without the lock by a thread cutting script text in order, once
  // `skimmed` is set.
  std::atomic<std::size_t> number = 0;
  // Script text: skimmed by its thread, then cut in order, by whichever thread cuts.
  std::atomic<bool> skimmed = false;
  std::atomic<bool> cut = false;
  std::vector<char> input;
  std::size_t size = 0;            // bytes read into `input`
  std::vector<Segment> segments;   // the part that is converted, in input order
  std::size_t skipped = kNoInput;  // an input whose segments are not converted: it failed before
  std::string calls;               // by the built-in calls, or script text back into a map
  ConversionSummary summary;       // what `calls` or `runs` hold, where the run is counted
  // By a format: the lines of each of its runs of rules, and the entries and lines of each element
  // that they hold.
  std::vector<RunLines> runs;
  std::unique_ptr<FormatWriter> writer;  // kept for the pieces this one holds after, in a run
  std::vector<std::uint64_t> entries;
  std::vector<std::uint64_t> lines;
  // By a format that numbers entries: converted, then the entries of each element before it as
  // the pieces before it were first converted (none until then), and each run's lines with those
  // numbers, made by a converting thread beside the others (where the lines are held, room for
  // that numbering on their way to where they are kept).
  bool converted = false;
  std::vector<std::uint64_t> numbers_before;
  std::vector<std::string> numbered;
  // Script text: the entries that the segments' places count but that were never written, as a
  // file that failed leaves them; and the entries written up to the end of the piece.
  EntryCounts unwritten;
  EntryCounts counts;
  std::exception_ptr read_error;  // what `read` threw after this piece
};

// Converts the segments of `piece`, each line as ConvertMapLine does with `options`, counting
// what it writes where the run is `counted`; what stands in a comment of the map is no map text.
// A failing line ends its segment, and the other segments go on.
void ConvertPiece(Piece& piece, ConversionOptions options, bool counted);

// The same, each line written by the rules of `format`, which must be the same for every
// conversion of `piece` until its writer is reset.
void ConvertPieceByFormat(Piece& piece, const Format& format, bool counted);

// The same for script text, its calls those of `calls`, each segment read from its place less
// the entries unwritten before it.
void ConvertScriptPiece(Piece& piece, const CallTable& calls);

}  // namespace conversion::detail

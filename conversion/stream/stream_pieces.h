// The pieces that the stream converter cuts its inputs into, and their conversion on any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "conversion/format.h"
#include "conversion/format/format_writer.h"
#include "conversion/options.h"
#include "conversion/script/call_table.h"
#include "conversion/script/script_reader.h"
#include "conversion/summary.h"

namespace conversion::detail {

// Whole lines of one input within a piece.
struct Segment {
  std::size_t input = 0;
  std::size_t begin = 0;
  std::size_t end = 0;
  std::size_t lines = 0;  // lines converted, a failing one not counted
  ScriptPlace place;      // script text: where reading starts
};

// Whole lines of the input, then, while it is being read, the start of the next line. Pieces
// of different threads keep to different cache lines.
struct alignas(64) Piece {
  bool done = false;  // converted, to be written
  std::vector<char> input;
  std::size_t size = 0;           // bytes read into `input`
  std::vector<Segment> segments;  // the part that is converted, in input order
  std::string calls;
  ConversionSummary summary;  // what `calls` holds, where the run is counted
  // By a format that numbers entries: where their numbers go in `calls`, and the entries of each
  // element that `calls` holds.
  std::vector<NumberHole> holes;
  std::vector<std::uint64_t> entries;
  std::size_t converted = 0;      // segments whose conversion began
  std::exception_ptr error;       // what stopped the conversion, in the last segment begun
  std::exception_ptr read_error;  // what `read` threw after this piece
  bool read_failed = false;       // `read` failed, on `failed_input`, after this piece
  std::size_t failed_input = 0;
};

// Converts the segments of `piece`, each line as ConvertMapLine does with `options`, counting
// what it writes where the run is `counted`.
void ConvertPiece(Piece& piece, ConversionOptions options, bool counted);

// The same, each line written by the rules of `format`.
void ConvertPieceByFormat(Piece& piece, const Format& format, bool counted);

// The same for script text, its calls those of `calls`.
void ConvertScriptPiece(Piece& piece, const CallTable& calls);

}  // namespace conversion::detail

#include "conversion/stream/stream_pieces.h"

#include <utility>

#include "conversion/map/map_lines.h"
#include "conversion/stream/script_pieces.h"
#include "conversion/text/line_reader.h"

namespace conversion::detail {

namespace {

// Feeds each segment of the piece to `convert_line` a line at a time and counts its lines; keeps
// a failure, and how far its segment got, in the piece. The count is a local, so the loop stores
// nothing to the shared piece per line.
template <class ConvertLine>
void ConvertSegments(Piece& piece, const ConvertLine& convert_line) {
  std::size_t lines = 0;
  LineReader reader;
  const auto convert = [&convert_line, &lines](std::string_view line) {
    convert_line(line);
    ++lines;
  };
  try {
    for (Segment& segment : piece.segments) {
      ++piece.converted;
      lines = 0;
      reader.Feed(std::string_view(piece.input.data() + segment.begin, segment.end - segment.begin),
                  convert);
      // A segment ends at a line break unless its input ends there too; either way the next
      // segment starts afresh.
      reader.Finish(convert);
      segment.lines = lines;
    }
  } catch (...) {
    piece.error = std::current_exception();
    piece.segments[piece.converted - 1].lines = lines;
  }
}

}  // namespace

// Appends to a local string, so that the loop stores nothing to the shared piece per line, with
// its bytes reserved ahead.
void ConvertPiece(Piece& piece, ConversionOptions options, bool counted) {
  std::string calls = std::move(piece.calls);
  {
    PaddedOutput out(calls, PaddedOutput::kManyLines * 64);
    ConversionSummary* const summary = counted ? &piece.summary : nullptr;
    ConvertSegments(piece, [&out, summary, options](std::string_view line) {
      if (ConvertMapLineInto(line, out, options, summary)) {
        *out.Reserve(1) = '\n';
        out.Add(1);
      }
    });
  }
  piece.calls = std::move(calls);
}

// ConvertPiece by a format.
void ConvertPieceByFormat(Piece& piece, const Format& format, bool counted) {
  std::string calls = std::move(piece.calls);
  FormatWriter writer(format);
  std::vector<NumberHole>* holes = format.numbers_entries() ? &piece.holes : nullptr;
  ConvertSegments(piece, [&](std::string_view line) {
    if (writer.ConvertLine(line, calls, counted ? &piece.summary : nullptr, holes)) {
      calls.push_back('\n');
    }
  });
  piece.entries = writer.written();
  piece.calls = std::move(calls);
}

// The script pass's ConvertPiece.
void ConvertScriptPiece(Piece& piece, const CallTable& table) {
  std::string calls = std::move(piece.calls);
  std::size_t lines = 0;
  ScriptReader reader(table);
  try {
    for (Segment& segment : piece.segments) {
      ++piece.converted;
      lines = 0;
      ConvertScriptSegment(
          std::string_view(piece.input.data() + segment.begin, segment.end - segment.begin),
          segment.place, reader, calls, lines);
      segment.lines = lines;
    }
  } catch (...) {
    piece.error = std::current_exception();
    piece.segments[piece.converted - 1].lines = lines;
  }
  piece.calls = std::move(calls);
}

}  // namespace conversion::detail

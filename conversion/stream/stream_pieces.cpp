#include "conversion/stream/stream_pieces.h"

#include <utility>

#include "conversion/map/map_lines.h"
#include "conversion/stream/script_pieces.h"
#include "conversion/text/line_reader.h"

namespace conversion::detail {

namespace {

// Feeds each segment of the piece to `convert_line` a line at a time and counts its lines; keeps
// a failure, and how far its segment got, in the segment. The count is a local, so the loop
// stores nothing to the shared piece per line.
template <class ConvertLine>
void ConvertSegments(Piece& piece, const ConvertLine& convert_line) {
  std::size_t lines = 0;
  const auto convert = [&convert_line, &lines](std::string_view line) {
    convert_line(line);
    ++lines;
  };
  for (Segment& segment : piece.segments) {
    if (segment.input == piece.skipped) continue;
    lines = 0;
    // Each segment starts afresh: a segment ends at a line break unless its input ends there
    // too, and a failure leaves the reader in the middle of a line.
    LineReader reader;
    try {
      reader.Feed(std::string_view(piece.input.data() + segment.begin, segment.end - segment.begin),
                  convert);
      reader.Finish(convert);
    } catch (...) {
      segment.error = std::current_exception();
    }
    segment.lines = lines;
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

// The script pass's ConvertPiece. After a failing segment, the next one, of the next input,
// starts from the entries written rather than those its place counts.
void ConvertScriptPiece(Piece& piece, const CallTable& table) {
  std::string calls = std::move(piece.calls);
  ScriptReader reader(table);
  EntryCounts unwritten = piece.unwritten;
  unwritten.resize(table.groups());
  bool failed = false;
  for (Segment& segment : piece.segments) {
    if (segment.input == piece.skipped) continue;
    if (failed) {
      for (std::size_t i = 0; i < unwritten.size(); ++i) {
        unwritten[i] = segment.place.counts[i] - piece.counts[i];
      }
      failed = false;
    }
    ScriptPlace place = segment.place;
    place.counts.resize(unwritten.size());
    for (std::size_t i = 0; i < unwritten.size(); ++i) place.counts[i] -= unwritten[i];
    std::size_t lines = 0;
    try {
      ConvertScriptSegment(
          std::string_view(piece.input.data() + segment.begin, segment.end - segment.begin), place,
          reader, calls, lines);
    } catch (...) {
      segment.error = std::current_exception();
      failed = true;
    }
    segment.lines = lines;
    piece.counts = reader.Place().counts;
  }
  piece.calls = std::move(calls);
}

}  // namespace conversion::detail

#include "conversion/stream/stream_pieces.h"

#include <memory>
#include <utility>

#include "conversion/map/map_comments.h"
#include "conversion/map/map_lines.h"
#include "conversion/stream/script_pieces.h"
#include "conversion/text/line_reader.h"

namespace conversion::detail {

namespace {

// Feeds each segment of the piece to `convert_line` a line at a time and counts its lines; keeps
// a failure, and how far its segment got, in the segment. The count is a local, so the loop
// stores nothing to the shared piece per line.
// Map text: each line is given as its text outside comments, and a segment that neither starts
// inside a comment nor holds the '!' of an opening, as nearly every one, is given as it stands.
template <class ConvertLine>
void ConvertSegments(Piece& piece, const ConvertLine& convert_line) {
  std::size_t lines = 0;
  const auto convert = [&convert_line, &lines](std::string_view line) {
    convert_line(line);
    ++lines;
  };
  MapComments comments;
  std::string outside;  // a line's text outside comments
  const auto convert_outside = [&](std::string_view line) {
    convert_line(comments.MapText(line, outside));
    ++lines;
  };
  for (Segment& segment : piece.segments) {
    if (segment.input == piece.skipped) continue;
    lines = 0;
    const std::string_view text(piece.input.data() + segment.begin, segment.end - segment.begin);
    const bool plain = !segment.starts_in_comment && !MayOpenComment(text);
    comments.Reset(segment.starts_in_comment);
    // Each segment starts afresh: a segment ends at a line break unless its input ends there
    // too, and a failure leaves the reader in the middle of a line.
    LineReader reader;
    try {
      if (plain) {
        reader.Feed(text, convert);
        reader.Finish(convert);
      } else {
        reader.Feed(text, convert_outside);
        reader.Finish(convert_outside);
      }
    } catch (...) {
      segment.error = std::current_exception();
    }
    segment.lines = lines;
    segment.ends_in_comment = comments.open();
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

// ConvertPiece by a format, into the runs of a local, as ConvertPiece does.
void ConvertPieceByFormat(Piece& piece, const Format& format, bool counted) {
  std::vector<RunLines> runs = std::move(piece.runs);
  runs.resize(format.tables().runs);
  // The writer's work on the format is done once for each piece of the pool, not for each text.
  if (piece.writer) {
    piece.writer->Restart();
  } else {
    piece.writer = std::make_unique<FormatWriter>(format);
  }
  FormatWriter& writer = *piece.writer;
  const bool holes = format.numbers_entries();
  ConversionSummary* const summary = counted ? &piece.summary : nullptr;
  ConvertSegments(piece,
                  [&](std::string_view line) { writer.ConvertLine(line, runs, summary, holes); });
  piece.entries = writer.written();
  piece.lines = writer.lines();
  piece.runs = std::move(runs);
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

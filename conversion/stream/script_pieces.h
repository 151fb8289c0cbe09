// What the stream converter needs to cut script text into pieces that convert on their own.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "conversion/script/script_reader.h"

namespace conversion::detail {

// Follows the script text of a piece as the reading thread gets its bytes, and finds the last
// line break after which no call, comment or literal is open: a piece cut there converts on its
// own, from the ScriptPlace found there.
class ScriptCutter {
 public:
  // Starts a new run of the calls of `calls`: the first text, its entries the map's first.
  void Reset(const CallTable& calls);
  // A segment of the current text starts at offset `at` of the piece.
  void BeginSegment(std::size_t at);
  // The place where the current segment starts.
  const ScriptPlace& segment_place() const { return segment_place_; }

  // Reads the whole lines of `data` (the piece's bytes so far) not yet read; with `ended`, the
  // text ends with `data`, so its last line is read too, and the next text starts afresh.
  void Skim(std::string_view data, bool ended);
  // The offset after the last line break where the text may be cut, or the segment's start.
  std::size_t cut() const { return cut_; }
  // Goes back to the place at cut(); the bytes after it start the next piece.
  void CutThere();
  // Goes back to the place at cut() and ends the text there, the bytes after it dropped: the
  // next text starts afresh.
  void EndTextThere();
  // Goes to `place`, as if the text before it had just been skimmed and it were a place to cut.
  void GoTo(const ScriptPlace& place);
  // How many times the constants have changed so far.
  std::size_t constant_changes() const { return skimmer_->constant_changes(); }

 private:
  // Moves the cut to where the skimmer stands.
  void CutHere();

  std::optional<ScriptReader> skimmer_;
  std::size_t skimmed_ = 0;  // the bytes before are read
  std::size_t cut_ = 0;
  // The place at the cut. Its constants are the skimmer's own while no change follows the cut,
  // so that the skimmer, holding them alone, changes them in place: a run of definitions then
  // costs no copy of them each.
  ScriptPlace cut_place_;
  bool cut_has_skimmers_constants_ = true;
  ScriptPlace segment_place_;
};

// Reads the lines of `text`, one segment of a script text, from `place`, appending the entries to
// `out`, and ends the segment: a call still open at its end is an error. Counts the lines read in
// `lines`. Throws what ScriptReader throws.
void ConvertScriptSegment(std::string_view text, const ScriptPlace& place, ScriptReader& reader,
                          std::string& out, std::size_t& lines);

}  // namespace conversion::detail

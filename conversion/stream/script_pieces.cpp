#include "conversion/stream/script_pieces.h"

#include <algorithm>
#include <cstring>

#include "conversion/text/byte_scan.h"

namespace conversion::detail {

namespace {

// Where the line after the one of `text` that ends at `line_end` starts: past its break, CR LF,
// LF or a lone CR, or at the end of the text.
std::size_t NextLineStart(std::string_view text, std::size_t line_end) {
  if (line_end == text.size()) return line_end;
  const std::size_t next = line_end + 1;
  return text[line_end] == '\r' && next < text.size() && text[next] == '\n' ? next + 1 : next;
}

}  // namespace

void ScriptCutter::Reset(const CallTable& calls) {
  skimmer_.emplace(ScriptReader::Skimming{}, calls);
  BeginSegment(0);
}

void ScriptCutter::BeginSegment(std::size_t at) {
  skimmed_ = at;
  segment_place_ = skimmer_->Place();
  CutHere();
}

void ScriptCutter::CutHere() {
  cut_ = skimmed_;
  cut_place_ = skimmer_->Place();
  cut_place_.constants.reset();
  cut_has_skimmers_constants_ = true;
}

void ScriptCutter::Skim(std::string_view data, bool ended) {
  std::string none;  // a skimming reader writes nothing
  // Lines end as LineReader ends them: at CR LF, LF or a lone CR. The next LF and CR are searched
  // once each and kept until passed, so a text of lone CRs costs no more than one of LFs.
  const auto find = [&data](std::size_t from, char c) { return detail::FindByte(data, from, c); };
  std::size_t lf = find(skimmed_, '\n');
  std::size_t cr = find(skimmed_, '\r');
  while (skimmed_ < data.size()) {
    // Plain lines, most of a script, are skimmed many at a time; the rest one by one.
    if (skimmer_->AtRest()) {
      const std::size_t plain = skimmer_->ReadPlainLines(data.substr(skimmed_), ended, none);
      if (plain != 0) {
        skimmed_ += plain;
        CutHere();
        continue;
      }
    }
    if (lf < skimmed_) lf = find(skimmed_, '\n');
    if (cr < skimmed_) cr = find(skimmed_, '\r');
    const std::string_view rest = data.substr(skimmed_);
    const std::size_t line_end = std::min(lf, cr) == std::string_view::npos
                                     ? std::string_view::npos
                                     : std::min(lf, cr) - skimmed_;
    if (line_end == std::string_view::npos) {
      if (!ended) return;
      skimmer_->ReadLineByteByByte(rest, none);
      skimmed_ = data.size();
      break;
    }
    if (rest[line_end] == '\r' && line_end + 1 == rest.size() && !ended) {
      return;  // an LF may follow in the next read
    }
    const std::size_t next = NextLineStart(rest, line_end);
    const std::size_t changes = skimmer_->constant_changes();
    skimmer_->ReadLineByteByByte(rest.substr(0, line_end), none);
    skimmed_ += next;
    if (skimmer_->AtRest()) {
      CutHere();
    } else if (cut_has_skimmers_constants_ && skimmer_->constant_changes() != changes) {
      // A definition while a call or comment is open: the cut keeps the constants before it.
      cut_place_.constants = skimmer_->ConstantsBeforeLastChange();
      cut_has_skimmers_constants_ = false;
    }
  }
  if (ended) skimmer_->Finish();
}

void ScriptCutter::CutThere() {
  if (cut_has_skimmers_constants_) cut_place_.constants = skimmer_->Place().constants;
  skimmer_->Restart(cut_place_);
  BeginSegment(0);
}

void ScriptCutter::EndTextThere() {
  CutThere();
  skimmer_->Finish();
  BeginSegment(0);
}

void ScriptCutter::GoTo(const ScriptPlace& place) {
  skimmer_->Restart(place);
  BeginSegment(0);
}

void ConvertScriptSegment(std::string_view text, const ScriptPlace& place, ScriptReader& reader,
                          std::string& out, std::size_t& lines) {
  reader.Restart(place);
  // Plain lines many at a time, each other line on its own; the segment ends with its text.
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t start = reader.line_index();
    if (reader.AtRest()) at += reader.ReadPlainLines(text.substr(at), true, out);
    lines += reader.line_index() - start;
    if (at == text.size()) break;
    const std::size_t end = std::min(text.find_first_of("\r\n", at), text.size());
    reader.ReadLineByteByByte(text.substr(at, end - at), out);
    ++lines;
    at = NextLineStart(text, end);
  }
  reader.Finish();
}

}  // namespace conversion::detail

#include "conversion/script_pieces.h"

#include <algorithm>
#include <cstring>

#include "conversion/line_reader.h"

namespace conversion::detail {

void ScriptCutter::Reset() {
  skimmer_.Restart({});
  BeginSegment(0);
}

void ScriptCutter::BeginSegment(std::size_t at) {
  skimmed_ = cut_ = at;
  cut_place_ = segment_place_ = skimmer_.Place();
}

void ScriptCutter::Skim(std::string_view data, bool ended) {
  std::string none;  // a skimming reader writes nothing
  // Lines end as LineReader ends them: at CR LF, LF or a lone CR. The next LF and CR are searched
  // once each and kept until passed, so a text of lone CRs costs no more than one of LFs.
  const auto find = [&data](std::size_t from, char c) {
    const void* found = std::memchr(data.data() + from, c, data.size() - from);
    return found != nullptr
               ? static_cast<std::size_t>(static_cast<const char*>(found) - data.data())
               : std::string_view::npos;
  };
  std::size_t lf = find(skimmed_, '\n');
  std::size_t cr = find(skimmed_, '\r');
  while (skimmed_ < data.size()) {
    if (lf < skimmed_) lf = find(skimmed_, '\n');
    if (cr < skimmed_) cr = find(skimmed_, '\r');
    const std::string_view rest = data.substr(skimmed_);
    const std::size_t line_end = std::min(lf, cr) == std::string_view::npos
                                     ? std::string_view::npos
                                     : std::min(lf, cr) - skimmed_;
    if (line_end == std::string_view::npos) {
      if (!ended) return;
      skimmer_.ReadLine(rest, none);
      skimmed_ = data.size();
      break;
    }
    std::size_t next = line_end + 1;
    if (rest[line_end] == '\r') {
      if (next == rest.size() && !ended) return;  // an LF may follow in the next read
      if (next < rest.size() && rest[next] == '\n') ++next;
    }
    skimmer_.ReadLine(rest.substr(0, line_end), none);
    skimmed_ += next;
    if (skimmer_.AtRest()) {
      cut_ = skimmed_;
      cut_place_ = skimmer_.Place();
    }
  }
  if (ended) skimmer_.Finish();
}

void ScriptCutter::CutThere() {
  skimmer_.Restart(cut_place_);
  BeginSegment(0);
}

void ConvertScriptSegment(std::string_view text, const ScriptPlace& place, ScriptReader& reader,
                          std::string& out, std::size_t& lines) {
  reader.Restart(place);
  LineReader line_reader;
  const auto read = [&](std::string_view line) {
    reader.ReadLine(line, out);
    ++lines;
  };
  line_reader.Feed(text, read);
  line_reader.Finish(read);
  reader.Finish();
}

}  // namespace conversion::detail

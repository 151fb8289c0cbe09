#include "conversion/format/format_output.h"

#include <algorithm>
#include <charconv>

namespace conversion::detail {

void AppendText(const FormatText& text, std::span<const std::uint64_t> lines, std::string& out) {
  for (const FormatText::Part& part : text.parts) {
    if (part.count_of == FormatText::kNoElement) {
      out.append(part.text);
      continue;
    }
    char digits[24];
    const std::uint64_t count = part.count_of < lines.size() ? lines[part.count_of] : 0;
    const char* const end = std::to_chars(digits, digits + sizeof digits, count).ptr;
    out.append(digits, static_cast<std::size_t>(end - digits));
  }
  out.push_back('\n');
}

FormatOutput::FormatOutput(const Format& format)
    : format_(format.tables()),
      entries_(format_.elements.size(), 0),
      lines_(format_.elements.size(), 0),
      left_out_(format_.elements.size(), 0),
      held_(holds() ? format_.runs : 0) {}

void FormatOutput::AppendBegin(std::string& out) const {
  if (holds()) return;
  for (const FormatText& text : format_.begin_texts) AppendText(text, lines_, out);
  for (const ShapeItem& item : format_.shape) {
    if (item.run != ShapeItem::kText) break;
    AppendText(item.text, lines_, out);
  }
}

std::string_view FormatOutput::Take(std::span<RunLines> runs,
                                    std::span<const std::uint64_t> entries,
                                    ConversionSummary* summary) {
  if (!holds()) {
    RunLines& run = runs.front();
    std::string* text = &run.text;
    if (!run.holes.empty()) {
      numbered_.clear();
      FillNumbers(run.text, run.holes, entries_, numbered_);
      text = &numbered_;
    }
    if (!run.removals.empty()) {
      written_removals_.LeaveOutRepeatedLines(*text, run.removals, summary, left_out_);
    }
    for (std::size_t i = 0; i < entries.size() && i < entries_.size(); ++i) {
      entries_[i] += entries[i];
    }
    return *text;
  }
  for (std::size_t r = 0; r < runs.size() && r < held_.size(); ++r) {
    RunLines& run = runs[r];
    if (run.text.empty()) continue;
    std::vector<Chunk>& chunks = held_[r];
    if (chunks.empty() || chunks.back().text.size() >= kChunkSize) chunks.emplace_back();
    Chunk& chunk = chunks.back();
    for (const RemovalLine& removal : run.removals) {
      chunk.removals.push_back({chunk.lines + removal.line, removal.element, removal.limit});
    }
    chunk.lines += run.lines;
    if (!run.holes.empty()) {
      FillNumbers(run.text, run.holes, entries_, chunk.text);
    } else if (chunk.text.empty()) {
      chunk.text.swap(run.text);  // the bytes stay where the converting thread wrote them
    } else {
      chunk.text.append(run.text);
    }
  }
  for (std::size_t i = 0; i < entries.size() && i < entries_.size(); ++i) {
    entries_[i] += entries[i];
  }
  return {};
}

void FormatOutput::AddLines(std::span<const std::uint64_t> lines) {
  for (std::size_t i = 0; i < lines.size() && i < lines_.size(); ++i) lines_[i] += lines[i];
}

bool FormatOutput::WriteEnd(const Write& write, bool end_texts, ConversionSummary* summary) {
  // Texts go in one write with what follows them, or before a held chunk.
  std::string texts;
  const auto flush = [&] {
    if (texts.empty()) return true;
    const bool written = write(texts);
    texts.clear();
    return written;
  };
  std::vector<std::uint64_t> counts = lines_;
  if (holds()) {
    // The first of each removal in the output stays, as the output comes.
    for (std::vector<Chunk>& chunks : held_) {
      for (Chunk& chunk : chunks) {
        if (chunk.removals.empty()) continue;
        written_removals_.LeaveOutRepeatedLines(chunk.text, chunk.removals, summary, left_out_);
      }
    }
    for (std::size_t i = 0; i < counts.size(); ++i) counts[i] -= left_out_[i];
    for (const FormatText& text : format_.begin_texts) AppendText(text, counts, texts);
  }
  bool after_run = false;
  for (const ShapeItem& item : format_.shape) {
    if (item.run == ShapeItem::kText) {
      if (holds() || after_run) AppendText(item.text, counts, texts);
      continue;
    }
    after_run = true;
    if (!holds()) continue;
    for (Chunk& chunk : held_[item.run]) {
      if (chunk.text.empty()) continue;
      if (!flush() || !write(chunk.text)) return false;
      chunk = Chunk();  // what is written is let go
    }
  }
  if (end_texts) {
    for (const FormatText& text : format_.end_texts) AppendText(text, counts, texts);
  }
  return flush();
}

}  // namespace conversion::detail

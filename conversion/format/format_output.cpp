#include "conversion/format/format_output.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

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
      bytes_(std::make_unique<HeldBytes[]>(holds() ? format_.runs : 0)),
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
      text->resize(
          written_removals_.LeaveOutRepeatedLines(*text, run.removals, summary, left_out_));
    }
    for (std::size_t i = 0; i < entries.size() && i < entries_.size(); ++i) {
      entries_[i] += entries[i];
    }
    return *text;
  }
  Place(runs, entries_, numbered_);  // what was not placed where it is converted
  for (std::size_t r = 0; r < runs.size() && r < held_.size(); ++r) {
    const RunLines& run = runs[r];
    if (run.placed.empty()) continue;
    std::vector<Chunk>& chunks = held_[r];
    // Lines placed right after those before them go on the same chunk.
    if (chunks.empty() || chunks.back().data + chunks.back().size != run.placed.data()) {
      chunks.emplace_back().data = run.placed.data();
    }
    Chunk& chunk = chunks.back();
    for (const RemovalLine& removal : run.removals) {
      chunk.removals.push_back({chunk.lines + removal.line, removal.element, removal.limit});
    }
    chunk.lines += run.lines;
    chunk.size += run.placed.size();
  }
  for (std::size_t i = 0; i < entries.size() && i < entries_.size(); ++i) {
    entries_[i] += entries[i];
  }
  return {};
}

void FormatOutput::Place(std::span<RunLines> runs, std::span<const std::uint64_t> before,
                         std::string& scratch) {
  for (std::size_t r = 0; r < runs.size(); ++r) {
    RunLines& run = runs[r];
    if (run.is_placed) continue;
    run.is_placed = true;
    if (run.text.empty()) continue;
    std::string_view lines = run.text;
    if (!run.holes.empty()) {
      scratch.clear();
      FillNumbers(run.text, run.holes, before, scratch);
      lines = scratch;
    }
    run.placed = bytes_[r].Take(lines.size());
    std::memcpy(run.placed.data(), lines.data(), lines.size());
  }
}

namespace {

// A block of held bytes, not cleared: written before it is read. Where the system can back it
// with large pages it is asked to: the lines fill their blocks, and one fault for 2 MB in place of
// 512 is most of what holding them costs when many threads take blocks at once.
char* NewBlock(std::size_t size) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  constexpr std::size_t kLargePage = std::size_t{2} << 20;
  const std::size_t rounded = (size + kLargePage - 1) / kLargePage * kLargePage;
  void* const block = std::aligned_alloc(kLargePage, rounded);
  if (block) madvise(block, rounded, MADV_HUGEPAGE);  // a hint: refused, the pages are small
#else
  void* const block = std::malloc(size);
#endif
  if (!block) throw std::bad_alloc();
  return static_cast<char*>(block);
}

}  // namespace

void HeldBytes::Free::operator()(char* block) const { std::free(block); }

std::span<char> HeldBytes::Take(std::size_t size) {
  const std::lock_guard lock(mutex_);
  if (size > left_) {
    // A new block; lines longer than a block take one of their own.
    const std::size_t block = std::max(size, kBlock);
    blocks_.emplace_back(NewBlock(block));
    next_ = blocks_.back().get();
    left_ = block;
  }
  const std::span<char> taken(next_, size);
  next_ += size;
  left_ -= size;
  return taken;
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
        chunk.size = written_removals_.LeaveOutRepeatedLines({chunk.data, chunk.size},
                                                             chunk.removals, summary, left_out_);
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
    for (const Chunk& chunk : held_[item.run]) {
      if (chunk.size == 0) continue;
      if (!flush() || !write({chunk.data, chunk.size})) return false;
    }
  }
  if (end_texts) {
    for (const FormatText& text : format_.end_texts) AppendText(text, counts, texts);
  }
  return flush();
}

}  // namespace conversion::detail

// What a conversion by a format writes besides its entries' lines, in the format's shape: the
// @begin texts, each @text line and each run of rules' lines in the order of the format's lines,
// then the @end texts. A format that counts lines, or parts its rules into several runs, holds
// its lines until every entry is converted.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "conversion/format.h"
#include "conversion/format/format_tables.h"
#include "conversion/format/format_writer.h"
#include "conversion/map/removals.h"
#include "conversion/summary.h"

namespace conversion::detail {

// Appends `text` with each count of lines taken from `lines`, by element, and a line break.
void AppendText(const FormatText& text, std::span<const std::uint64_t> lines, std::string& out);

// Bytes kept to the end of a conversion, taken out of large blocks by any thread, so that the
// lines of a conversion that holds them ask the system for memory only now and then.
class HeldBytes {
 public:
  // Room for `size` bytes, kept while this lives.
  std::span<char> Take(std::size_t size);

 private:
  static constexpr std::size_t kBlock = std::size_t{16} << 20;
  struct Free {
    void operator()(char* block) const;
  };
  std::mutex mutex_;
  std::vector<std::unique_ptr<char[], Free>> blocks_;
  char* next_ = nullptr;
  std::size_t left_ = 0;
};

// The lines of one conversion by a format, over all its files, whatever its threads: numbered
// over the whole conversion, repeated removals left out in the order of the output.
class FormatOutput {
 public:
  // Writes bytes; returns false when writing failed.
  using Write = std::function<bool(std::string_view bytes)>;

  // `format` must outlive it.
  explicit FormatOutput(const Format& format);

  // Whether the lines are held until the end.
  bool holds() const { return format_.HoldsLines(); }

  // Appends what comes before the first entry's line where the lines are not held: the @begin
  // texts, then the @text lines before the rules.
  void AppendBegin(std::string& out) const;

  // Where the lines are held: places the lines of `runs` where they are kept, numbered on from
  // `before`, the entries of each element before them, where they left holes; `scratch` is room
  // for the numbering. Any thread may place lines while others do.
  void Place(std::span<RunLines> runs, std::span<const std::uint64_t> before, std::string& scratch);

  // Takes the lines that a writer wrote into `runs`, converted after those taken before, its
  // entries numbered from 1 where it left holes, `entries` of each element. Where the lines are
  // not held, returns them (lines each ending in LF, in the text of `runs` or of this object's
  // own, valid until the next call); else holds them, as they were placed where they are (their
  // numbers after the entries taken before), and returns nothing. A repeated removal is left out
  // and counted in `summary` unless that is null; `runs` may be changed.
  std::string_view Take(std::span<RunLines> runs, std::span<const std::uint64_t> entries,
                        ConversionSummary* summary);
  // Adds the lines that the rules of each element wrote, for the counts.
  void AddLines(std::span<const std::uint64_t> lines);
  // The entries of each element taken so far.
  const std::vector<std::uint64_t>& entries() const { return entries_; }

  // Writes what comes after the lines taken: where they are held, those lines in the format's
  // shape, which begins with the @begin texts, their repeated removals left out and counted in
  // `summary` unless that is null; else the @text lines after the rules; then, with `end_texts`,
  // the @end texts. Returns false when a write failed, having written nothing after it.
  bool WriteEnd(const Write& write, bool end_texts, ConversionSummary* summary);

 private:
  // Held lines of a run, in order, one after another in the bytes that hold them.
  struct Chunk {
    char* data = nullptr;
    std::size_t size = 0;
    std::vector<RemovalLine> removals;
    std::uint64_t lines = 0;
  };

  const FormatTables& format_;
  std::vector<std::uint64_t> entries_;   // by element, taken so far
  std::vector<std::uint64_t> lines_;     // by element, added so far
  std::vector<std::uint64_t> left_out_;  // by element, the repeats left out of lines_
  WrittenRemovals written_removals_;
  std::string numbered_;  // lines with their numbers
  // Where the lines of each run are held: apart, so that those of one piece after another's
  // mostly follow them in memory too, and go out in one write.
  std::unique_ptr<HeldBytes[]> bytes_;
  std::vector<std::vector<Chunk>> held_;  // by run
};

}  // namespace conversion::detail

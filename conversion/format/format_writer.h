// Writes the lines that a format gives for the entries of map lines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "conversion/format.h"
#include "conversion/format/format_tables.h"
#include "conversion/map/attribute_reader.h"
#include "conversion/map/number_text.h"
#include "conversion/map/removals.h"
#include "conversion/map/value_rules.h"
#include "conversion/summary.h"

namespace conversion::detail {

// A place in written text where an entry's number belongs, left empty while the numbers of the
// entries before the text are not known yet (another thread is converting them).
struct NumberHole {
  std::size_t offset = 0;  // in the text
  std::size_t element = 0;
  std::uint64_t number = 0;  // among the entries of its element in the text, from 1
  bool index = false;        // {@i}: the number less one
};

// The lines that a writer writes for one run of a format's rules.
struct RunLines {
  std::string text;                   // each line ending in LF
  std::vector<NumberHole> holes;      // where numbers were left out, in the order of `text`
  std::uint64_t lines = 0;            // in `text`
  std::vector<RemovalLine> removals;  // in the order of `text`
  // Where a conversion that holds its lines keeps them, numbered, once they are placed there.
  std::span<char> placed;
  bool is_placed = false;

  void Clear() {
    text.clear();
    holes.clear();
    lines = 0;
    removals.clear();
    placed = {};
    is_placed = false;
  }
};

class FormatWriter {
 public:
  // `format` must outlive the writer.
  explicit FormatWriter(const Format& format);

  // Appends each line that the entry of `line` writes, ending in LF, to runs[R], R the run of its
  // rule (`runs` holds one for each run of the format), and returns true; false for a line that
  // writes none. Entries are numbered from the first line this writer reads; with `holes`,
  // numbers are left out of the text and their places noted instead. Adds what it writes, or the
  // element it does not write, to `summary` unless that is null. Throws ConversionError, leaving
  // `runs` unchanged, for a value that cannot stand where a rule puts it or a pickup type without
  // a model.
  bool ConvertLine(std::string_view line, std::span<RunLines> runs, ConversionSummary* summary,
                   bool holes = false);

  // Numbers entries from the next line on and counts what is written as a new writer would, its
  // work on the format kept.
  void Restart();

  // The entries of each element written so far, in the order of the format's elements.
  const std::vector<std::uint64_t>& written() const { return written_; }
  // The lines that the rules of each element wrote so far, in the same order.
  const std::vector<std::uint64_t>& lines() const { return lines_; }

 private:
  // How a rule's value must be shaped to stand where the rule puts it.
  enum class Check : std::uint8_t { kText, kComment, kWhole, kFraction };
  // What one part of a rule's template writes, worked out once.
  struct PartPlan {
    TemplatePart::Kind kind = TemplatePart::kText;
    std::optional<NumberKind> number;  // kAttribute with ":i" or ":f"
    std::size_t attribute = 0;         // kAttribute
    // kAttribute of several names: its place in chosen_, which holds the name it takes.
    std::size_t choice = kNoChoice;
    std::size_t text = 0;  // kText: where its bytes start in texts_
    std::size_t size = 0;  //   and how many
    // Its DEFAULT, a number written as the number rule writes it where it is one.
    std::optional<std::string> fallback;
  };
  static constexpr std::size_t kNoChoice = static_cast<std::size_t>(-1);
  // A placeholder of several names: the entry's first of them that has a value is taken.
  struct Choice {
    std::vector<std::size_t> attributes;
    bool number = false;  // taken as a number, which an empty value is not
    Check check = Check::kText;
  };
  struct Plan {
    std::vector<PartPlan> parts;
    // The bytes its line takes at most, but for its values and its pickup models: its texts,
    // the line break after it, a fraction's tail after each value and each number's digits.
    std::size_t fixed_bytes = 0;
    // Its values, each with the size of its DEFAULT (0 for none), for the bytes they take.
    std::vector<std::pair<std::size_t, std::size_t>> values;
    std::size_t models = 0;          // its {@pickupModel} placeholders
    std::size_t model_defaults = 0;  //   and the bytes of their DEFAULTs
    // The attributes it needs values of (with no DEFAULT), with whether it takes them as numbers,
    // which an empty value is not; and those it takes, each once, with how they are checked.
    std::vector<std::pair<std::size_t, bool>> needed;
    std::vector<std::pair<std::size_t, Check>> taken;
    bool colours = false;  // {@color1} or {@color2}
    // Its placeholders of several names, as places in the element's choices, each with the size
    // of its DEFAULT (0 for none); and those without a DEFAULT, which it needs a value of.
    std::vector<std::pair<std::size_t, std::size_t>> choices;
    std::vector<std::size_t> needed_choices;
    // Its {@lodModel} placeholders, the bytes of their DEFAULTs, and whether one has none.
    std::size_t lods = 0;
    std::size_t lod_defaults = 0;
    bool lod_needed = false;
    // The call the game limits that its code holds first, as its place in kCallLimits, or
    // kNoLimit; and its parts that are that call's arguments of a limited range.
    std::size_t limit = 0;
    std::vector<std::size_t> ranged_parts;
    std::size_t run_plan = 0;  // the place of its run in its element's runs
    bool removal = false;      // its code calls RemoveBuildingForPlayer
  };
  // The rules of an element that stand in one run: [first, end) of its rules.
  struct RunPlan {
    std::size_t run = 0;
    std::size_t first = 0;
    std::size_t end = 0;
  };
  struct ElementPlan {
    std::vector<Plan> rules;
    std::vector<RunPlan> runs;
    std::vector<Choice> choices;
    bool lod = false;  // a rule holds {@lodModel}
    // Attributes of the entry that no rule carries where the game reads them: those that ask for
    // another world or interior, each with the numbers that do not, and the tilts.
    std::vector<std::pair<std::size_t, std::span<const std::int64_t>>> worlds;
    std::vector<std::size_t> tilts;
  };

  // Counts in `summary` what the game will not do as the entry's lines ask, rules `r` of
  // `element` writing where writes_[r] is set; `values` are those of `line`.
  void CountWhatTheGameRefuses(std::size_t element, const NamedValues& values,
                               std::string_view line, ConversionSummary& summary) const;

  // The attribute that a part takes for the current entry: its own, or the one chosen.
  std::size_t AttributeOf(const PartPlan& step) const {
    return step.choice == kNoChoice ? step.attribute : chosen_[step.choice];
  }

  const FormatTables& format_;
  std::vector<ElementPlan> plans_;  // by element
  // By element: its attributes, then those that only counting reads.
  std::vector<NamedValues> values_;
  std::vector<std::uint64_t> written_;
  std::vector<std::uint64_t> lines_;
  // The texts of every rule, each followed by padding, so that a short one is moved at once.
  std::string texts_;
  // Of the current entry: by rule, whether it writes; by attribute, what the rules make of its
  // value, worked out where shaped_ holds the entry's number in entries_.
  std::vector<std::uint8_t> writes_;
  std::vector<NumberShape> shapes_;
  std::vector<std::uint64_t> shaped_;
  std::uint64_t entries_ = 0;  // the lines read that write
  std::string scratch_;        // a value written out by the number rule, to check it
  // Of the current entry: by run of its element, the bytes its lines take at most; by choice, the
  // attribute taken, or kNoValue; and its `lodModel` written as a whole number, where it has one.
  std::vector<std::size_t> bounds_;
  std::vector<std::size_t> chosen_;
  std::string lod_;
  bool has_lod_ = false;
  static constexpr std::size_t kNoValue = static_cast<std::size_t>(-1);
};

// `text` with the numbers of `holes` written in, each counted on from `before`, the entries of
// each element before the text; appended to `out`.
void FillNumbers(std::string_view text, std::span<const NumberHole> holes,
                 std::span<const std::uint64_t> before, std::string& out);

}  // namespace conversion::detail

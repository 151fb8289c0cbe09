#include "map_conversion.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <utility>

#include "byte_scan.h"
#include "pickup_model.h"

namespace conversion {
namespace {

using detail::Is;

// A name of up to eight bytes packed into one integer, so that a name is compared in one step.
// Name bytes are never 0, so names of different sizes get different keys; longer names get 0,
// which no attribute we look for has.
constexpr std::uint64_t NameKey(std::string_view name) {
  std::uint64_t key = 0;
  if (name.size() > 8) return key;
  for (std::size_t i = 0; i < name.size(); ++i) {
    key |= std::uint64_t{static_cast<unsigned char>(name[i])} << (8 * i);
  }
  return key;
}

// A fixed text of a call line, kept in 16 zero-padded bytes so that it is copied in one move.
struct FixedText {
  template <std::size_t kSize>
  constexpr FixedText(const char (&text)[kSize]) : size(kSize - 1) {  // NOLINT: from literals
    static_assert(kSize - 1 <= sizeof bytes, "fixed texts have at most 16 bytes");
    for (std::size_t i = 0; i < size; ++i) bytes[i] = text[i];
  }

  char bytes[16] = {};
  std::size_t size;
};

// What a step does with its attribute's value.
enum class Role : std::uint8_t {
  kCopied,      // copied byte for byte
  kRotation,    // copied; where an entry known by its start tag lacks it, kNoRotation stands
  kPickupType,  // translated by PickupModelFor
};

// Stands for a rotation that an entry known by its start tag does not give.
constexpr std::string_view kNoRotation = "0";

// One value of a call line: the attribute it is copied from and the text that follows it.
struct Step {
  constexpr Step(std::string_view attribute_name, FixedText suffix_text,
                 Role value_role = Role::kCopied)
      : key(NameKey(attribute_name)), suffix(suffix_text), role(value_role) {
    if (attribute_name.empty() || attribute_name.size() > 8) {
      throw "attribute names have 1 to 8 bytes";
    }
  }
  std::uint64_t key;  // NameKey of the attribute's name
  FixedText suffix;
  Role role;
};

constexpr std::size_t kMaxSteps = 7;

// Step lookup by name: a multiplicative hash of the name key picks one of 32 slots.
constexpr unsigned kSlotBits = 5;
constexpr std::size_t SlotOf(std::uint64_t key) {
  return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15u) >> (64 - kSlotBits));
}

struct RecordKind {
  constexpr RecordKind(std::string_view marker_text, std::string_view tag_text, FixedText call_text,
                       std::span<const Step> kind_steps)
      : marker(marker_text), tag(tag_text), call(call_text), steps(kind_steps) {
    if (steps.size() > kMaxSteps) throw "too many steps";
    slots.fill(static_cast<std::uint8_t>(kMaxSteps));
    keys.fill(~std::uint64_t{0});  // no name: name bytes are never 0xFF
    for (std::size_t i = 0; i < steps.size(); ++i) {
      std::uint8_t& slot = slots[SlotOf(steps[i].key)];
      if (slot != kMaxSteps) throw "two attribute names of a kind share a slot";
      slot = static_cast<std::uint8_t>(i);
      keys[i] = steps[i].key;
      if (steps[i].role == Role::kPickupType) pickup_type_step = i;
      if (steps[i].role != Role::kRotation) required_steps |= 1u << i;
    }
  }
  std::string_view marker;  // marks a line of this kind wherever it stands
  std::string_view tag;     // with a blank or tab after it, starts an element of this kind
  FixedText call;
  std::span<const Step> steps;
  // By the slot of a name key, the step of that name; kMaxSteps, whose key matches no name,
  // where there is none.
  std::array<std::uint8_t, std::size_t{1} << kSlotBits> slots{};
  std::array<std::uint64_t, kMaxSteps + 1> keys{};
  std::size_t pickup_type_step = kMaxSteps;  // the step translated by PickupModelFor, if any
  std::uint32_t required_steps = 0;  // bit i: an entry known by its start tag must give step i
};

constexpr Step kObjectSteps[] = {
    {"model", ","},
    {"posX", ","},
    {"posY", ","},
    {"posZ", ","},
    {"rotX", ",", Role::kRotation},
    {"rotY", ",", Role::kRotation},
    {"rotZ", ");", Role::kRotation},
};
constexpr Step kVehicleSteps[] = {
    {"model", ","},
    {"posX", ","},
    {"posY", ","},
    {"posZ", ","},
    {"rotZ", ",-1,-1,60000);", Role::kRotation},
};
constexpr Step kPickupSteps[] = {
    {"type", ",22,", Role::kPickupType},
    {"posX", ","},
    {"posY", ","},
    {"posZ", ");"},
};

// Tested in this order; the first kind whose marker the line holds wins.
constexpr RecordKind kRecordKinds[] = {
    {"object id=", "<object", "CreateObject(", kObjectSteps},
    {"vehicle id=", "<vehicle", "CreateVehicle(", kVehicleSteps},
    {"pickup id=", "<pickup", "CreatePickup(", kPickupSteps},
};

// How a line was taken for an entry.
enum Recognition : std::size_t {
  kByMarker,  // it holds a kind's marker: it always gives a call line, or the conversion error
  kByTag,     // it holds no marker but a kind's start tag: it gives a call line only when complete
};

// The sizes of the names of all steps of all kinds: only attributes with such names matter.
constexpr std::pair<std::size_t, std::size_t> StepNameSizes() {
  std::size_t shortest = 8;
  std::size_t longest = 1;
  for (const RecordKind& kind : kRecordKinds) {
    for (const Step& step : kind.steps) {
      const auto size = static_cast<std::size_t>(std::bit_width(step.key) + 7) / 8;
      shortest = std::min(shortest, size);
      longest = std::max(longest, size);
    }
  }
  return {shortest, longest};
}
constexpr std::size_t kShortestName = StepNameSizes().first;
constexpr std::size_t kLongestName = StepNameSizes().second;

// Every marker is a kind's word followed by this text.
constexpr std::string_view kMarkerTail = " id=";
static_assert(std::all_of(std::begin(kRecordKinds), std::end(kRecordKinds),
                          [](const RecordKind& kind) {
                            return kind.marker.ends_with(kMarkerTail);
                          }));

// The first kind, in table order, whose marker the line holds. A marker counts only where it
// begins a name, so "racepickup id=" is no pickup.
const RecordKind* KindOf(std::string_view line) {
  const char* const text = line.data();
  const std::size_t size = line.size();
  static const detail::FourByteFinder find = detail::FourByteFinders().back();
  static_assert(kMarkerTail.size() == 4);
  const RecordKind* best = nullptr;
  for (std::size_t tail = find(text, size, 0, kMarkerTail.data()); tail < size;
       tail = find(text, size, tail + 1, kMarkerTail.data())) {
    const std::size_t end = tail + kMarkerTail.size();
    for (const RecordKind& kind : kRecordKinds) {
      if (&kind == best) break;  // only an earlier kind can improve on it
      if (kind.marker.size() > end) continue;
      const std::size_t start = end - kind.marker.size();
      if (line.substr(start, kind.marker.size()) == kind.marker &&
          (start == 0 || !Is(text[start - 1], detail::kName))) {
        best = &kind;
        break;
      }
    }
    if (best == &kRecordKinds[0]) break;
  }
  return best;
}

// For a line without a marker: the kind of the first start tag on it that a blank or tab
// follows, or nullptr.
const RecordKind* TagKindOf(std::string_view line) {
  for (std::size_t open = line.find('<'); open != std::string_view::npos;
       open = line.find('<', open + 1)) {
    for (const RecordKind& kind : kRecordKinds) {
      const std::size_t end = open + kind.tag.size();
      if (end < line.size() && line.substr(open, kind.tag.size()) == kind.tag &&
          Is(line[end], detail::kBlank)) {
        return &kind;
      }
    }
  }
  return nullptr;
}

// The values of `steps`' attributes in a line: a name that starts the line or follows a
// blank, then `=` and a quoted value, blanks allowed around the `=`, read left to right. The
// scan resumes after the closing quote, so quoted text is never taken for a name. The first
// attribute of a name counts; a step whose attribute is absent gets no value.
class AttributeValues {
 public:
  explicit AttributeValues(const RecordKind& kind) : kind_(&kind) {}

  bool Has(std::size_t step) const { return (found_ & (1u << step)) != 0; }
  bool HasAll(std::uint32_t steps) const { return (found_ & steps) == steps; }
  std::string_view Value(std::size_t step) const { return {value_[step].data, value_[step].size}; }
  bool Complete() const { return found_ == (1u << kind_->steps.size()) - 1; }

  void Record(std::uint64_t name_key, std::string_view value) {
    // Without branches: a name that is no step's, or one seen before, writes to the spare entry.
    const std::size_t step = kind_->slots[SlotOf(name_key)];
    const std::uint32_t take =
        static_cast<std::uint32_t>(kind_->keys[step] == name_key) & ~(found_ >> step) & 1u;
    value_[take != 0 ? step : kMaxSteps] = {value.data(), value.size()};
    found_ |= take << step;
  }

 private:
  const RecordKind* kind_;
  // Left unset until found: a line's values are written once each and read only if found.
  struct Text {
    const char* data;
    std::size_t size;
  };
  std::array<Text, kMaxSteps + 1> value_;  // the last one is spare
  std::uint32_t found_ = 0;                // bit i: step i has a value
};

// The scan itself, a byte at a time.
void ReadAttributesInTurn(std::string_view line, AttributeValues& values) {
  const char* const text = line.data();
  const std::size_t size = line.size();
  const auto skip = [&](std::size_t at, detail::ByteClass byte_class) {
    while (at < size && Is(text[at], byte_class)) ++at;
    return at;
  };
  std::size_t at = 0;  // a place where a name may start
  while (at < size && !values.Complete()) {
    const std::size_t name_end = skip(at, detail::kName);
    // A failed attempt resumes right after the name, as blanks after it may precede another.
    std::size_t resume = name_end;
    if (name_end > at) {
      std::size_t next = skip(name_end, detail::kBlank);
      if (next < size && text[next] == '=') {
        next = skip(next + 1, detail::kBlank);
        if (next < size && (text[next] == '"' || text[next] == '\'')) {
          const void* close = std::memchr(text + next + 1, text[next], size - next - 1);
          if (close != nullptr) {
            const std::size_t close_at =
                static_cast<std::size_t>(static_cast<const char*>(close) - text);
            values.Record(NameKey(line.substr(at, name_end - at)),
                          line.substr(next + 1, close_at - next - 1));
            resume = close_at + 1;
          }
        }
      }
    }
    while (resume < size && !Is(text[resume], detail::kBlank)) ++resume;
    at = resume + 1;
  }
}

// Lines up to this many 64-byte blocks may be read in bulk.
constexpr std::size_t kBulkBlocks = 32;

// Bit i set where an odd number of bits of x at or below i are set.
std::uint64_t PrefixXor(std::uint64_t x) {
  for (unsigned shift = 1; shift < 64; shift *= 2) x ^= x << shift;
  return x;
}

// One class mask over a whole line; block 0 is all zeros, so the line's block b is at b + 1 and
// a look below the line's start finds no bits.
using LineMask = std::array<std::uint64_t, kBulkBlocks + 1>;

// The 64 bits of `mask` that end at place `at`: bit 63 for `at`, bit 62 for `at` - 1, and so on.
std::uint64_t BitsEndingAt(const LineMask& mask, std::size_t at) {
  const std::size_t block = at / 64 + 1;
  const unsigned offset = static_cast<unsigned>(at % 64);
  // Shifting by offset and then by one never shifts by the full width.
  return mask[block] << (63 - offset) | mask[block - 1] >> offset >> 1;
}

// The same scan from bit masks of the whole line, for a line whose every double quote is part
// of an attribute of the usual shape: a name where one may start, `=`, then a double-quoted
// value. Pairing the double quotes in order then finds exactly the values that the scan in turn
// finds, with no byte loop. Returns false, leaving `result` as it was, when the line has any
// other shape: a double quote not so preceded, a single quote outside a value, an unclosed
// value, or a line too long.
bool ReadAttributesInBulk(std::string_view line, AttributeValues& result) {
  const std::size_t size = line.size();
  if (size > kBulkBlocks * 64) return false;
  static const detail::LineClassifier classify = detail::LineClassifiers().back();
  std::array<detail::BlockMasks, kBulkBlocks> blocks;
  classify(line, blocks.data());
  const std::size_t block_count = (size + 63) / 64;
  LineMask name;                                      // only the blocks in use are filled
  std::array<std::uint64_t, kBulkBlocks + 2> quotes;  // and one block past the line
  LineMask wanted_opens;  // opening quotes after a name of a size that some step's name has
  std::uint64_t carried_wanted_end = 0;
  name[0] = 0;
  std::uint64_t carried_blank = 1;  // the line's start counts as a blank before it
  std::uint64_t carried_name = 0;
  std::uint64_t carried_equals = 0;
  std::uint64_t carried_run = 0;
  std::uint64_t carried_good_run = 0;
  std::uint64_t inside = 0;  // all ones while a value is open at a block boundary
  for (std::size_t b = 0; b < block_count; ++b) {
    const detail::BlockMasks& m = blocks[b];
    const std::uint64_t in_value = PrefixXor(m.double_quote) ^ inside;
    if ((m.single_quote & ~in_value) != 0) return false;
    const std::uint64_t block_opens = m.double_quote & in_value;

    // Runs of name bytes that start where a name may: at the line's start or after a blank.
    // Adding a run's first bit to the name mask clears the whole run, carrying across blocks.
    const std::uint64_t starts = m.name & ~(m.name << 1 | carried_name >> 63);
    const std::uint64_t good_starts = starts & (m.blank << 1 | carried_blank);
    const std::uint64_t sum = m.name + good_starts;
    const std::uint64_t total = sum + carried_run;
    const std::uint64_t good_run = (total ^ m.name) & m.name;
    carried_run = (sum < m.name || total < sum) ? 1 : 0;

    // Every opening quote follows `=`, which follows the end of such a run.
    const std::uint64_t equals_before = m.equals << 1 | carried_equals >> 63;
    const std::uint64_t run_two_before = good_run << 2 | carried_good_run >> 62;
    if ((block_opens & ~(equals_before & run_two_before)) != 0) return false;

    // Names of such a size end where the run of name bytes is at least kShortestName long but
    // no longer than kLongestName.
    const auto name_back = [&](std::size_t back) {
      return back == 0 ? m.name : m.name << back | carried_name >> (64 - back);
    };
    // Bit p of run_at_least(n): the run of name bytes that ends at p is at least n long.
    const auto run_at_least = [&]<std::size_t... kBack>(std::index_sequence<kBack...>) {
      return (name_back(kBack) & ...);
    };
    const std::uint64_t wanted_end = run_at_least(std::make_index_sequence<kShortestName>()) &
                                     ~run_at_least(std::make_index_sequence<kLongestName + 1>());
    wanted_opens[b + 1] = block_opens & (wanted_end << 2 | carried_wanted_end >> 62);
    carried_wanted_end = wanted_end;

    name[b + 1] = m.name;
    quotes[b + 1] = m.double_quote;
    carried_blank = m.blank >> 63;
    carried_name = m.name;
    carried_equals = m.equals;
    carried_good_run = good_run;
    inside = (in_value >> 63) != 0 ? ~std::uint64_t{0} : 0;
  }
  if (inside != 0) return false;

  // The line has the usual shape throughout: each value ends at the quote after its opening
  // one. The values are gathered in a local copy, which the compiler keeps in registers.
  AttributeValues values = result;
  quotes[block_count + 1] = 1;  // a quote past the line's end
  for (std::size_t b = 1; b <= block_count; ++b) {
    for (std::uint64_t wanted = wanted_opens[b]; wanted != 0; wanted &= wanted - 1) {
      const std::size_t open = (b - 1) * 64 + static_cast<std::size_t>(std::countr_zero(wanted));
      std::size_t close_block = b;
      std::uint64_t later = quotes[b] & ~std::uint64_t{1} << (open % 64);
      while (later == 0) later = quotes[++close_block];
      const std::size_t close =
          (close_block - 1) * 64 + static_cast<std::size_t>(std::countr_zero(later));
      // The name ends two places before the opening quote; its size is the run of name bits,
      // at most kLongestName.
      const std::size_t name_end = open - 1;
      const auto name_size =
          static_cast<std::size_t>(std::countl_one(BitsEndingAt(name, name_end - 1)));
      std::uint64_t key = 0;
      if (std::endian::native == std::endian::little && name_end >= 8) {
        // The eight bytes before `=`, less those before the name.
        std::memcpy(&key, line.data() + name_end - 8, sizeof key);
        key >>= 8 * (8 - name_size);
      } else {
        key = NameKey(std::string_view(line.data() + name_end - name_size, name_size));
      }
      values.Record(key, std::string_view(line.data() + open + 1, close - open - 1));
    }
  }
  result = values;
  return true;
}

// The output gets 16 spare bytes while a call line is written, so that every short piece is
// copied with one 16-byte move, whatever its length, and the spare bytes are trimmed after.
constexpr std::size_t kSpare = 16;

char* Put(char* to, const FixedText& text) {
  std::memcpy(to, text.bytes, sizeof text.bytes);
  return to + text.size;
}

// `readable_end` bounds the bytes that may be read after `text`.
char* Put(char* to, std::string_view text, const char* readable_end) {
  if (text.size() <= kSpare && readable_end - text.data() >= std::ptrdiff_t{kSpare}) {
    std::memcpy(to, text.data(), kSpare);
  } else {
    std::memcpy(to, text.data(), text.size());
  }
  return to + text.size();
}

constexpr FixedText kNoRotationText = "0";
static_assert(std::string_view(kNoRotationText.bytes) == kNoRotation);

// Appends the call line of kind kRecordKinds[kKind] for a line recognised `kBy` and returns
// true, or returns false for a line known by its start tag that is not complete. One function
// per kind, so that the loops over its steps have a fixed length and unroll.
template <Recognition kBy, std::size_t kKind>
bool AppendCall(std::string_view line, const AttributeValues& values, std::string& out) {
  constexpr const RecordKind& kKindData = kRecordKinds[kKind];
  constexpr std::size_t kSteps = kKindData.steps.size();
  if constexpr (kBy == kByTag) {
    if (!values.HasAll(kKindData.required_steps)) return false;
  }

  // Translate before appending anything, so that a failure leaves `out` as it was.
  std::string model;
  constexpr std::size_t kTypeStep = kKindData.pickup_type_step;
  if constexpr (kTypeStep < kSteps) {
    if constexpr (kBy == kByMarker) {
      if (values.Has(kTypeStep)) model = PickupModelFor(values.Value(kTypeStep));
    } else {
      std::optional<std::string> translated = TryPickupModelFor(values.Value(kTypeStep));
      if (!translated) return false;
      model = std::move(*translated);
    }
  }
  // A step that gives nothing adds nothing to a line with a marker; a line known by its start
  // tag has every step, the rotations it lacks standing as kNoRotation.
  const auto given = [&](std::size_t step) { return kBy == kByTag || values.Has(step); };
  const auto text = [&](std::size_t step) {
    return step == kTypeStep  ? std::string_view(model)
           : values.Has(step) ? values.Value(step)
                              : kNoRotation;
  };

  std::size_t call_size = kKindData.call.size;
  for (std::size_t i = 0; i < kSteps; ++i) {
    if (given(i)) call_size += text(i).size() + kKindData.steps[i].suffix.size;
  }
  const std::size_t start = out.size();
  out.resize(start + call_size + kSpare);
  char* to = Put(out.data() + start, kKindData.call);
  for (std::size_t i = 0; i < kSteps; ++i) {
    if (!given(i)) continue;
    if (i == kTypeStep) {
      to = Put(to, model, model.data() + model.size());
    } else if (kBy == kByTag && !values.Has(i)) {
      to = Put(to, kNoRotationText);
    } else {
      to = Put(to, values.Value(i), line.data() + line.size());
    }
    to = Put(to, kKindData.steps[i].suffix);
  }
  out.resize(start + call_size);
  return true;
}

using CallAppender = bool (*)(std::string_view, const AttributeValues&, std::string&);

// AppendCall by the way a line was recognised, then by the kind's place in kRecordKinds.
template <Recognition kBy>
constexpr auto CallAppenders() {
  return []<std::size_t... kKind>(std::index_sequence<kKind...>) {
    return std::array<CallAppender, sizeof...(kKind)>{&AppendCall<kBy, kKind>...};
  }
  (std::make_index_sequence<std::size(kRecordKinds)>());
}
constexpr std::array kCallAppenders = {CallAppenders<kByMarker>(), CallAppenders<kByTag>()};

std::string InvalidIntegerMessage(std::string_view type_text) {
  constexpr std::string_view kTail = "' is not a valid integer value";
  std::string message;
  message.reserve(1 + type_text.size() + kTail.size());
  message.push_back('\'');
  message.append(type_text).append(kTail);
  return message;
}

}  // namespace

ConversionError::ConversionError(std::string_view type_text)
    : ConversionError(WholeMessage{InvalidIntegerMessage(type_text)}) {}

ConversionError::ConversionError(WholeMessage message)
    : std::runtime_error(message.text), message_(std::move(message.text)) {}

bool ConvertMapLine(std::string_view line, std::string& out, ConversionOptions options) {
  Recognition by = kByMarker;
  const RecordKind* kind = KindOf(line);
  if (kind == nullptr) {
    by = kByTag;
    kind = TagKindOf(line);
    if (kind == nullptr) return false;
  }
  AttributeValues values(*kind);
  if (!ReadAttributesInBulk(line, values)) ReadAttributesInTurn(line, values);
  return kCallAppenders[by][static_cast<std::size_t>(kind - kRecordKinds)](line, values, out);
}

void ConvertMapLines(const LineSource& input, LineSink& output, ConversionOptions options) {
  std::string call;
  // The count is read afresh each time round, as the source may be the sink's own text.
  for (std::size_t i = 0; i < input.LineCount(); ++i) {
    call.clear();
    try {
      if (!ConvertMapLine(input.Line(i), call, options)) continue;
    } catch (ConversionError& error) {
      error.set_line_index(i);
      throw;
    }
    output.AppendLine(call);
  }
}

}  // namespace conversion

// The kinds of map entry as data: how each is recognised, which attributes it reads and how its
// call line is written.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace conversion::detail {

// An attribute's name packed into one integer, so that a name is compared in one step. Name
// bytes are never 0, so names of up to eight bytes get keys of their own. Name bytes are ASCII,
// so a nine-byte name packs its last eight bytes and spreads its first over their free top bits,
// with the key's top bit set, where no shorter name has it. Longer names get 0, which no
// attribute we read has.
inline constexpr std::size_t kLongestName = 9;

// Bit i of a byte below 0x80 moved to bit 8 i + 7: the shifted copies do not overlap, so the
// product has no carries.
constexpr std::uint64_t SpreadLead(char lead) {
  return (std::uint64_t{static_cast<unsigned char>(lead)} * 0x0002040810204080u &
          0x0080808080808080u) |
         std::uint64_t{1} << 63;
}

constexpr std::uint64_t NameKey(std::string_view name) {
  std::uint64_t key = 0;
  if (name.size() > kLongestName) return key;
  const std::string_view packed = name.size() == kLongestName ? name.substr(1) : name;
  for (std::size_t i = 0; i < packed.size(); ++i) {
    key |= std::uint64_t{static_cast<unsigned char>(packed[i])} << (8 * i);
  }
  return name.size() == kLongestName ? key | SpreadLead(name.front()) : key;
}
static_assert(NameKey("dimension") != NameKey("imension") &&
              NameKey("dimension") != NameKey("Dimension") &&
              NameKey("dimension") == (NameKey("imension") | SpreadLead('d')));

// A fixed text of a call line, kept in kCapacity zero-padded bytes so that it is copied in one
// move.
template <std::size_t kCapacity>
struct FixedText {
  template <std::size_t kSize>
  constexpr FixedText(const char (&text)[kSize]) : size(kSize - 1) {  // NOLINT: from literals
    static_assert(kSize - 1 <= kCapacity, "the text is too long for its kind of fixed text");
    for (std::size_t i = 0; i < size; ++i) bytes[i] = text[i];
  }

  char bytes[kCapacity] = {};
  std::size_t size;
};
using Suffix = FixedText<16>;    // what follows a value
using CallText = FixedText<48>;  // what starts a call line

// What an attribute is read for.
enum class Role : std::uint8_t {
  kCopied,       // a value of the call line, copied byte for byte
  kRotation,     // the same; where an entry known by its start tag lacks it, "0" stands
  kPickupType,   // a value of the call line, translated by PickupModelFor
  kWorld,        // `dimension`: the world, written by the world option
  kInterior,     // `interior`: written by the world option
  kColours,      // `color`: written by the colours option
  kSecondModel,  // `lodModel`: a second call line, the same but for the first value
  kScale,        // `scale`: written by no call, read only where a conversion is counted
};

// How the game reads a value of a call line.
enum class Number : std::uint8_t {
  kWhole,     // as a whole number, written as it stands
  kFraction,  // as a number with a fraction, a whole number written with ".0" after it
};

// One attribute a kind reads. The call line's values come first, in their order, each followed
// by its suffix; the other attributes follow them.
struct Step {
  constexpr Step(std::string_view attribute_name, Suffix suffix_text,
                 Role value_role = Role::kCopied, Number read_as = Number::kWhole)
      : name(attribute_name),
        key(NameKey(attribute_name)),
        suffix(suffix_text),
        role(value_role),
        number(read_as) {
    if (attribute_name.empty() || attribute_name.size() > kLongestName) {
      throw "attribute names have 1 to 9 bytes";
    }
  }
  std::string_view name;
  std::uint64_t key;  // NameKey of the name
  Suffix suffix;
  Role role;
  Number number;
};

inline constexpr std::size_t kMaxSteps = 10;

// Step lookup by name: a multiplicative hash of the name key picks one of 32 slots.
inline constexpr unsigned kSlotBits = 5;
constexpr std::size_t SlotOf(std::uint64_t key) {
  return static_cast<std::size_t>((key * 0x612E7696A6CECC1Bu) >> (64 - kSlotBits));
}

// What an option writes in place of the suffix of a call's last value: a comma, two values
// separated by a comma, then the kind's closing text.
enum class Pair : std::uint8_t {
  kNone,
  kWorld,    // the world and the interior, each "0" when the entry does not give it
  kColours,  // the two colours, when the entry's `color` can be read
};

struct RecordKind {
  constexpr RecordKind(std::string_view marker_text, std::string_view tag_text, CallText call_text,
                       std::span<const Step> kind_steps, Pair pair_written = Pair::kNone,
                       CallText pair_call_text = "", Suffix pair_close_text = "")
      : marker(marker_text),
        tag(tag_text),
        call(call_text),
        steps(kind_steps),
        pair(pair_written),
        pair_call(pair_call_text),
        pair_close(pair_close_text) {
    if (steps.size() > kMaxSteps) throw "too many steps";
    slots.fill(static_cast<std::uint8_t>(kMaxSteps));
    keys.fill(~std::uint64_t{0});  // no name: name bytes are never 0xFF
    for (std::size_t i = 0; i < steps.size(); ++i) {
      std::uint8_t& slot = slots[SlotOf(steps[i].key)];
      if (slot != kMaxSteps) throw "two attribute names of a kind share a slot";
      slot = static_cast<std::uint8_t>(i);
      keys[i] = steps[i].key;
      const Role role = steps[i].role;
      if (role == Role::kCopied || role == Role::kRotation || role == Role::kPickupType) {
        if (call_steps != i) throw "the call line's values come first";
        ++call_steps;
      }
      if (role == Role::kCopied || role == Role::kPickupType) required_steps |= 1u << i;
      if (role == Role::kScale) counted_steps |= 1u << i;
      if (steps[i].number == Number::kFraction) {
        if (i >= call_steps) throw "only the call line's values are read with a fraction";
        fraction_steps |= 1u << i;
      }
    }
    if (call_steps == 0) throw "a kind writes at least one value";
    if ((pair == Pair::kWorld) != (pair_call.size != 0)) throw "the world option renames calls";
  }

  // The step of the attribute with `role`, or kMaxSteps when the kind reads none.
  constexpr std::size_t StepOf(Role role) const {
    const auto found = std::find_if(steps.begin(), steps.end(),
                                    [role](const Step& step) { return step.role == role; });
    return found == steps.end() ? kMaxSteps : static_cast<std::size_t>(found - steps.begin());
  }

  std::string_view marker;  // marks a line of this kind wherever it stands; empty: tag only
  std::string_view tag;     // with a blank or tab after it, starts an element of this kind
  CallText call;
  std::span<const Step> steps;
  Pair pair;           // what an option writes after the last value, if any
  CallText pair_call;  // what starts the call line under the world option
  Suffix pair_close;   // what closes the call line then
  // By the slot of a name key, the step of that name; kMaxSteps, whose name matches no name,
  // where there is none.
  std::array<std::uint8_t, std::size_t{1} << kSlotBits> slots{};
  std::array<std::uint64_t, kMaxSteps + 1> keys{};
  std::size_t call_steps = 0;        // the steps whose values the call line writes
  std::uint32_t required_steps = 0;  // bit i: an entry known by its start tag must give step i
  std::uint32_t counted_steps = 0;   // bit i: step i is read only where the conversion is counted
  std::uint32_t fraction_steps = 0;  // bit i: the game reads step i's value with a fraction
};

constexpr Role kCopied = Role::kCopied;
constexpr Role kRotation = Role::kRotation;
constexpr Number kFraction = Number::kFraction;

inline constexpr Step kObjectSteps[] = {
    {"model", ","},
    {"posX", ",", kCopied, kFraction},
    {"posY", ",", kCopied, kFraction},
    {"posZ", ",", kCopied, kFraction},
    {"rotX", ",", kRotation, kFraction},
    {"rotY", ",", kRotation, kFraction},
    {"rotZ", ");", kRotation, kFraction},
    {"dimension", "", Role::kWorld},
    {"interior", "", Role::kInterior},
    {"scale", "", Role::kScale},
};
inline constexpr Step kVehicleSteps[] = {
    {"model", ","},
    {"posX", ",", kCopied, kFraction},
    {"posY", ",", kCopied, kFraction},
    {"posZ", ",", kCopied, kFraction},
    {"rotZ", ",-1,-1,60000);", kRotation, kFraction},
    {"color", "", Role::kColours},
};
inline constexpr Step kPickupSteps[] = {
    {"type", ",22,", Role::kPickupType}, {"posX", ",", kCopied, kFraction},
    {"posY", ",", kCopied, kFraction},   {"posZ", ");", kCopied, kFraction},
    {"dimension", "", Role::kWorld},     {"interior", "", Role::kInterior},
};
inline constexpr Step kRemovalSteps[] = {
    {"model", ","},
    {"posX", ",", kCopied, kFraction},
    {"posY", ",", kCopied, kFraction},
    {"posZ", ",", kCopied, kFraction},
    {"radius", ");", kCopied, kFraction},
    {"lodModel", "", Role::kSecondModel},
};

// Tested in this order; the first kind whose marker the line holds wins. The kinds known only by
// their start tag come last.
inline constexpr RecordKind kRecordKinds[] = {
    {"object id=", "<object", "CreateObject(", kObjectSteps, Pair::kWorld, "CreateDynamicObject(",
     ");"},
    {"vehicle id=", "<vehicle", "CreateVehicle(", kVehicleSteps, Pair::kColours, "", ",60000);"},
    {"pickup id=", "<pickup", "CreatePickup(", kPickupSteps, Pair::kWorld, "CreateDynamicPickup(",
     ");"},
    {"", "<removeWorldObject", "RemoveBuildingForPlayer(playerid,", kRemovalSteps},
};
inline constexpr std::size_t kRemovalKind = 3;
static_assert(kRecordKinds[kRemovalKind].marker.empty());

// The kinds that have a marker: those before the removal.
inline constexpr std::size_t kMarkedKinds = kRemovalKind;
static_assert(std::none_of(std::begin(kRecordKinds), std::begin(kRecordKinds) + kMarkedKinds,
                           [](const RecordKind& kind) { return kind.marker.empty(); }));

}  // namespace conversion::detail

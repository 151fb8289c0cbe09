// The kinds of map entry as data: how each is recognised, which attributes it reads and how its
// call line is written.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <utility>

#include "conversion/map/number_text.h"
#include "conversion/options.h"
#include "conversion/text/padded.h"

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

// The fixed texts of a call line.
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
  kTilt,         // `rotX`, `rotY` of a vehicle, which stands upright: the same
};

// One attribute a kind reads. The call line's values come first, in their order, each followed
// by its suffix; the other attributes follow them.
struct Step {
  constexpr Step(std::string_view attribute_name, Suffix suffix_text,
                 Role value_role = Role::kCopied, NumberKind read_as = NumberKind::kWhole)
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
  NumberKind number;  // how the game reads the value, if the call line writes it
};

inline constexpr std::size_t kMaxSteps = 10;

// Step lookup by name: a multiplicative hash of the name key picks one of 32 slots.
inline constexpr unsigned kSlotBits = 5;
constexpr std::size_t SlotOf(std::uint64_t key) {
  return static_cast<std::size_t>((key * 0x612E7696A6CECC1Bu) >> (64 - kSlotBits));
}

// What an option writes in place of the suffix of a call's last value: a comma, two values
// separated by a comma, then the pair's closing text.
enum class Pair : std::uint8_t {
  kWorld,    // the world and the interior, each "0" when the entry does not give it
  kColours,  // the two colours, when the entry's `color` can be read
};

// The bit of the option whose switch is `on`, bit i for kOptions[i].
constexpr std::uint32_t OptionBit(bool ConversionOptions::*on) {
  for (std::size_t i = 0; i < kOptions.size(); ++i) {
    if (kOptions[i].on == on) return std::uint32_t{1} << i;
  }
  throw "an option that kOptions does not list";
}

// What an option changes in a kind's call line: the pair after its last value, and perhaps the
// call's name.
struct OptionPair {
  std::uint32_t option;  // OptionBit of the option
  Pair pair;
  CallText call;  // what starts the call line instead, or empty to keep the kind's own
  Suffix close;   // what closes the call line after the pair
};

struct RecordKind {
  constexpr RecordKind(std::string_view marker_text, std::string_view tag_text, CallText call_text,
                       std::span<const Step> kind_steps,
                       std::span<const OptionPair> option_pairs = {},
                       std::uint32_t needed_options = 0)
      : marker(marker_text),
        tag(tag_text),
        call(call_text),
        steps(kind_steps),
        pairs(option_pairs),
        needs(needed_options) {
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
      if (role == Role::kScale || role == Role::kTilt) counted_steps |= 1u << i;
      if (role == Role::kWorld || role == Role::kInterior) checked_steps |= 1u << i;
      if (steps[i].number == NumberKind::kFraction) {
        if (i >= call_steps) throw "only the call line's values are read with a fraction";
        fraction_steps |= 1u << i;
      }
    }
    if (call_steps == 0) throw "a kind writes at least one value";
    options = needs;
    for (const OptionPair& pair : pairs) {
      if ((options & pair.option) != 0) throw "an option changes a kind once";
      options |= pair.option;
      const Role read = pair.pair == Pair::kWorld ? Role::kWorld : Role::kColours;
      if (StepOf(read) == kMaxSteps) throw "a pair needs the attributes it writes";
    }
  }

  // The step of the attribute with `role`, or kMaxSteps when the kind reads none.
  constexpr std::size_t StepOf(Role role) const {
    const auto found = std::find_if(steps.begin(), steps.end(),
                                    [role](const Step& step) { return step.role == role; });
    return found == steps.end() ? kMaxSteps : static_cast<std::size_t>(found - steps.begin());
  }

  // What the call line starts with under the options `on`: the first pair's call that renames
  // it, else the kind's own.
  constexpr const CallText& CallUnder(std::uint32_t on) const {
    for (const OptionPair& pair : pairs) {
      if ((on & pair.option) != 0 && pair.call.size != 0) return pair.call;
    }
    return call;
  }

  std::string_view marker;  // marks a line of this kind wherever it stands; empty: tag only
  std::string_view tag;     // with a blank or tab after it, starts an element of this kind
  CallText call;
  std::span<const Step> steps;
  std::span<const OptionPair> pairs;  // what each option that changes the call line writes
  std::uint32_t needs;                // the options without which the kind is not read at all
  std::uint32_t options = 0;          // every option that the kind's lines depend on
  // By the slot of a name key, the step of that name; kMaxSteps, whose name matches no name,
  // where there is none.
  std::array<std::uint8_t, std::size_t{1} << kSlotBits> slots{};
  std::array<std::uint64_t, kMaxSteps + 1> keys{};
  std::size_t call_steps = 0;        // the steps whose values the call line writes
  std::uint32_t required_steps = 0;  // bit i: an entry known by its start tag must give step i
  std::uint32_t counted_steps = 0;   // bit i: step i is read only where the conversion is counted
  std::uint32_t checked_steps = 0;   // bit i: where it is counted, step i is read whatever is on
  std::uint32_t fraction_steps = 0;  // bit i: the game reads step i's value with a fraction
};

constexpr Role kCopied = Role::kCopied;
constexpr Role kRotation = Role::kRotation;
using enum NumberKind;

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
    {"rotX", "", Role::kTilt},
    {"rotY", "", Role::kTilt},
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

inline constexpr std::uint32_t kRemovalsOption = OptionBit(&ConversionOptions::removals);
inline constexpr std::uint32_t kWorldOption = OptionBit(&ConversionOptions::world);
inline constexpr std::uint32_t kColoursOption = OptionBit(&ConversionOptions::colours);

inline constexpr OptionPair kObjectPairs[] = {
    {kWorldOption, Pair::kWorld, "CreateDynamicObject(", ");"}};
inline constexpr OptionPair kVehiclePairs[] = {{kColoursOption, Pair::kColours, "", ",60000);"}};
inline constexpr OptionPair kPickupPairs[] = {
    {kWorldOption, Pair::kWorld, "CreateDynamicPickup(", ");"}};

// Tested in this order; the first kind whose marker the line holds wins. The kinds known only by
// their start tag come last.
inline constexpr RecordKind kRecordKinds[] = {
    {"object id=", "<object", "CreateObject(", kObjectSteps, kObjectPairs},
    {"vehicle id=", "<vehicle", "CreateVehicle(", kVehicleSteps, kVehiclePairs},
    {"pickup id=", "<pickup", "CreatePickup(", kPickupSteps, kPickupPairs},
    {"",
     "<removeWorldObject",
     "RemoveBuildingForPlayer(playerid,",
     kRemovalSteps,
     {},
     kRemovalsOption},
};
inline constexpr std::size_t kRemovalKind = 3;
static_assert(kRecordKinds[kRemovalKind].marker.empty());

// The kinds that have a marker: those before the removal.
inline constexpr std::size_t kMarkedKinds = kRemovalKind;
static_assert(std::none_of(std::begin(kRecordKinds), std::begin(kRecordKinds) + kMarkedKinds,
                           [](const RecordKind& kind) { return kind.marker.empty(); }));

// The function name that starts a call line.
constexpr std::string_view CallName(const CallText& call) {
  std::size_t size = 0;  // searched by index: not every compiler runs the library's at compile time
  while (size < call.size && call.bytes[size] != '(') ++size;
  return {call.bytes, size};
}

// The calls that the kinds write, each once, in the order of the kinds and, within a kind, its
// own call before those its options name: the order every report lists them in.
inline constexpr auto kBuiltInCalls = [] {
  constexpr std::size_t kMost = 2 * std::size(kRecordKinds) + 8;
  std::array<std::string_view, kMost> names{};
  std::size_t count = 0;
  const auto add = [&](std::string_view name) {
    for (std::size_t i = 0; i < count; ++i) {
      if (names[i] == name) return;
    }
    names[count++] = name;
  };
  for (const RecordKind& kind : kRecordKinds) {
    add(CallName(kind.call));
    for (const OptionPair& pair : kind.pairs) {
      if (pair.call.size != 0) add(CallName(pair.call));
    }
  }
  return std::pair{names, count};
}();
inline constexpr std::span<const std::string_view> kCallNames(kBuiltInCalls.first.data(),
                                                              kBuiltInCalls.second);

// The place in kCallNames of the call that `call` starts.
constexpr std::size_t CallIndex(const CallText& call) {
  const std::string_view name = CallName(call);
  for (std::size_t i = 0; i < kCallNames.size(); ++i) {
    if (kCallNames[i] == name) return i;
  }
  throw "a call that the kinds do not write";
}

constexpr std::size_t CommasIn(std::string_view text) {
  std::size_t commas = 0;
  for (std::size_t i = 0; i < text.size(); ++i) commas += text[i] == ',' ? 1u : 0u;
  return commas;
}

// The argument number, from 1, that the forward call line of `kind` gives to step `step`'s
// value; both directions take the argument order from there. The pair an option writes follows
// the last value.
constexpr std::size_t ArgumentOf(const RecordKind& kind, std::size_t step) {
  std::size_t argument = 1 + CommasIn(kind.call.view());
  const std::size_t last = kind.call_steps - 1;
  for (std::size_t i = 0; i < std::min(step, last); ++i) {
    argument += CommasIn(kind.steps[i].suffix.view());
  }
  if (step <= last) return argument;
  // The pair: the world, then the interior; or the two colours, the first standing for both.
  return argument + (kind.steps[step].role == Role::kInterior ? 2 : 1);
}

// An option's call takes the values where the kind's own does.
static_assert(
    std::all_of(std::begin(kRecordKinds), std::end(kRecordKinds), [](const RecordKind& kind) {
      return std::all_of(kind.pairs.begin(), kind.pairs.end(), [&kind](const OptionPair& pair) {
        return pair.call.size == 0 || CommasIn(pair.call.view()) == CommasIn(kind.call.view());
      });
    }));

// The step of `kind` whose value is argument `place` (from 0) of its call line, or kMaxSteps.
constexpr std::size_t StepAt(const RecordKind& kind, std::size_t place) {
  for (std::size_t i = 0; i < kind.call_steps; ++i) {
    if (ArgumentOf(kind, i) == place + 1) return i;
  }
  return kMaxSteps;
}
static_assert(StepAt(kRecordKinds[2], 2) == 1 && StepAt(kRecordKinds[kRemovalKind], 1) == 0);

}  // namespace conversion::detail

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

// An attribute's name, compared in one step. Names of up to eight bytes are packed into the key;
// a name of nine bytes packs its last eight and keeps its first apart, so that it never matches
// a name of eight. Longer names get key 0, which no attribute we read has.
struct NameId {
  std::uint64_t key = 0;
  char lead = 0;  // the first byte of a nine-byte name, else 0

  friend constexpr bool operator==(NameId, NameId) = default;
};

inline constexpr std::size_t kLongestName = 9;

constexpr std::uint64_t PackedName(std::string_view name) {
  std::uint64_t key = 0;
  for (std::size_t i = 0; i < name.size(); ++i) {
    key |= std::uint64_t{static_cast<unsigned char>(name[i])} << (8 * i);
  }
  return key;
}

constexpr NameId IdOf(std::string_view name) {
  if (name.size() > kLongestName) return {};
  if (name.size() == kLongestName) return {PackedName(name.substr(1)), name.front()};
  return {PackedName(name), 0};
}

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
};

// One attribute a kind reads. The call line's values come first, in their order, each followed
// by its suffix; the other attributes follow them.
struct Step {
  constexpr Step(std::string_view attribute_name, Suffix suffix_text,
                 Role value_role = Role::kCopied)
      : name(attribute_name), id(IdOf(attribute_name)), suffix(suffix_text), role(value_role) {
    if (attribute_name.empty() || attribute_name.size() > kLongestName) {
      throw "attribute names have 1 to 9 bytes";
    }
  }
  std::string_view name;
  NameId id;
  Suffix suffix;
  Role role;
};

inline constexpr std::size_t kMaxSteps = 9;

// Step lookup by name: a multiplicative hash of the name key picks one of 64 slots.
inline constexpr unsigned kSlotBits = 6;
constexpr std::size_t SlotOf(std::uint64_t key) {
  return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15u) >> (64 - kSlotBits));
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
    ids.fill({~std::uint64_t{0}, 0});  // no name: name bytes are never 0xFF
    for (std::size_t i = 0; i < steps.size(); ++i) {
      std::uint8_t& slot = slots[SlotOf(steps[i].id.key)];
      if (slot != kMaxSteps) throw "two attribute names of a kind share a slot";
      slot = static_cast<std::uint8_t>(i);
      ids[i] = steps[i].id;
      const Role role = steps[i].role;
      if (role == Role::kCopied || role == Role::kRotation || role == Role::kPickupType) {
        if (call_steps != i) throw "the call line's values come first";
        ++call_steps;
      }
      if (role == Role::kCopied || role == Role::kPickupType) required_steps |= 1u << i;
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
  std::array<NameId, kMaxSteps + 1> ids{};
  std::size_t call_steps = 0;        // the steps whose values the call line writes
  std::uint32_t required_steps = 0;  // bit i: an entry known by its start tag must give step i
};

inline constexpr Step kObjectSteps[] = {
    {"model", ","},
    {"posX", ","},
    {"posY", ","},
    {"posZ", ","},
    {"rotX", ",", Role::kRotation},
    {"rotY", ",", Role::kRotation},
    {"rotZ", ");", Role::kRotation},
    {"dimension", "", Role::kWorld},
    {"interior", "", Role::kInterior},
};
inline constexpr Step kVehicleSteps[] = {
    {"model", ","},
    {"posX", ","},
    {"posY", ","},
    {"posZ", ","},
    {"rotZ", ",-1,-1,60000);", Role::kRotation},
    {"color", "", Role::kColours},
};
inline constexpr Step kPickupSteps[] = {
    {"type", ",22,", Role::kPickupType},
    {"posX", ","},
    {"posY", ","},
    {"posZ", ");"},
    {"dimension", "", Role::kWorld},
    {"interior", "", Role::kInterior},
};
inline constexpr Step kRemovalSteps[] = {
    {"model", ","}, {"posX", ","},    {"posY", ","},
    {"posZ", ","},  {"radius", ");"}, {"lodModel", "", Role::kSecondModel},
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

// The kinds that have a marker.
inline constexpr std::size_t kMarkedKinds = 3;
static_assert(std::none_of(std::begin(kRecordKinds), std::begin(kRecordKinds) + kMarkedKinds,
                           [](const RecordKind& kind) { return kind.marker.empty(); }));

}  // namespace conversion::detail

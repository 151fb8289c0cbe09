// The script calls read back into map entries, as data built on the kinds of map entry: which
// argument of a call gives which attribute of its entry, and how the entry is written.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "conversion/map/record_kinds.h"

namespace conversion::detail {

// Where a call takes an entry's world or interior from.
struct PairSource {
  bool from_argument;     // the pair's argument, `text` standing for it when not given or `_`
  std::string_view text;  // else the value for every call
};

// One call read back into an entry of kRecordKinds[kind].
struct ScriptCall {
  std::string_view name;
  std::size_t kind;
  std::size_t needed;  // arguments the entry needs
  PairSource world = {false, "0"};
  PairSource interior = {false, "0"};
};

inline constexpr std::size_t kObjectKind = 0;
inline constexpr std::size_t kVehicleKind = 1;
inline constexpr std::size_t kPickupKind = 2;
static_assert(CallName(kRecordKinds[kObjectKind].call) == "CreateObject" &&
              CallName(kRecordKinds[kVehicleKind].call) == "CreateVehicle" &&
              CallName(kRecordKinds[kPickupKind].call) == "CreatePickup");

// The defaults are the game's and the streaming add-on's own: every world and interior for the
// add-on's calls, world 0 for the game's pickups.
inline constexpr PairSource kEveryOne = {false, "-1"};
inline constexpr PairSource kArgumentOrEveryOne = {true, "-1"};

inline constexpr ScriptCall kScriptCalls[] = {
    {CallName(kRecordKinds[kObjectKind].call), kObjectKind, 7},
    {CallName(kRecordKinds[kObjectKind].pairs[0].call), kObjectKind, 7, kArgumentOrEveryOne,
     kArgumentOrEveryOne},
    {"CreateDynamicObjectEx", kObjectKind, 7, kEveryOne, kEveryOne},
    {CallName(kRecordKinds[kVehicleKind].call), kVehicleKind, 7},
    {"AddStaticVehicle", kVehicleKind, 7},
    {"AddStaticVehicleEx", kVehicleKind, 7},
    {CallName(kRecordKinds[kPickupKind].call), kPickupKind, 5, {true, "0"}},
    {"AddStaticPickup", kPickupKind, 5, {true, "0"}},
    {CallName(kRecordKinds[kPickupKind].pairs[0].call), kPickupKind, 5, kArgumentOrEveryOne,
     kArgumentOrEveryOne},
    {CallName(kRecordKinds[kRemovalKind].call), kRemovalKind, 6},
};

inline constexpr std::size_t kShortestCallName =
    std::min_element(
        std::begin(kScriptCalls), std::end(kScriptCalls),
        [](const ScriptCall& a, const ScriptCall& b) { return a.name.size() < b.name.size(); })
        ->name.size();
inline constexpr std::size_t kLongestCallName =
    std::max_element(
        std::begin(kScriptCalls), std::end(kScriptCalls),
        [](const ScriptCall& a, const ScriptCall& b) { return a.name.size() < b.name.size(); })
        ->name.size();

// The attributes of each kind's entry, in the order written after its id. An attribute that is a
// step of the kind's call line takes its argument; `dimension` and `interior` come from the
// call's PairSource, `color` from the vehicle's two colours, and every other attribute is "0".
inline constexpr std::string_view kObjectEntry[] = {
    "model", "interior", "dimension", "posX", "posY", "posZ", "rotX", "rotY", "rotZ"};
inline constexpr std::string_view kVehicleEntry[] = {"model", "color", "posX", "posY",
                                                     "posZ",  "rotX",  "rotY", "rotZ"};
inline constexpr std::string_view kPickupEntry[] = {"type", "interior", "dimension",
                                                    "posX", "posY",     "posZ"};
inline constexpr std::string_view kRemovalEntry[] = {
    "radius", "interior", "model", "lodModel", "posX", "posY", "posZ", "rotX", "rotY", "rotZ"};
inline constexpr std::span<const std::string_view> kEntryAttributes[] = {
    kObjectEntry, kVehicleEntry, kPickupEntry, kRemovalEntry};
static_assert(std::size(kEntryAttributes) == std::size(kRecordKinds));

inline constexpr std::size_t kMaxEntryAttributes = 10;

// How one attribute of an entry is written.
struct AttributeSource {
  enum What : std::uint8_t {
    kArgument,    // argument `argument`
    kPickupType,  // the pickup type that gives argument `argument` as model
    kWorld,       // the call's world
    kInterior,    // the call's interior
    kColours,     // arguments `argument` and `argument + 1`; the attribute may be left out
    kZero,
  };
  What what = kZero;
  std::uint8_t argument = 0;  // from 1
};

constexpr AttributeSource SourceOf(std::size_t kind_index, std::string_view attribute) {
  const RecordKind& kind = kRecordKinds[kind_index];
  for (std::size_t i = 0; i < kind.steps.size(); ++i) {
    if (kind.steps[i].name != attribute) continue;
    const auto argument = static_cast<std::uint8_t>(ArgumentOf(kind, i));
    switch (kind.steps[i].role) {
      case Role::kCopied:
      case Role::kRotation:
        return {AttributeSource::kArgument, argument};
      case Role::kPickupType:
        return {AttributeSource::kPickupType, argument};
      case Role::kWorld:
        return {AttributeSource::kWorld, argument};
      case Role::kInterior:
        return {AttributeSource::kInterior, argument};
      case Role::kColours:
        return {AttributeSource::kColours, argument};
      case Role::kSecondModel:
      case Role::kScale:
      case Role::kTilt:
        return {};
    }
  }
  return {};
}

// The sources of each kind's attributes, in kEntryAttributes order.
inline constexpr auto kEntrySources = [] {
  std::array<std::array<AttributeSource, kMaxEntryAttributes>, std::size(kRecordKinds)> sources{};
  for (std::size_t kind = 0; kind < std::size(kRecordKinds); ++kind) {
    if (kEntryAttributes[kind].size() > kMaxEntryAttributes) throw "too many attributes";
    for (std::size_t i = 0; i < kEntryAttributes[kind].size(); ++i) {
      sources[kind][i] = SourceOf(kind, kEntryAttributes[kind][i]);
    }
  }
  return sources;
}();

// Every argument an entry takes lies within the arguments its calls need.
static_assert([] {
  for (const ScriptCall& call : kScriptCalls) {
    for (const AttributeSource& source : kEntrySources[call.kind]) {
      const std::size_t last =
          source.argument + (source.what == AttributeSource::kColours ? 1u : 0u);
      const bool optional =
          source.what == AttributeSource::kWorld || source.what == AttributeSource::kInterior;
      if (!optional && last > call.needed) return false;
    }
  }
  return true;
}());
static_assert(
    kEntrySources[kObjectKind][0].argument == 1 && kEntrySources[kObjectKind][1].argument == 9 &&
    kEntrySources[kObjectKind][2].argument == 8 && kEntrySources[kVehicleKind][1].argument == 6 &&
    kEntrySources[kPickupKind][0].argument == 1 && kEntrySources[kPickupKind][3].argument == 3 &&
    kEntrySources[kPickupKind][2].argument == 6 && kEntrySources[kRemovalKind][0].argument == 6 &&
    kEntrySources[kRemovalKind][2].argument == 2);

// The arguments of each call, bit n for argument n, that its entry may take.
inline constexpr auto kTakenArguments = [] {
  std::array<std::uint32_t, std::size(kScriptCalls)> taken{};
  for (std::size_t i = 0; i < std::size(kScriptCalls); ++i) {
    const ScriptCall& call = kScriptCalls[i];
    for (const AttributeSource& source : kEntrySources[call.kind]) {
      const std::uint32_t bit = std::uint32_t{1} << source.argument;
      switch (source.what) {
        case AttributeSource::kColours:
          taken[i] |= bit | bit << 1;
          break;
        case AttributeSource::kArgument:
        case AttributeSource::kPickupType:
          taken[i] |= bit;
          break;
        case AttributeSource::kWorld:
          if (call.world.from_argument) taken[i] |= bit;
          break;
        case AttributeSource::kInterior:
          if (call.interior.from_argument) taken[i] |= bit;
          break;
        case AttributeSource::kZero:
          break;
      }
    }
  }
  return taken;
}();

}  // namespace conversion::detail

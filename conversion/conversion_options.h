// Which of the optional forms of the call lines a conversion writes.
#pragma once

namespace conversion {

// Each option is independent of the others; with all off, the call lines are the plain ones.
struct ConversionOptions {
  // `<removeWorldObject …>` entries give RemoveBuildingForPlayer calls.
  bool removals = false;
  // Object and pickup entries give CreateDynamicObject and CreateDynamicPickup calls, which
  // carry the entry's world (`dimension`) and `interior`.
  bool world = false;
  // Vehicle calls carry the entry's `color` in place of -1,-1.
  bool colours = false;

  friend bool operator==(const ConversionOptions&, const ConversionOptions&) = default;
};

}  // namespace conversion

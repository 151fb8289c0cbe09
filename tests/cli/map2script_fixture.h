// What the tests of map2script share: the command run as a process, and a small map.
#pragma once

#include <string>
#include <string_view>

#include "command_process.h"

namespace map2script_test {

#ifndef MAP2SCRIPT_PATH
#define MAP2SCRIPT_PATH ""  // beside the test program
#endif

class Map2ScriptTest : public command_test::CommandTest {
 protected:
  Map2ScriptTest() : CommandTest({"map2script", MAP2SCRIPT_PATH}) {}
};

inline constexpr std::string_view kObject =
    R"(<object id="o1" model="1337" interior="0" posX="10.5" posY="-3" posZ="4" rotX="0" rotY="0" rotZ="90" />)";
inline constexpr std::string_view kVehicle =
    R"(<vehicle id="veh1" model="411" plate="ABC" posX="1" posY="2" posZ="3" rotX="0" rotY="0" rotZ="180" upgrades="1010" />)";
inline constexpr std::string_view kPickup =
    R"(<pickup id="p1" type="health" interior="0" posX="1" posY="2" posZ="3" rotX="0" />)";
// Differs from kPickup in its type: "weapon" is no number, so the tests use it to stop a run with
// status 1.
inline constexpr std::string_view kBadPickup =
    R"(<pickup id="p2" type="weapon" interior="0" posX="1" posY="2" posZ="3" rotX="0" />)";
// What Map() converts to, one call for each entry in order: posY "-3" becomes -3.0, and the
// vehicle keeps only rotZ as its angle.
inline constexpr std::string_view kCalls =
    "CreateObject(1337,10.5,-3.0,4.0,0.0,0.0,90.0);\n"
    "CreateVehicle(411,1.0,2.0,3.0,180.0,-1,-1,60000);\n"
    "CreatePickup(1240,22,1.0,2.0,3.0);\n";

inline std::string Map(std::string_view line_break, bool final_break = true) {
  std::string text = "<map>";
  for (std::string_view line : {kObject, kVehicle, kPickup, std::string_view("</map>")}) {
    text.append(line_break).append(line);
  }
  if (final_break) text.append(line_break);
  return text;
}

}  // namespace map2script_test

#include "map_generator.h"

#include <cstdio>
#include <random>

namespace bench {
namespace {

class LineWriter {
 public:
  explicit LineWriter(unsigned seed) : random_(seed) {}

  int Int(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

  std::string Coordinate() {
    char text[32];
    std::snprintf(text, sizeof text, "%.5f",
                  std::uniform_real_distribution<double>(-3000, 3000)(random_));
    return text;
  }

  std::string Angle() { return std::to_string(Int(0, 359)); }

 private:
  std::mt19937 random_;
};

void AppendEntry(std::string& map, std::size_t index, LineWriter& w) {
  const std::string n = std::to_string(index);
  const bool editor_layout = w.Int(0, 1) == 1;
  const int kind = w.Int(0, 9);  // 7 objects, 2 vehicles, 1 pickup in 10
  if (kind < 7) {
    if (editor_layout) {
      map += "    <object id=\"object (" + n +
             ")\" breakable=\"true\" interior=\"0\" collisions=\"true\" alpha=\"255\" model=\"" +
             std::to_string(w.Int(1000, 19999)) +
             "\" doublesided=\"false\" scale=\"1\" dimension=\"0\" posX=\"" + w.Coordinate() +
             "\" posY=\"" + w.Coordinate() + "\" posZ=\"" + w.Coordinate() + "\" rotX=\"" +
             w.Angle() + "\" rotY=\"" + w.Angle() + "\" rotZ=\"" + w.Angle() + "\"></object>\n";
    } else {
      map += "  <object id=\"o" + n + "\" model=\"" + std::to_string(w.Int(1000, 19999)) +
             "\" interior=\"0\" posX=\"" + w.Coordinate() + "\" posY=\"" + w.Coordinate() +
             "\" posZ=\"" + w.Coordinate() + "\" rotX=\"" + w.Angle() + "\" rotY=\"" + w.Angle() +
             "\" rotZ=\"" + w.Angle() + "\" />\n";
    }
  } else if (kind < 9) {
    map += "  <vehicle id=\"vehicle (" + n +
           ")\" paint=\"3\" interior=\"0\" alpha=\"255\" model=\"" +
           std::to_string(w.Int(100, 999)) + "\" plate=\"PL" + n +
           "\" dimension=\"0\" color=\"1,1,1,1\" posX=\"" + w.Coordinate() + "\" posY=\"" +
           w.Coordinate() + "\" posZ=\"" + w.Coordinate() + "\" rotX=\"" + w.Angle() +
           "\" rotY=\"" + w.Angle() + "\" rotZ=\"" + w.Angle() + "\"" +
           (editor_layout ? "" : " upgrades=\"1010,1087\"") + " />\n";
  } else {
    static const char* const kTypes[] = {"health", "armor", "22", "31", "$1E", "46"};
    map += "  <pickup id=\"pickup (" + n + ")\" type=\"" + kTypes[w.Int(0, 5)] +
           "\" interior=\"0\" dimension=\"0\" count=\"1\" delay=\"30000\" posX=\"" +
           w.Coordinate() + "\" posY=\"" + w.Coordinate() + "\" posZ=\"" + w.Coordinate() +
           "\" rotX=\"0\" rotY=\"0\" rotZ=\"0\" />\n";
  }
}

}  // namespace

std::string GenerateMap(std::size_t entries, unsigned seed) {
  LineWriter writer(seed);
  std::string map = "<map name=\"harbour\">\n";
  map.reserve(entries * 200);
  for (std::size_t i = 0; i < entries; ++i) AppendEntry(map, i, writer);
  map += "</map>\n";
  return map;
}

}  // namespace bench

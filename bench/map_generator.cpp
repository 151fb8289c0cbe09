/*
 * Builds a map text in memory, one line for each entry between a <map> header and its footer.
 * GenerateMap makes a single LineWriter from the seed and passes it to AppendEntry for each index,
 * which draws the entry's kind, place and values and appends the line. The helpers share that one
 * random engine, so a map depends on the entry count, the seed and the order of the draws.
 */
#include "map_generator.h"

#include <cstdio>
#include <random>

namespace bench {
namespace {

// Each draw advances the engine, so adding, removing or moving one changes the rest of the map for
// the same seed.
class LineWriter {
 public:
  explicit LineWriter(unsigned seed) : random_(seed) {}

  // Both bounds can come up: Int(0, 3) gives 0, 1, 2 or 3, so a test against 0 holds once in four.
  int Int(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

  std::string Coordinate() {
    char text[32];
    // The longest result, such as -3000.00000, has 11 characters and fits the buffer with room to
    // spare.
    std::snprintf(text, sizeof text, "%.5f",
                  std::uniform_real_distribution<double>(-3000, 3000)(random_));
    return text;
  }

  std::string Angle() { return std::to_string(Int(0, 359)); }

 private:
  std::mt19937 random_;
};

// A world and an interior: a quarter of the entries stand elsewhere than in world 0, interior 0,
// as on role-play maps.
struct Place {
  std::string dimension = "0";
  std::string interior = "0";
};

Place PlaceOf(LineWriter& w) {
  if (w.Int(0, 3) != 0) return {};
  // The world is never 0 here, but the interior may still be.
  return {std::to_string(w.Int(1, 5000)), std::to_string(w.Int(0, 18))};
}

// Nearly every vehicle gives its colours: three in four as red, green, blue numbers, the others
// as palette numbers, as older maps write them.
std::string ColourOf(LineWriter& w) {
  // Of 20 forms, 0 gives no colour, 1 to 5 give four palette numbers parted by spaces, and 6 to 19
  // give twelve numbers parted by commas, which is four colours of three.
  const int form = w.Int(0, 19);
  if (form == 0) return "";
  std::string numbers;
  const int count = form <= 5 ? 4 : 12;
  const char separator = form <= 5 ? ' ' : ',';
  for (int i = 0; i < count; ++i) {
    if (i != 0) numbers.push_back(separator);
    numbers.append(std::to_string(w.Int(0, 255)));
  }
  // The leading space belongs to the attribute, so a vehicle without colours leaves no gap in its
  // line.
  return " color=\"" + numbers + "\"";
}

void AppendEntry(std::string& map, std::size_t index, LineWriter& w) {
  const std::string n = std::to_string(index);
  // For objects this picks the whole layout; for vehicles it merely decides whether upgrades are
  // written.
  const bool editor_layout = w.Int(0, 1) == 1;
  // About 4 in 1,000 lines are removed buildings, three in four with a LOD model.
  if (w.Int(0, 999) < 4) {
    const int model = w.Int(600, 18000);
    map += "    <removeWorldObject id=\"removeWorldObject (" + n + ")\" radius=\"" +
           std::to_string(w.Int(1, 200)) + "." + std::to_string(w.Int(0, 999999)) +
           "\" interior=\"0\" model=\"" + std::to_string(model) + "\" lodModel=\"" +
           (w.Int(0, 3) == 0 ? "0" : std::to_string(model + 1)) + "\" posX=\"" + w.Coordinate() +
           "\" posY=\"" + w.Coordinate() + "\" posZ=\"" + w.Coordinate() +
           "\" rotX=\"0\" rotY=\"0\" rotZ=\"0\"></removeWorldObject>\n";
    return;
  }
  const int kind = w.Int(0, 9);  // 7 objects, 2 vehicles, 1 pickup in 10
  const Place place = PlaceOf(w);
  if (kind < 7) {
    if (editor_layout) {
      map += "    <object id=\"object (" + n + ")\" breakable=\"true\" interior=\"" +
             place.interior + "\" collisions=\"true\" alpha=\"255\" model=\"" +
             std::to_string(w.Int(1000, 19999)) +
             "\" doublesided=\"false\" scale=\"1\" dimension=\"" + place.dimension + "\" posX=\"" +
             w.Coordinate() + "\" posY=\"" + w.Coordinate() + "\" posZ=\"" + w.Coordinate() +
             "\" rotX=\"" + w.Angle() + "\" rotY=\"" + w.Angle() + "\" rotZ=\"" + w.Angle() +
             "\"></object>\n";
    } else {
      map += "  <object id=\"o" + n + "\" model=\"" + std::to_string(w.Int(1000, 19999)) +
             "\" interior=\"" + place.interior + "\" posX=\"" + w.Coordinate() + "\" posY=\"" +
             w.Coordinate() + "\" posZ=\"" + w.Coordinate() + "\" rotX=\"" + w.Angle() +
             "\" rotY=\"" + w.Angle() + "\" rotZ=\"" + w.Angle() + "\" />\n";
    }
  } else if (kind < 9) {
    map += "  <vehicle id=\"vehicle (" + n + ")\" paint=\"3\" interior=\"" + place.interior +
           "\" alpha=\"255\" model=\"" + std::to_string(w.Int(100, 999)) + "\" plate=\"PL" + n +
           "\" dimension=\"" + place.dimension + "\"" + ColourOf(w) + " posX=\"" + w.Coordinate() +
           "\" posY=\"" + w.Coordinate() + "\" posZ=\"" + w.Coordinate() + "\" rotX=\"" +
           w.Angle() + "\" rotY=\"" + w.Angle() + "\" rotZ=\"" + w.Angle() + "\"" +
           (editor_layout ? "" : " upgrades=\"1010,1087\"") + " />\n";
  } else {
    // The draw below, Int(0, 5), must span exactly these six entries.
    static const char* const kTypes[] = {"health", "armor", "22", "31", "$1E", "46"};
    map += "  <pickup id=\"pickup (" + n + ")\" type=\"" + kTypes[w.Int(0, 5)] + "\" interior=\"" +
           place.interior + "\" dimension=\"" + place.dimension +
           "\" count=\"1\" delay=\"30000\" posX=\"" + w.Coordinate() + "\" posY=\"" +
           w.Coordinate() + "\" posZ=\"" + w.Coordinate() +
           "\" rotX=\"0\" rotY=\"0\" rotZ=\"0\" />\n";
  }
}

}  // namespace

std::string GenerateMap(std::size_t entries, unsigned seed) {
  LineWriter writer(seed);
  std::string map = "<map name=\"harbour\">\n";
  // An estimate that saves regrowing the string, 20 MB for 100,000 entries; longer lines still
  // fit, as the string grows.
  map.reserve(entries * 200);
  for (std::size_t i = 0; i < entries; ++i) AppendEntry(map, i, writer);
  map += "</map>\n";
  return map;
}

}  // namespace bench

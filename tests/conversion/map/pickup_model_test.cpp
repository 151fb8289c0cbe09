/*
 * Checks the way from a pickup's type in a map to its model number, and the way back. A type is a
 * word or an integer; the integer goes through the weapon table, which replaces some numbers by a
 * model and leaves others as they are, and text that is neither raises a ConversionError. The last
 * test starts from models and feeds the type found for each back through the forward translation.
 * The tests share no state.
 */
#include "conversion/map/pickup_model.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>

#include "conversion/maps.h"

namespace conversion {
namespace {

TEST(WeaponPickupModel, MapsTheEdgesOfEveryRun) {
  // Within a run the model is the weapon number plus a fixed offset, so both ends pin it: 10 to 15
  // add 311, 16 to 18 add 326. Their neighbours 19, 21 and 47 come back unchanged.
  const std::pair<std::int32_t, std::int32_t> cases[] = {
      {1, 331},
      {2, 333},
      {8, 339},
      {9, 341},
      {10, 321},
      {15, 326},
      {16, 342},
      {18, 344},
      {19, 19},
      {21, 21},
      {22, 346},
      {26, 350},
      {27, 351},
      {29, 353},
      {30, 355},
      {31, 356},
      {32, 372},
      {33, 357},
      {45, 369},
      {46, 371},
      {47, 47},
      {0, 0},
      {-4, -4},
      {INT32_MAX, INT32_MAX},
      {INT32_MIN, INT32_MIN},
  };
  for (const auto& [weapon, model] : cases) EXPECT_EQ(WeaponPickupModel(weapon), model) << weapon;
}

TEST(PickupModelFor, TranslatesWords) {
  EXPECT_EQ(PickupModelFor("health"), "1240");
  EXPECT_EQ(PickupModelFor("armor"), "1242");
}

TEST(PickupModelFor, ReadsWholeIntegers) {
  // A hexadecimal number may fill all 32 bits and is then read as signed, and a minus in front
  // applies after that: -$FFFFFFFF is -1 negated, thus weapon 1, thus model 331.
  const std::pair<const char*, const char*> cases[] = {
      {"100", "100"},
      {"+100", "100"},
      {"   100", "100"},
      {"-100", "-100"},
      {"000100", "100"},
      {"31", "356"},
      {"$64", "100"},
      {"x64", "100"},
      {"X64", "100"},
      {"0x64", "100"},
      {"0X64", "100"},
      {"$1f", "356"},
      {"-$64", "-100"},
      {" +0x64", "100"},
      {"2147483647", "2147483647"},
      {"-2147483648", "-2147483648"},
      {"0x7FFFFFFF", "2147483647"},
      {"$80000000", "-2147483648"},
      {"$FFFFFFFF", "-1"},
      {"-$FFFFFFFF", "331"},
      {"$0000000000ffffffff", "-1"},
      {"0", "0"},
      {"-0", "0"},
  };
  for (const auto& [text, model] : cases) EXPECT_EQ(PickupModelFor(text), model) << text;
}

TEST(PickupModelFor, RejectsEverythingElseWithTheTextInTheMessage) {
  const char* const cases[] = {
      "",
      " ",
      "+",
      "-",
      "Health",
      "ARMOR",
      "weapon",
      "12 ",
      "1 2",
      "- 1",
      "--1",
      "+-1",
      "\t1",
      "1.5",
      "1e3",
      "12abc",
      "0b101",
      "2147483648",
      "-2147483649",
      "99999999999999999999",
      "$",
      "x",
      "0x",
      "$-1",
      "0x+1",
      "$g",
      "$123456789",
      "0x1FFFFFFFF",
      "\xEF\xBC\x91",
  };
  for (const char* text : cases) {
    try {
      const std::string model = PickupModelFor(text);
      ADD_FAILURE() << "'" << text << "' gave " << model;
    } catch (const ConversionError& error) {
      EXPECT_EQ(error.message(), "'" + std::string(text) + "' is not a valid integer value");
    }
  }
}

// Every model that a type gives is given back by the type found for it, and a model that no
// type gives has none.
TEST(PickupTypeFor, GivesATypeOfEveryModelATypeGives) {
  for (std::int64_t model :
       {std::int64_t{1240}, std::int64_t{1242}, std::int64_t{INT32_MIN}, std::int64_t{INT32_MAX}}) {
    const std::optional<std::string> type = PickupTypeFor(model);
    ASSERT_TRUE(type) << model;
    EXPECT_EQ(TryPickupModelFor(*type), std::to_string(model));
  }
  int without_type = 0;
  for (std::int32_t model = -50; model <= 2000; ++model) {
    const std::optional<std::string> type = PickupTypeFor(model);
    bool given = model == 1240 || model == 1242;
    // The runs' weapons and their models, 321 to 372, lie inside this range, and other numbers
    // give themselves, so a wider search would find no further type.
    for (std::int32_t weapon = -50; weapon <= 2000 && !given; ++weapon) {
      given = WeaponPickupModel(weapon) == model;
    }
    EXPECT_EQ(type.has_value(), given) << model;
    if (type) {
      EXPECT_EQ(TryPickupModelFor(*type), std::to_string(model)) << model;
    }
    without_type += type ? 0 : 1;
  }
  EXPECT_EQ(without_type, 43);  // 1 to 18 and 22 to 46, models of no type
  EXPECT_EQ(PickupTypeFor(331), "1");
  // The parameter can hold more than 32 bits, so a model beyond INT32_MAX must give nullopt and
  // not wrap round to INT32_MIN, which has a type.
  EXPECT_EQ(PickupTypeFor(std::int64_t{INT32_MAX} + 1), std::nullopt);
}

}  // namespace
}  // namespace conversion

#include "map_conversion.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <span>

#include "pickup_model.h"

namespace conversion {
namespace {

// Byte classes of a map line.
enum : std::uint8_t { kName = 1, kBlank = 2 };

constexpr std::array<std::uint8_t, 256> MakeByteClasses() {
  std::array<std::uint8_t, 256> classes{};
  for (int c = 'a'; c <= 'z'; ++c) classes[static_cast<std::size_t>(c)] = kName;
  for (int c = 'A'; c <= 'Z'; ++c) classes[static_cast<std::size_t>(c)] = kName;
  for (int c = '0'; c <= '9'; ++c) classes[static_cast<std::size_t>(c)] = kName;
  for (char c : {'_', '-', '.', ':'}) classes[static_cast<unsigned char>(c)] = kName;
  classes[' '] = kBlank;
  classes['\t'] = kBlank;
  return classes;
}

constexpr std::array<std::uint8_t, 256> kByteClasses = MakeByteClasses();

bool Is(char c, std::uint8_t byte_class) {
  return (kByteClasses[static_cast<unsigned char>(c)] & byte_class) != 0;
}

// One value of a call line: the attribute it is copied from and the text that follows it.
struct Step {
  std::string_view attribute;
  std::string_view suffix;
  bool pickup_type = false;  // translated by PickupModelFor instead of copied
};

struct RecordKind {
  std::string_view marker;
  std::string_view call;
  std::span<const Step> steps;
};

constexpr Step kObjectSteps[] = {
    {"model", ","}, {"posX", ","}, {"posY", ","}, {"posZ", ","},
    {"rotX", ","},  {"rotY", ","}, {"rotZ", ");"},
};
constexpr Step kVehicleSteps[] = {
    {"model", ","}, {"posX", ","}, {"posY", ","}, {"posZ", ","}, {"rotZ", ",-1,-1,60000);"},
};
constexpr Step kPickupSteps[] = {
    {"type", ",22,", true}, {"posX", ","}, {"posY", ","}, {"posZ", ");"},
};

// Tested in this order; the first kind whose marker the line holds wins.
constexpr RecordKind kRecordKinds[] = {
    {"object id=", "CreateObject(", kObjectSteps},
    {"vehicle id=", "CreateVehicle(", kVehicleSteps},
    {"pickup id=", "CreatePickup(", kPickupSteps},
};

constexpr std::size_t kMaxSteps = 7;
static_assert(std::size(kObjectSteps) <= kMaxSteps && std::size(kVehicleSteps) <= kMaxSteps &&
              std::size(kPickupSteps) <= kMaxSteps);

// A marker counts only where it begins a name, so "racepickup id=" is no pickup.
bool HoldsMarker(std::string_view line, std::string_view marker) {
  for (std::size_t at = line.find(marker); at != std::string_view::npos;
       at = line.find(marker, at + 1)) {
    if (at == 0 || !Is(line[at - 1], kName)) return true;
  }
  return false;
}

const RecordKind* KindOf(std::string_view line) {
  for (const RecordKind& kind : kRecordKinds) {
    if (HoldsMarker(line, kind.marker)) return &kind;
  }
  return nullptr;
}

// The values of `steps`' attributes in `line`, read left to right: a name that starts the
// line or follows a blank, then `=` and a quoted value, blanks allowed around the `=`. The scan
// resumes after the closing quote, so quoted text is never taken for a name. The first
// attribute of a name counts; a step whose attribute is absent gets no value.
struct AttributeValues {
  std::array<std::string_view, kMaxSteps> value;
  std::uint32_t found = 0;  // bit i: steps[i] has a value
};

AttributeValues ReadAttributes(std::string_view line, std::span<const Step> steps) {
  AttributeValues values;
  const std::uint32_t all = (1u << steps.size()) - 1;
  const char* const text = line.data();
  const std::size_t size = line.size();
  std::size_t at = 0;  // a place where a name may start
  while (at < size && values.found != all) {
    std::size_t name_end = at;
    while (name_end < size && Is(text[name_end], kName)) ++name_end;
    // Where the scan resumes; a failed attempt resumes right after the name, as blanks after
    // it may still be followed by one.
    std::size_t resume = name_end;
    if (name_end > at) {
      std::size_t next = name_end;
      while (next < size && Is(text[next], kBlank)) ++next;
      if (next < size && text[next] == '=') {
        ++next;
        while (next < size && Is(text[next], kBlank)) ++next;
        if (next < size && (text[next] == '"' || text[next] == '\'')) {
          const char* open = text + next;
          const auto* close = static_cast<const char*>(
              std::memchr(open + 1, *open, size - next - 1));
          if (close != nullptr) {
            const std::string_view name(text + at, name_end - at);
            for (std::size_t i = 0; i < steps.size(); ++i) {
              if ((values.found & (1u << i)) == 0 && steps[i].attribute == name) {
                values.value[i] =
                    std::string_view(open + 1, static_cast<std::size_t>(close - open - 1));
                values.found |= 1u << i;
                break;
              }
            }
            resume = static_cast<std::size_t>(close - text) + 1;
          }
        }
      }
    }
    // Only a place right after a blank can start the next name.
    while (resume < size && !Is(text[resume], kBlank)) ++resume;
    at = resume + 1;
  }
  return values;
}

}  // namespace

namespace {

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
    : std::runtime_error(InvalidIntegerMessage(type_text)) {}

bool ConvertMapLine(std::string_view line, std::string& out) {
  const RecordKind* kind = KindOf(line);
  if (kind == nullptr) return false;
  const AttributeValues values = ReadAttributes(line, kind->steps);

  // Translate before appending anything, so that a failure leaves `out` as it was.
  std::array<std::string, kMaxSteps> translated;
  for (std::size_t i = 0; i < kind->steps.size(); ++i) {
    if (kind->steps[i].pickup_type && (values.found & (1u << i)) != 0) {
      translated[i] = PickupModelFor(values.value[i]);
    }
  }

  out.append(kind->call);
  for (std::size_t i = 0; i < kind->steps.size(); ++i) {
    if ((values.found & (1u << i)) == 0) continue;
    out.append(kind->steps[i].pickup_type ? std::string_view(translated[i]) : values.value[i]);
    out.append(kind->steps[i].suffix);
  }
  return true;
}

void ConvertMapLines(const LineSource& input, LineSink& output) {
  std::string call;
  // The count is read afresh each time round, as the source may be the sink's own text.
  for (std::size_t i = 0; i < input.LineCount(); ++i) {
    call.clear();
    try {
      if (!ConvertMapLine(input.Line(i), call)) continue;
    } catch (ConversionError& error) {
      error.set_line_index(i);
      throw;
    }
    output.AppendLine(call);
  }
}

}  // namespace conversion

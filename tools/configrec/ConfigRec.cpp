/*
 * Turns a JSON description of a configuration record into the packed bytes of that record, and
 * those bytes into C++ source that embeds them. readSource parses the file and hands it to
 * recordValues, which checks the field names and has Converter build one value per field in the
 * order of GameConfig::RECORD_FIELDS. writeRecord then encodes the values as AMF3, compresses them
 * and scrambles them with a key made from an application id, which descriptorAppId can take from a
 * descriptor. Failures found along the way are thrown as RecordError, with the place in the source
 * where it is known.
 */
#include "tools/configrec/ConfigRec.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <optional>

#include "platform/core/Date.h"
#include "platform/core/Error.h"
#include "platform/core/RegExp.h"
#include "platform/utils/AMF3.h"
#include "platform/utils/ByteArray.h"
#include "shell/GameConfig.h"

namespace mossgate::configrec {

namespace fs = std::filesystem;
using flash::Value;
using json = nlohmann::ordered_json;
using quillhaven::core::GameConfig;

namespace {

// Being noreturn lets callers end a branch with it: convert needs no value after its default case,
// and date may leave ms unset there.
[[noreturn]] void fail(const std::string& where, const std::string& what) {
  throw RecordError(where + ": " + what);
}

std::vector<uint8_t> readFile(const fs::path& path, const std::string& where) {
  std::ifstream in(path, std::ios::binary);
  if (!in) fail(where, "cannot read '" + path.string() + "'");
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) fail(where, "cannot read '" + path.string() + "'");
  // Files named inside the source meet the same limit as the source itself. A file of exactly the
  // limit is accepted.
  if (bytes.size() > GameConfig::MAX_RECORD_LENGTH) fail(where, "'" + path.string() + "' is too large");
  return bytes;
}

// ---- Dates ----

// Days from 1970-01-01 to the given day of the proleptic Gregorian calendar.
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
  // Years are counted from March, which puts the leap day at the end, so January and February
  // belong to the year before.
  y -= m <= 2;
  // Division truncates toward zero, so negative years are shifted first to round down: January of
  // year 0 becomes y = -1, era -1 and year 399 of that era.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  // Days since 1 March. The fraction reproduces the month lengths: March gives 0, April 31, May
  // 61.
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // An era of 400 years has 146097 days. For 1970-01-01, y is 1969, era 4, yoe 369, doy 306 and
  // doe 135080; 4 * 146097 + 135080 is 719468, so the result is 0.
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

bool leapYear(int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// "YYYY-MM-DD", optionally followed by "THH:MM", ":SS", ".fff" and a zone
// ("Z", "+HH:MM", "-HHMM"); without a zone the time is UTC.
std::optional<double> parseDate(std::string_view s) {
  size_t i = 0;
  // Reads exactly n digits and moves i only on success, so a failed read consumes nothing.
  auto digits = [&](size_t n) -> std::optional<int> {
    if (i + n > s.size()) return std::nullopt;
    int v = 0;
    for (size_t k = 0; k < n; ++k) {
      char c = s[i + k];
      if (c < '0' || c > '9') return std::nullopt;
      v = v * 10 + (c - '0');
    }
    i += n;
    return v;
  };
  auto literal = [&](char c) {
    if (i < s.size() && s[i] == c) {
      ++i;
      return true;
    }
    return false;
  };
  auto year = digits(4);
  if (!year || !literal('-')) return std::nullopt;
  auto month = digits(2);
  if (!month || !literal('-')) return std::nullopt;
  auto day = digits(2);
  // The month is checked before it is used as an index into kDays.
  if (!day || *month < 1 || *month > 12) return std::nullopt;
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // February gets its extra day here, so 2024-02-29 passes and 2023-02-29 is refused.
  int monthDays = kDays[*month - 1] + (*month == 2 && leapYear(*year) ? 1 : 0);
  if (*day < 1 || *day > monthDays) return std::nullopt;
  double ms = static_cast<double>(daysFromCivil(*year, static_cast<unsigned>(*month), static_cast<unsigned>(*day))) *
              86400000.0;
  // A date alone means midnight UTC.
  if (i == s.size()) return ms;
  if (!literal('T')) return std::nullopt;
  auto hour = digits(2);
  if (!hour || !literal(':')) return std::nullopt;
  auto minute = digits(2);
  if (!minute || *hour > 23 || *minute > 59) return std::nullopt;
  int second = 0, millis = 0;
  if (literal(':')) {
    auto sec = digits(2);
    if (!sec || *sec > 59) return std::nullopt;
    second = *sec;
    if (literal('.')) {
      size_t start = i;
      while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
      if (i == start) return std::nullopt;
      // The fraction is cut or padded to three digits: ".5" becomes 500 milliseconds and ".123987"
      // becomes 123, without rounding.
      std::string frac(s.substr(start, std::min<size_t>(i - start, 3)));
      frac.resize(3, '0');
      millis = std::stoi(frac);
    }
  }
  ms += ((*hour * 60.0 + *minute) * 60.0 + second) * 1000.0 + millis;
  if (literal('Z')) return i == s.size() ? std::optional<double>(ms) : std::nullopt;
  if (i == s.size()) return ms;
  int sign = literal('+') ? 1 : literal('-') ? -1 : 0;
  if (sign == 0) return std::nullopt;
  auto zh = digits(2);
  // The colon is optional, so the result is ignored and both "+02:00" and "+0200" are read.
  literal(':');
  auto zm = digits(2);
  if (!zh || !zm || *zh > 23 || *zm > 59 || i != s.size()) return std::nullopt;
  // A zone ahead of UTC is subtracted: 10:00+02:00 is 120 minutes earlier in UTC, 08:00.
  return ms - sign * (*zh * 60.0 + *zm) * 60000.0;
}

// ---- Base64 ----

std::optional<std::vector<uint8_t>> decodeBase64(std::string_view text) {
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  std::vector<uint8_t> out;
  uint32_t acc = 0;
  int bits = 0;
  size_t symbols = 0, padding = 0;
  for (char c : text) {
    // White space may stand anywhere, so long text can be wrapped over several lines.
    if (c == ' ' || c == '\n' || c == '\r' || c == '\t') continue;
    if (c == '=') {
      ++padding;
      continue;
    }
    int v = value(c);
    if (v < 0 || padding > 0) return std::nullopt;  // a stray character, or data after padding
    ++symbols;
    // Old bits shift out of the top of the unsigned accumulator and do no harm, since only the low
    // eight bits after the shift are stored. For "TWE=", 19 and 22 make 1238, and 1238 >> 4 is 77;
    // adding 4 gives 79236, and 79236 >> 2 has the low byte 97. The two bits left over are
    // dropped.
    acc = (acc << 6) | static_cast<uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<uint8_t>(acc >> bits));
    }
  }
  // A lone symbol cannot make a byte; padding, when written, completes a quad.
  if (symbols % 4 == 1 || padding > 2 || (padding > 0 && (symbols + padding) % 4 != 0)) return std::nullopt;
  return out;
}

// ---- JSON to values ----

class Converter {
 public:
  Converter(fs::path baseDir, std::vector<fs::path>* filesRead)
      : baseDir_(std::move(baseDir)), filesRead_(filesRead) {}

  // The where text grows with each level, as in "name[2].key", so an error points at the exact
  // value.
  Value convert(const json& j, const std::string& where) {
    switch (j.type()) {
      case json::value_t::null:
        return Value::null();
      case json::value_t::boolean:
        return Value(j.get<bool>());
      case json::value_t::number_integer:
        // Integers become doubles, so those beyond 2^53 may lose their last digits.
        return Value(static_cast<double>(j.get<int64_t>()));
      case json::value_t::number_unsigned:
        return Value(static_cast<double>(j.get<uint64_t>()));
      case json::value_t::number_float:
        return Value(j.get<double>());
      case json::value_t::string:
        return Value(j.get<std::string>());
      case json::value_t::array: {
        flash::ValueList items;
        for (size_t i = 0; i < j.size(); ++i) items.push_back(convert(j[i], where + "[" + std::to_string(i) + "]"));
        return Value::array(std::move(items));
      }
      case json::value_t::object:
        return convertObject(j, where);
      default:
        fail(where, "a value JSON cannot hold here");
    }
  }

 private:
  Value convertObject(const json& j, const std::string& where) {
    // "date", "base64" and "file" have their special meaning only as the sole key of an object.
    // With a second key beside them they are ordinary properties.
    if (j.size() == 1) {
      auto only = j.begin();
      const std::string key = only.key();
      const json& v = only.value();
      if (key == "date") return date(v, where);
      if (key == "base64") {
        if (!v.is_string()) fail(where, "\"base64\" takes a string");
        auto bytes = decodeBase64(v.get<std::string>());
        if (!bytes) fail(where, "bad base64");
        return Value(std::make_shared<flash::utils::ByteArray>(std::move(*bytes)));
      }
      if (key == "file") {
        if (!v.is_string()) fail(where, "\"file\" takes a path");
        // A relative path starts from the base folder, while an absolute one replaces it, as the
        // path operator does.
        fs::path path = baseDir_ / v.get<std::string>();
        auto bytes = readFile(path, where);
        // Recorded only after a successful read, and only when the caller passed a list.
        if (filesRead_) filesRead_->push_back(path);
        return Value(std::make_shared<flash::utils::ByteArray>(std::move(bytes)));
      }
    }
    Value obj = Value::object();
    for (const auto& [key, v] : j.items()) obj.set(key, convert(v, where + "." + key));
    return obj;
  }

  static Value date(const json& v, const std::string& where) {
    double ms;
    if (v.is_number()) {
      ms = v.get<double>();
      if (!std::isfinite(ms)) fail(where, "a date needs a finite number of milliseconds");
    } else if (v.is_string()) {
      auto parsed = parseDate(v.get<std::string>());
      if (!parsed) fail(where, "bad date '" + v.get<std::string>() + "' (use 2024-05-01T00:00:00Z)");
      ms = *parsed;
    } else {
      fail(where, "\"date\" takes a date text or epoch milliseconds");
    }
    return Value(std::make_shared<flash::Date>(ms));
  }

  fs::path baseDir_;
  std::vector<fs::path>* filesRead_;
};

}  // namespace

std::vector<Value> recordValues(const json& source, const fs::path& baseDir, std::vector<fs::path>* filesRead) {
  if (!source.is_object()) throw RecordError("the source must be a JSON object of field names and values");
  const auto& fields = GameConfig::RECORD_FIELDS;
  size_t count = fields.size();
  // All keys are checked before any value is converted, so a misspelt name fails before any
  // referenced file is read.
  for (const auto& [key, v] : source.items()) {
    if (key == "_cutAfter") {
      // An unsigned number too large for int64_t turns negative in the conversion and is refused
      // with the other negatives. A number such as 3.0 is not an integer here.
      if (!v.is_number_integer() || v.get<int64_t>() < 0 || v.get<int64_t>() > static_cast<int64_t>(fields.size()))
        fail(key, "takes a whole number from 0 to " + std::to_string(fields.size()));
      count = static_cast<size_t>(v.get<int64_t>());
    } else if (std::find(fields.begin(), fields.end(), key) == fields.end()) {
      fail(key, "not a field of the record");
    }
  }
  Converter converter(baseDir, filesRead);
  std::vector<Value> values;
  // The record is positional, so the order comes from RECORD_FIELDS and not from the JSON. A
  // missing field becomes null to keep later ones in place, and fields past the cut are neither
  // converted nor have their files read.
  for (size_t i = 0; i < count; ++i) {
    const std::string name(fields[i]);
    auto it = source.find(name);
    values.push_back(it == source.end() ? Value::null() : converter.convert(*it, name));
  }
  return values;
}

std::vector<Value> readSource(const fs::path& jsonFile, std::vector<fs::path>* filesRead) {
  auto bytes = readFile(jsonFile, jsonFile.string());
  json source;
  try {
    source = json::parse(bytes.begin(), bytes.end());
  } catch (const json::parse_error& e) {
    fail(jsonFile.string(), e.what());
  }
  try {
    // File references are resolved against the folder of the JSON file, not the working directory.
    return recordValues(source, jsonFile.parent_path(), filesRead);
  } catch (const RecordError& e) {
    // Puts the file name in front of the field path the inner error already carries.
    fail(jsonFile.string(), e.what());
  }
}

std::vector<uint8_t> writeRecord(std::span<const Value> values, std::string_view appId) {
  flash::utils::ByteArray data;
  try {
    for (const Value& v : values) {
      std::vector<uint8_t> encoded;
      flash::amf3::encode(v, encoded);
      data.writeRaw(encoded.data(), encoded.size());
    }
  } catch (const flash::Error& e) {
    throw RecordError(std::string("cannot serialise the values: ") + e.what());
  }
  // The limit applies to the encoded size before compression, so data that would compress well is
  // still refused.
  if (data.length() > GameConfig::MAX_RECORD_LENGTH)
    throw RecordError("the record is larger than its reader accepts");
  data.compress("zlib");
  std::vector<uint8_t> record = std::move(data.bytes());
  // Scrambling comes last, over the compressed bytes, so a reader has to undo it before it can
  // inflate them.
  GameConfig::scramble(record, GameConfig::keyFromAppId(appId));
  return record;
}

std::string descriptorAppId(std::string_view descriptorText) {
  // The lazy group stops at the first closing tag, so with several ids the first match is taken.
  flash::RegExp idPattern("<id>(.*?)<\\/id>");
  auto found = idPattern.exec(descriptorText);
  if (!found || found->groups.size() < 2 || !found->groups[1])
    throw RecordError("the application descriptor has no <id> on one line");
  return *found->groups[1];
}

std::string cppSource(std::span<const uint8_t> record, const std::string& function) {
  static const char* hex = "0123456789abcdef";
  std::string out;
  out.reserve(record.size() * 4 + 512);
  out += "// Made by configrec at build time from a configuration record source.\n";
  out += "#include <cstdint>\n#include <span>\n\nnamespace mossgate::assets {\n\nnamespace {\n";
  out += "const char kRecord[] =\n";
  // Each run of 64 bytes becomes one string literal, and the compiler joins adjacent literals into
  // one array.
  for (size_t i = 0; i < record.size(); i += 64) {
    out += "    \"";
    for (size_t j = i; j < std::min(record.size(), i + 64); ++j) {
      // Every byte is written as an escape, even printable ones. A hex escape runs on over any hex
      // digits after it, so a plain "a" following one would be swallowed.
      out += "\\x";
      out += hex[record[j] >> 4];
      out += hex[record[j] & 15];
    }
    out += "\"\n";
  }
  // An empty record still needs a literal to initialise the array.
  if (record.empty()) out += "    \"\"\n";
  out += "    ;\n}  // namespace\n\n";
  out += "std::span<const uint8_t> " + function + "() {\n";
  // The literal ends in a zero byte that is not part of the record, hence the minus one; an empty
  // record gives length 0.
  out += "  return {reinterpret_cast<const uint8_t*>(kRecord), sizeof(kRecord) - 1};\n}\n\n";
  out += "}  // namespace mossgate::assets\n";
  return out;
}

}  // namespace mossgate::configrec

#pragma once
// The configuration-record writer: turns a readable JSON source into the
// scrambled record that quillhaven::core::GameConfig reads.
//
// The source is one JSON object whose keys are the record's field names
// (GameConfig::RECORD_FIELDS), in any order; a field left out is written as
// null. Values:
//   null, true/false, numbers, strings    as they are (a number with a
//                                         fraction stays a double)
//   [ ... ]                               an Array
//   {"date": "2024-05-01T00:00:00Z"}      a Date (also "2024-05-01",
//   {"date": 1714521600000}                "...T12:30", "...+02:00"; no zone
//                                          means UTC), or epoch milliseconds
//   {"base64": "iVBORw0K..."}             a ByteArray
//   {"file": "icon.png"}                  a ByteArray with the file's bytes,
//                                         the path relative to the source
//   any other object                      a plain object, keys in order
// The three special forms are objects with that one key only.
// "_cutAfter": N writes only the first N values (a record that ends early).
//
// The record: the values in AMF3, one after the other, zlib-compressed,
// then XOR-ed with the key made from the application id as the reader makes
// it (GameConfig::keyFromAppId, GameConfig::scramble).

#include <cstdint>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/core/Value.h"

namespace mossgate::configrec {

// A source that cannot be turned into a record; the message says where.
class RecordError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The record's values in order, from a parsed source; `baseDir` resolves
// {"file": ...}. Every file read is added to `filesRead` when given. Throws
// RecordError.
std::vector<flash::Value> recordValues(const nlohmann::ordered_json& source, const std::filesystem::path& baseDir,
                                       std::vector<std::filesystem::path>* filesRead = nullptr);
// The same from a source file.
std::vector<flash::Value> readSource(const std::filesystem::path& jsonFile,
                                     std::vector<std::filesystem::path>* filesRead = nullptr);

// The record holding `values`, scrambled for the application id `appId` (the
// descriptor's id, platform prefix and all).
std::vector<uint8_t> writeRecord(std::span<const flash::Value> values, std::string_view appId);

// The application id in a descriptor's text, found as the reader finds it.
// Throws RecordError when there is none.
std::string descriptorAppId(std::string_view descriptorText);

// A C++ source defining `std::span<const uint8_t> mossgate::assets::<function>()`
// that returns the record.
std::string cppSource(std::span<const uint8_t> record, const std::string& function);

}  // namespace mossgate::configrec

// Feeds arbitrary bytes to the reader of the store document. Whatever the
// bytes, reading must end with the document or a script error; a crash, a
// sanitizer report, a leak or a hang is a bug, and so is a document whose
// game list is empty or not a list, or a game entry that is there and gives
// no record.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "modules/appstore/DataManager.h"
#include "platform/core/Error.h"

using quillhaven::modules::appstore::DataManager;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  DataManager::Document doc;
  try {
    doc = DataManager::readDocument(text);
  } catch (const flash::Error&) {
    return 0;
  }
  if (!doc.games.isUndefined()) {
    if (!doc.games.isArray() || doc.games.length() == 0) std::abort();
    for (size_t i = 0; i < doc.games.length(); ++i) {
      const auto entry = doc.games.at(i);
      if (!entry.isNullish() && !DataManager::parseGameItem(entry)) std::abort();
    }
  }
  if (doc.promots && doc.promots->empty()) std::abort();
  return 0;
}

#pragma once
// Named byte items kept encrypted for this installation.

#include <memory>
#include <string>

#include "platform/utils/ByteArray.h"

namespace flash::data {

class EncryptedLocalStore {
 public:
  // The item, or null when there is none (or it does not decrypt).
  static std::shared_ptr<utils::ByteArray> getItem(const std::string& name);
  // Throws IOError when the item cannot be written. Strong binding is
  // accepted and has no further effect.
  static void setItem(const std::string& name, const utils::ByteArray& data, bool stronglyBound = false);
  static void removeItem(const std::string& name);
  static void reset();
};

}  // namespace flash::data

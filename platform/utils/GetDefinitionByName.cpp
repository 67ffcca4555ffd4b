#include "platform/utils/GetDefinitionByName.h"

#include "platform/core/Error.h"
#include "platform/display/SymbolRegistry.h"

namespace flash::utils {

Definition getDefinitionByName(const std::string& name) {
  auto& registry = display::SymbolRegistry::instance();
  std::string found;
  if (registry.has(name)) {
    found = name;
  } else if (auto dot = name.rfind('.'); dot != std::string::npos) {
    // The dotted form of a qualified name.
    std::string qualified = name.substr(0, dot) + "::" + name.substr(dot + 1);
    if (registry.has(qualified)) found = qualified;
  }
  if (found.empty()) throw ReferenceError("Error #1065: Variable " + name + " is not defined.", 1065);
  return [found] { return display::SymbolRegistry::instance().create(found); };
}

}  // namespace flash::utils

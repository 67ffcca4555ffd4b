/*
 * Turns a name into a factory, trying the symbol registry with the name as given, then with its
 * last dot replaced, then the sound library; the lookup happens at once, the creation at each call
 * of the factory.
 */
#include "platform/utils/GetDefinitionByName.h"

#include "platform/core/Error.h"
#include "platform/display/SymbolRegistry.h"
#include "platform/media/Sound.h"
#include "platform/media/SoundLibrary.h"

namespace flash::utils {

Definition getDefinitionByName(const std::string& name) {
  auto& registry = display::SymbolRegistry::instance();
  std::string found;
  if (registry.has(name)) {
    found = name;
  } else if (auto dot = name.rfind('.'); dot != std::string::npos) {
    // The dotted form of a qualified name.
    std::string qualified = name.substr(0, dot) + "::" + name.substr(dot + 1);
    // Only the last dot changes, so "a.b.C" is looked up as "a.b::C".
    if (registry.has(qualified)) found = qualified;
  }
  if (found.empty() && media::SoundLibrary::instance().has(name))
    return [name]() -> std::shared_ptr<ScriptObject> { return std::make_shared<media::Sound>(name); };
  if (found.empty()) throw ReferenceError("Error #1065: Variable " + name + " is not defined.", 1065);
  return [found]() -> std::shared_ptr<ScriptObject> { return display::SymbolRegistry::instance().create(found); };
}

}  // namespace flash::utils

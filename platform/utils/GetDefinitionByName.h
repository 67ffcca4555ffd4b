#pragma once
// Looking up a library symbol or linked class by its name, as scripts do:
//
//   auto make = flash::utils::getDefinitionByName("Mossgate_fla::Symbol21_159");
//   auto clip = make();

#include <functional>
#include <string>

#include "platform/core/ScriptObject.h"

namespace flash::utils {

using Definition = std::function<std::shared_ptr<ScriptObject>()>;

// A factory for the symbol: each call creates its linked class, or a plain
// clip of its timeline; for a sound symbol, a new Sound of that class.
// "pkg.Name" and "pkg::Name" both find "pkg::Name".
// Throws ReferenceError #1065 for an unknown name.
Definition getDefinitionByName(const std::string& name);

}  // namespace flash::utils

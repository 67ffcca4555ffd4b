#pragma once
// Looking up a library symbol or linked class by its name, as scripts do:
//
//   auto make = flash::utils::getDefinitionByName("Mossgate_fla::Symbol21_159");
//   auto clip = make();

#include <functional>
#include <string>

#include "platform/display/DisplayObject.h"

namespace flash::utils {

using Definition = std::function<display::DisplayObjectPtr()>;

// A factory for the symbol: each call creates its linked class, or a plain
// clip of its timeline. "pkg.Name" and "pkg::Name" both find "pkg::Name".
// Throws ReferenceError #1065 for an unknown name.
Definition getDefinitionByName(const std::string& name);

}  // namespace flash::utils

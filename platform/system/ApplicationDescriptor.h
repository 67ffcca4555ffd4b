#pragma once
// The application descriptor (assets/application.xml), built into the program.

#include <string>
#include <string_view>

namespace flash::desktop {

const std::string& builtInApplicationDescriptor();

// The text of the first <tag>…</tag> in `xml`, trimmed; empty when there is none.
std::string descriptorElement(std::string_view xml, std::string_view tag);

}  // namespace flash::desktop

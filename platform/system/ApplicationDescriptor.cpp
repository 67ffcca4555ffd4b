#include "platform/system/ApplicationDescriptor.h"

// The descriptor's bytes go into the program as they are: the assembler finds
// assets/application.xml through the source root, which is on the include
// path. (The build does not know about this dependency: after editing the
// descriptor, touch this file; the tests compare the two.)
asm(R"(
  .section .rodata
  .balign 16
  .global mossgate_application_xml_begin
mossgate_application_xml_begin:
  .incbin "assets/application.xml"
  .global mossgate_application_xml_end
mossgate_application_xml_end:
  .byte 0
  .previous
)");

extern "C" const char mossgate_application_xml_begin[];
extern "C" const char mossgate_application_xml_end[];

namespace flash::desktop {

const std::string& builtInApplicationDescriptor() {
  static const std::string text(mossgate_application_xml_begin, mossgate_application_xml_end);
  return text;
}

std::string descriptorElement(std::string_view xml, std::string_view tag) {
  const std::string open = "<" + std::string(tag) + ">";
  const std::string close = "</" + std::string(tag) + ">";
  size_t b = xml.find(open);
  if (b == std::string_view::npos) return {};
  b += open.size();
  size_t e = xml.find(close, b);
  if (e == std::string_view::npos) return {};
  std::string_view v = xml.substr(b, e - b);
  const char* space = " \t\r\n";
  size_t first = v.find_first_not_of(space);
  if (first == std::string_view::npos) return {};
  return std::string(v.substr(first, v.find_last_not_of(space) - first + 1));
}

}  // namespace flash::desktop

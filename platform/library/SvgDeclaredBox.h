#pragma once
// The size an SVG document declares on its root element, read without
// parsing the document (the art is read in full when first drawn).

#include <optional>
#include <string_view>

#include "platform/geom/Geom.h"

namespace flash::library {

// The user-space box an SVG document's root element declares: its viewBox,
// or (0, 0, width, height) for plain numbers or px lengths. Empty when the
// root element cannot be found or declares neither (the full parse decides
// then). Reads only the root element's start tag.
std::optional<geom::Rectangle> svgDeclaredBox(std::string_view svg);

}  // namespace flash::library

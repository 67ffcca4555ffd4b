#pragma once
// How a text field is drawn; the renderer calls this for every TextField.

typedef struct _cairo cairo_t;

namespace flash::text {

class TextField;

// Paints the field (background, border, text) in its own coordinate space.
void paintTextField(cairo_t* cr, const TextField& field);

}  // namespace flash::text

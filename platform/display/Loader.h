#pragma once
// Loads a movie or an image from memory and shows it as its one child.
//
//   auto loader = std::make_shared<Loader>();
//   loader->contentLoaderInfo()->addEventListener(Event::COMPLETE, ...);
//   loader->loadBytes(bytes);   // a symbol library blob, or PNG/JPEG/GIF data

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/display/DisplayObjectContainer.h"
#include "platform/display/LoaderInfo.h"

namespace flash::display {

class Loader : public DisplayObjectContainer {
  FLASH_CLASS()
 public:
  Loader();
  ~Loader() override;

  std::shared_ptr<LoaderInfo> contentLoaderInfo() const { return info_; }
  // What the last load made, or null.
  DisplayObjectPtr content() const { return content_; }

  // Recognises a symbol library (its symbols are registered, and the content
  // is a new instance of its root symbol) or image bytes (the content is a
  // Bitmap). The work happens on the next turn of the loop: then
  // contentLoaderInfo dispatches INIT and COMPLETE, or IO_ERROR for bytes it
  // cannot use. A load replaces what an earlier one made.
  void loadBytes(const std::vector<uint8_t>& bytes);
  // Removes the content.
  void unload();

 private:
  void finish(const std::vector<uint8_t>& bytes);

  std::shared_ptr<LoaderInfo> info_;
  DisplayObjectPtr content_;
  unsigned pending_ = 0;
};

}  // namespace flash::display

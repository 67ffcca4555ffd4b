/*
 * Records the load progress, address, size and frame rate of a movie, along with the dispatcher
 * that listeners for its uncaught errors attach to. The values come in through plain setters,
 * which neither check them nor dispatch an event.
 */
#pragma once

#include <memory>
#include <string>

#include "platform/events/UncaughtErrorEvent.h"

namespace flash::display {

class DisplayObject;

// Facts about a loaded movie, and where its uncaught errors are reported.
class LoaderInfo : public events::EventDispatcher {
  FLASH_CLASS()
 public:
  LoaderInfo();
  double bytesLoaded() const { return bytesLoaded_; }
  double bytesTotal() const { return bytesTotal_; }
  void setBytes(double loaded, double total) { bytesLoaded_ = loaded; bytesTotal_ = total; }
  std::string url() const { return url_; }
  void setUrl(std::string u) { url_ = std::move(u); }
  double frameRate() const { return frameRate_; }
  void setFrameRate(double f) { frameRate_ = f; }
  double width() const { return width_; }
  double height() const { return height_; }
  void setSize(double w, double h) { width_ = w; height_ = h; }
  std::shared_ptr<events::UncaughtErrorEvents> uncaughtErrorEvents() const { return uncaught_; }
  std::shared_ptr<DisplayObject> content() const { return content_.lock(); }
  void setContent(const std::shared_ptr<DisplayObject>& c) { content_ = c; }

 private:
  double bytesLoaded_ = 0, bytesTotal_ = 0;
  std::string url_;
  double frameRate_ = 30, width_ = 0, height_ = 0;
  std::shared_ptr<events::UncaughtErrorEvents> uncaught_;
  // Weak, so this record doesn't keep the loaded content alive. content() returns null once the
  // last owner elsewhere has let go.
  std::weak_ptr<DisplayObject> content_;
};

}  // namespace flash::display

#pragma once
// A piece of cross-promotion that the corner button can open: it reports
// its state with ModuleEvents ("ready", "open", "close") from dispatcher().

#include "platform/events/EventDispatcher.h"

namespace quillhaven::modules {

class IModule {
 public:
  virtual ~IModule() = default;
  // Prepares the module; the button calls it once, after it has subscribed.
  virtual void init() = 0;
  virtual bool isReady() const = 0;
  virtual void open() = 0;
  virtual bool isOpen() const = 0;
  virtual void close() = 0;
  virtual flash::events::EventDispatcher& dispatcher() = 0;
};

}  // namespace quillhaven::modules

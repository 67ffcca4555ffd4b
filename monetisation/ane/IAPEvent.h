#pragma once
// The purchase adapter's announcement of a product bought: "purchaseSuccess"
// with the product id as its data.

#include <string>

#include "platform/core/Value.h"
#include "platform/events/Event.h"

namespace quillhaven::core::ane {

class IAPEvent : public flash::events::Event {
  FLASH_CLASS()
 public:
  static constexpr const char* PURCHASE_SUCCESS = "purchaseSuccess";

  explicit IAPEvent(std::string type, flash::Value data = flash::Value::null(), bool bubbles = false,
                    bool cancelable = false)
      : Event(std::move(type), bubbles, cancelable), _data(std::move(data)) {}
  const flash::Value& data() const { return _data; }

 private:
  flash::Value _data;
};

}  // namespace quillhaven::core::ane

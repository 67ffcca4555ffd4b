#pragma once
// What a script asks to load or open: an address, a method and its data.

#include <memory>
#include <string>

#include "platform/core/ScriptObject.h"

namespace flash::net {

namespace URLRequestMethod {
inline constexpr const char* GET = "GET";
inline constexpr const char* POST = "POST";
}  // namespace URLRequestMethod

class URLRequest : public ScriptObject {
  FLASH_CLASS()
 public:
  explicit URLRequest(std::string url = "") : url(std::move(url)) {}
  static std::shared_ptr<URLRequest> make(std::string url) { return std::make_shared<URLRequest>(std::move(url)); }

  std::string url;
  std::string method = URLRequestMethod::GET;
  Value data;
  std::string contentType = "application/x-www-form-urlencoded";
};

}  // namespace flash::net

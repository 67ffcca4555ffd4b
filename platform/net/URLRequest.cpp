/*
 * Describes URLRequest to the script runtime: its fields are registered by name in a ClassInfo
 * that is built on the first call and shared by later ones.
 */
#include "platform/net/URLRequest.h"

namespace flash::net {

ClassInfo& URLRequest::classInfo() {
  static ClassInfo ci = ClassBuilder<URLRequest>("flash.net::URLRequest", &ScriptObject::classInfo())
                            .field("url", &URLRequest::url)
                            .field("method", &URLRequest::method)
                            .field("data", &URLRequest::data)
                            .field("contentType", &URLRequest::contentType)
                            .build();
  return ci;
}

}  // namespace flash::net

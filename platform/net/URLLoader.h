#pragma once
// Downloads what a URLRequest addresses, in the background, and reports the
// result as events dispatched from the runtime's frame loop (never from
// inside load()):
//   HTTPStatusEvent::HTTP_STATUS  once the transfer ended with an HTTP status
//   Event::COMPLETE               a 2xx reply; `data` holds the body
//   IOErrorEvent::IO_ERROR        anything else: a status outside 2xx, a
//                                 connection failure, a time-out, a reply
//                                 larger than maxBytes, a malformed address,
//                                 an address holding a NUL character (refused
//                                 whole: never fetched up to the NUL)
//   SecurityErrorEvent::SECURITY_ERROR  a scheme other than http or https
//                                 (also one a redirect leads to)
// An IO_ERROR's text ends in why, after the address: "Error #2032: Stream
// Error. URL: ADDRESS (WHY)", WHY being "HTTP status N", "timed out after N
// ms", "reply larger than N bytes", "connection refused" or libcurl's words.
// ADDRESS, in these texts and in a SECURITY_ERROR's, is the request's
// address without its query and fragment (WebAddress::withoutQuery): the
// query carries the device's id, and no failure message shows it; libcurl's
// words go without any query too.
//
// Transfers run on a worker thread (libcurl's multi interface); the frame
// loop collects finished ones. While one is in flight a virtual clock keeps
// to real time (utils::RealTimePacing), and a result comes no earlier on the
// clock than the transfer took in real time: the time-outs below mean the
// same on both clocks.

#include <cstddef>
#include <memory>
#include <string>

#include "platform/events/EventDispatcher.h"
#include "platform/net/URLRequest.h"

namespace flash::net {

namespace URLLoaderDataFormat {
inline constexpr const char* TEXT = "text";            // data: String
inline constexpr const char* BINARY = "binary";        // data: ByteArray
inline constexpr const char* VARIABLES = "variables";  // data: URLVariables
}  // namespace URLLoaderDataFormat

class URLLoader : public events::EventDispatcher {
  FLASH_CLASS()
 public:
  explicit URLLoader(std::shared_ptr<URLRequest> request = nullptr);
  ~URLLoader() override;
  static std::shared_ptr<URLLoader> make(std::shared_ptr<URLRequest> request = nullptr) {
    return std::make_shared<URLLoader>(std::move(request));
  }

  std::string dataFormat = URLLoaderDataFormat::TEXT;
  Value data;
  double bytesLoaded = 0;
  double bytesTotal = 0;

  // Starts a transfer; a transfer still running is dropped first (as close()).
  // GET sends request->data (URLVariables or a string) as the query; POST
  // sends it as the body with request->contentType. A "variables" reply that
  // does not decode is an IO_ERROR.
  void load(const std::shared_ptr<URLRequest>& request);
  // Drops the running transfer; none of its events will come.
  void close();
  // True from load() until its last event was dispatched or close().
  bool loading() const { return id_ != 0; }

  // ---- limits for every transfer started afterwards ----
  static constexpr long kDefaultConnectTimeoutMs = 10000;
  static constexpr long kDefaultTotalTimeoutMs = 30000;
  static constexpr size_t kDefaultMaxBytes = size_t{4} << 20;
  static long connectTimeoutMs();
  static long totalTimeoutMs();
  static size_t maxBytes();
  static void setConnectTimeoutMs(long ms);
  static void setTotalTimeoutMs(long ms);
  static void setMaxBytes(size_t bytes);
  // Back to the defaults above.
  static void resetLimits();

  // Transfers started and not yet delivered or closed (all loaders).
  static size_t activeCount();

 private:
  friend struct LoaderAccess;
  uint64_t id_ = 0;
};

}  // namespace flash::net

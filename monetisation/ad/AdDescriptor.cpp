/*
 * Downloads and checks the small JSON record that describes an ad page. The fetch ends in one
 * callback for success and failure alike, and only a completed download is handed to the parser.
 */
#include "monetisation/ad/AdDescriptor.h"

#include <nlohmann/json.hpp>

#include "platform/core/Json.h"
#include "platform/events/ErrorEvent.h"
#include "platform/net/URLLoader.h"
#include "platform/net/URLVariables.h"
#include "shell/GameUtils.h"

namespace quillhaven::core::ad {

std::optional<AdDescriptor> AdDescriptor::parse(std::string_view text) {
  const auto doc = flash::json::read(text);
  if (!doc || !doc->is_object()) return std::nullopt;
  AdDescriptor d;
  d.data = flash::json::fromJson(*doc);
  const flash::Value w = d.data.get("w"), h = d.data.get("h"), url = d.data.get("url");
  // Tests the raw values, not the converted numbers. A width of 0 is rejected, but the text "0" is
  // truthy, passes, and is read as 0, which means full screen.
  if (!w.toBoolean() || !h.toBoolean() || !url.toBoolean()) return std::nullopt;
  d.w = w.toInt();
  d.h = h.toInt();
  d.url = url.toString();
  // An address that reads as no text (an empty list) addresses nothing.
  if (d.url.empty()) return std::nullopt;
  return d;
}

std::shared_ptr<flash::net::URLLoader> AdDescriptor::fetch(const std::string& url,
                                                          std::function<void(std::optional<AdDescriptor>)> done) {
  auto loader = flash::net::URLLoader::make();
  // The loader holds the listener, so a strong pointer inside it would form a cycle and keep the
  // loader alive after the caller dropped it.
  std::weak_ptr<flash::net::URLLoader> weak = loader;
  auto finished = flash::events::Listener::fromFunction([weak, done](flash::events::Event& event) {
    // The locked pointer also keeps the loader alive while done runs, even if done drops the
    // caller's pointer to it.
    auto l = weak.lock();
    if (!l) return;
    std::optional<AdDescriptor> d;
    // The same listener serves the error events, which leave the descriptor empty.
    if (event.type() == flash::events::Event::COMPLETE) d = parse(l->data.toString());
    done(std::move(d));
  });
  loader->addEventListener(flash::events::Event::COMPLETE, finished);
  loader->addEventListener(flash::events::IOErrorEvent::IO_ERROR, finished);
  loader->addEventListener(flash::events::SecurityErrorEvent::SECURITY_ERROR, finished);
  auto request = flash::net::URLRequest::make(url);
  request->data = flash::Value(GameUtils::getRequestVariables());
  // Started after the listeners are in place, so that no result can come before them.
  loader->load(request);
  // The caller must keep this pointer until done has been called.
  return loader;
}

}  // namespace quillhaven::core::ad

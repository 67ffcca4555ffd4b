#pragma once
// Loads a movie or an image from memory and shows it as its one child.
//
//   auto loader = std::make_shared<Loader>();
//   loader->contentLoaderInfo()->addEventListener(Event::COMPLETE, ...);
//   loader->loadBytes(bytes);   // a symbol library blob, or PNG/JPEG/GIF data
//   loader->load(URLRequest::make("http://127.0.0.1:8765/icon.png"));  // a picture over HTTP

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/display/DisplayObjectContainer.h"
#include "platform/display/ImageDecodeQueue.h"
#include "platform/display/ImageDecoder.h"
#include "platform/display/LoaderInfo.h"

namespace flash::net {
class URLLoader;
class URLRequest;
}  // namespace flash::net

namespace flash::display {

class BitmapData;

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
  // Downloads a picture (net::URLLoader) and shows it: the reply is decoded
  // only when it is PNG, JPEG or GIF data (ImageDecoder::isImage); anything
  // else, a symbol library included, and a failed download end in IO_ERROR
  // and leave the loader empty. The picture is decoded off the script
  // thread (ImageDecodeQueue), so frames go on meanwhile; INIT and COMPLETE
  // come at the start of the frame after it is ready. A load replaces what
  // an earlier one made or was still fetching or decoding.
  void load(const std::shared_ptr<net::URLRequest>& request);
  // Shows pixels decoded before (a picture kept from an earlier load of
  // `url`) as that load showed them: the content is a Bitmap of `pixels`,
  // and INIT and COMPLETE come on the next turn of the loop, as after
  // loadBytes. contentLoaderInfo's url is `url`, its size that of `pixels`.
  void loadPicture(const std::shared_ptr<BitmapData>& pixels, const std::string& url);
  // How pictures this loader loads from now on are decoded (their own size
  // by default): see ImageDecoder::Limits. A picture the limits refuse ends
  // in IO_ERROR like bytes that are no picture. contentLoaderInfo's width
  // and height stay the picture's own size.
  void setDecodeLimits(const ImageDecoder::Limits& limits) { limits_ = limits; }
  const ImageDecoder::Limits& decodeLimits() const { return limits_; }
  // Removes the content.
  void unload();
  // True from a load until its result (content or IO_ERROR) has come.
  bool loading() const { return pending_ != 0 || download_ != nullptr || decode_ != 0; }
  // True while the downloaded picture is being decoded.
  bool decoding() const { return decode_ != 0; }

 private:
  void finish(const std::vector<uint8_t>& bytes);
  void onDownloaded(events::Event& event);
  void onDecoded(ImageDecodeQueue::Result& result, size_t byteCount);
  void dropDownload();
  void dropDecode();
  void fail(const std::string& text);
  // Makes `content` the loader's and tells the listeners.
  void show(const DisplayObjectPtr& content, size_t byteCount);

  std::shared_ptr<LoaderInfo> info_;
  DisplayObjectPtr content_;
  unsigned pending_ = 0;
  std::shared_ptr<net::URLLoader> download_;
  uint64_t decode_ = 0;  // the picture's decode in ImageDecodeQueue
  ImageDecoder::Limits limits_;
};

}  // namespace flash::display

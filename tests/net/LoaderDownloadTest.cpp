// Pictures loaded over HTTP into a Loader: only PNG, JPEG and GIF data is
// decoded; anything else, a symbol library included, is refused.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "assets/Libraries.h"
#include "platform/display/Bitmap.h"
#include "platform/display/BitmapData.h"
#include "platform/display/Loader.h"
#include "platform/events/ErrorEvent.h"
#include "platform/net/URLRequest.h"
#include "tests/support/DevServerFixture.h"

using flash::display::Bitmap;
using flash::display::Loader;
using flash::events::Event;
using flash::events::Listener;
using flash::net::URLRequest;

namespace {

std::string fileText(const std::string& relative) {
  std::ifstream in(std::string(MOSSGATE_SOURCE_DIR) + "/" + relative, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class LoaderDownload : public mossgate::testing::DevServerFixture {
 protected:
  // Loads `path` from the server; returns the events of the loader's info.
  std::string load(Loader& loader, const std::string& path) {
    std::string got;
    auto record = Listener::withToken(this, [&](Event& e) { got += (got.empty() ? "" : " ") + e.type(); });
    auto info = loader.contentLoaderInfo();
    for (const char* type : {Event::INIT, Event::COMPLETE, flash::events::IOErrorEvent::IO_ERROR})
      info->addEventListener(type, record);
    loader.load(URLRequest::make(server->url(path)));
    EXPECT_TRUE(loader.loading());
    runUntil([&] { return !loader.loading(); }, 5000);
    for (const char* type : {Event::INIT, Event::COMPLETE, flash::events::IOErrorEvent::IO_ERROR})
      info->removeEventListener(type, record);
    return got;
  }
};

TEST_F(LoaderDownload, PicturesAreDecodedAndEverythingElseRefused) {
  struct Case {
    std::string body;
    bool picture;
  };
  const auto library = mossgate::assets::demoLibrary();
  const Case cases[] = {
      {fileText("fuzz/corpus/image/rgb-4x4.png"), true},    {fileText("fuzz/corpus/image/rgb-8x8.jpg"), true},
      {fileText("fuzz/corpus/image/one-pixel.gif"), true},  {"<html>a captive portal</html>", false},
      {std::string(library.begin(), library.end()), false}, {"\x89PNG\r\n\x1a\n broken", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body.substr(0, 12));
    server->reply("/picture", c.body, "application/octet-stream");
    auto loader = std::make_shared<Loader>();
    const std::string events = load(*loader, "/picture");
    EXPECT_EQ(events, c.picture ? "init complete" : "ioError");
    EXPECT_EQ(std::dynamic_pointer_cast<Bitmap>(loader->content()) != nullptr, c.picture);
    EXPECT_EQ(loader->numChildren(), c.picture ? 1 : 0);
  }
}

TEST_F(LoaderDownload, AFailedDownloadIsAnIOError) {
  server->fail("/gone.png", 404);
  auto loader = std::make_shared<Loader>();
  EXPECT_EQ(load(*loader, "/gone.png"), "ioError");
  EXPECT_FALSE(loader->content());
}

TEST_F(LoaderDownload, ANewLoadReplacesTheOldOne) {
  server->reply("/a.png", fileText("fuzz/corpus/image/rgb-4x4.png"), "image/png");
  server->reply("/b.png", fileText("fuzz/corpus/image/argb-3x2.png"), "image/png");
  server->delay("/a.png", 300);
  auto loader = std::make_shared<Loader>();
  loader->load(URLRequest::make(server->url("/a.png")));
  EXPECT_EQ(load(*loader, "/b.png"), "init complete");
  EXPECT_EQ(loader->contentLoaderInfo()->width(), 3);
  DevServerFixture::runUntil([] { return false; }, 600);
  EXPECT_EQ(loader->contentLoaderInfo()->width(), 3);
  EXPECT_EQ(loader->numChildren(), 1);
}

}  // namespace

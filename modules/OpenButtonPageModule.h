#pragma once
// The module that shows the "appWall" channel's page: ready once the page
// manager has built that page and the page has loaded; opening goes through
// the page manager (its analytics); the page's closing closes the module.
// Without a page-list address it never becomes ready.

#include <memory>

#include "modules/IModule.h"
#include "platform/events/EventDispatcher.h"

namespace quillhaven::modules {

namespace h5 {
class H5Page;
}

class OpenButtonPageModule : public flash::events::EventDispatcher, public IModule {
  FLASH_CLASS()
 public:
  OpenButtonPageModule() = default;
  ~OpenButtonPageModule() override;

  void init() override;
  bool isReady() const override;
  void open() override;
  bool isOpen() const override;
  void close() override;
  flash::events::EventDispatcher& dispatcher() override { return *this; }

 private:
  void onPagesReady(flash::events::Event& event);
  void onPageReady(flash::events::Event& event);
  void onPageClosed(flash::events::Event& event);

  std::shared_ptr<h5::H5Page> webView;
  bool listening_ = false;
};

}  // namespace quillhaven::modules

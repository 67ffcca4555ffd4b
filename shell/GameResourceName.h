#pragma once
// The instance names under which the shell's symbol library places the
// objects the shell asks GameResourceManager for.

namespace quillhaven::core {

struct GameResourceName {
  static constexpr const char* LOADING_PANEL = "loadingPanel_mc";
  static constexpr const char* OPEN_MODULE = "openModule_mc";
  static constexpr const char* CLOSE_BTN = "close_btn";
  static constexpr const char* CLOSE_BTN2 = "close_btn2";
  static constexpr const char* CLOSE_BTN4 = "close_btn4";
  static constexpr const char* DEFAULT_ICON = "defaultIcon_mc";
  static constexpr const char* APP_STORE_PLAY = "appStorePlay_mc";
  static constexpr const char* ICON_HIGHLIGHT = "iconHighlight_mc";
  static constexpr const char* APP_STORE2_FREE = "AppStore2_free";
  static constexpr const char* APP_STORE2_SALE = "AppStore2_sale";
  static constexpr const char* APP_STORE2_TITLE = "AppStore2_title";
  static constexpr const char* APP_STORE2_CLOSE = "AppStore2_close";
  static constexpr const char* APP_STORE2_MORE_APP = "AppStore2_moreApp";
};

}  // namespace quillhaven::core

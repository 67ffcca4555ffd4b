#pragma once
// The network names of the remote ad orders; each adapter answers one of them.

namespace quillhaven::core::ad {

struct GameAdNames {
  static constexpr const char* AMAZON = "AMAZON";
  static constexpr const char* ADMOB = "ADMOB";
  static constexpr const char* ADMOB_BANNER = "ADMOB_BANNER";
  static constexpr const char* CHARTBOOST = "CHARTBOOST";
  // The house ad, always the last fallback of a placement.
  static constexpr const char* REVIVE = "REVIVE";
  static constexpr const char* BAIDU = "BAIDU";
  static constexpr const char* ADCOLONY = "ADCOLONY";
  static constexpr const char* VUNGLE = "VUNGLE";
  // Chartboost at its second location, among the video adapters.
  static constexpr const char* CHARTBOOST_V = "CHARTBOOST_V";
};

}  // namespace quillhaven::core::ad

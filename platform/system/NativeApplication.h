#pragma once
// The application object: activation, keys the system sends to the
// application (the back key), and exiting.

#include <memory>
#include <optional>
#include <string>

#include "platform/events/EventDispatcher.h"

namespace flash::desktop {

// The values of NativeApplication.systemIdleMode.
namespace SystemIdleMode {
inline constexpr const char* NORMAL = "normal";
inline constexpr const char* KEEP_AWAKE = "keepAwake";
}  // namespace SystemIdleMode

class NativeApplication : public events::EventDispatcher {
  FLASH_CLASS()
 public:
  static std::shared_ptr<NativeApplication> nativeApplication();
  // Starts with the descriptor built into the program (assets/application.xml).
  NativeApplication();

  // Asks the runtime to end the application after the current script.
  void exit(int errorCode = 0);
  std::optional<int> exitRequested() const { return exitCode_; }

  // "normal" or "keepAwake".
  const std::string& systemIdleMode() const { return idleMode_; }
  void setSystemIdleMode(const std::string& m) { idleMode_ = m; }
  // The application descriptor's XML text.
  const std::string& applicationDescriptor() const { return descriptor_; }
  void setApplicationDescriptor(std::string xml) { descriptor_ = std::move(xml); }
  // The descriptor's <id>.
  std::string applicationID() const;

  // Back to a fresh application (a new runtime, or a test).
  void reset();

 private:
  std::optional<int> exitCode_;
  std::string idleMode_ = "normal";
  std::string descriptor_;
};

}  // namespace flash::desktop

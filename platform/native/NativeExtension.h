#pragma once
// The native half of one extension, as a stand-in: what a context's call()
// reaches. A stand-in answers each call at once and reports what happens
// later through status events, which the bridge delivers on the script
// thread on a later turn of the loop, never inside the call.

#include <functional>
#include <memory>
#include <string>

#include "platform/core/Value.h"
#include "platform/native/NativeExtensions.h"

namespace flash::external {
class ExtensionContext;
}

namespace native {

class NativeExtension {
 public:
  NativeExtension(std::string id, NativeExtensions::Settings settings);
  virtual ~NativeExtension();
  NativeExtension(const NativeExtension&) = delete;
  NativeExtension& operator=(const NativeExtension&) = delete;

  const std::string& id() const { return id_; }
  const NativeExtensions::Settings& settings() const { return settings_; }
  bool scripted() const { return settings_.mode == NativeExtensions::Mode::Scripted; }

  // One call from `context`. A name the extension does not have throws
  // flash::ArgumentError (#3500), as the runtime does.
  virtual flash::Value call(flash::external::ExtensionContext& context, const std::string& name,
                            const flash::ValueList& args) = 0;
  // Takes off the stage whatever this half shows (a reset).
  virtual void takeDown() {}
  // Whether argument `index` of `function` is a secret (a signature, a key),
  // which the log never shows.
  virtual bool isSecret(const std::string& function, size_t index) const { return false; }

 protected:
  // Sends the status event (code, level) to `context` `delayMs` from now,
  // at the earliest on the next turn; nothing when the context is disposed
  // or this half is gone by then.
  void send(flash::external::ExtensionContext& context, const std::string& code, const std::string& level,
            double delayMs = 0);
  // Runs `fn` `delayMs` from now unless cancelled or this half is gone
  // first. The handle cancels it.
  using Pending = std::shared_ptr<bool>;
  Pending after(double delayMs, std::function<void()> fn);
  static void cancel(Pending& pending);
  // Whether request number `n` (from 1) of this half fails, by the settings.
  bool requestFails(int n) const;
  // The runtime's error for a function the extension does not have.
  [[noreturn]] void noSuchFunction(const std::string& name) const;

 private:
  std::string id_;
  NativeExtensions::Settings settings_;
  // Cleared with the half, so that what it scheduled comes to nothing.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace native

#include "platform/native/NativeExtension.h"

#include "platform/core/Error.h"
#include "platform/native/ExtensionContext.h"
#include "platform/utils/Scheduler.h"

namespace native {

NativeExtension::NativeExtension(std::string id, NativeExtensions::Settings settings)
    : id_(std::move(id)), settings_(settings) {}

// Timers already scheduled stay in the scheduler but find this flag false or gone and do nothing.
NativeExtension::~NativeExtension() { *alive_ = false; }

void NativeExtension::send(flash::external::ExtensionContext& context, const std::string& code,
                           const std::string& level, double delayMs) {
  // Held weakly so that a waiting event does not keep the context alive.
  std::weak_ptr<flash::external::ExtensionContext> target = context.sharedAs<flash::external::ExtensionContext>();
  after(delayMs, [target, code, level] {
    if (auto c = target.lock()) c->deliverStatusEvent(code, level);
  });
}

NativeExtension::Pending NativeExtension::after(double delayMs, std::function<void()> fn) {
  auto pending = std::make_shared<bool>(true);
  std::weak_ptr<bool> alive = alive_;
  // A timer of the runtime's clock: it fires on a later turn even at 0 ms.
  flash::utils::Scheduler::instance().schedule(delayMs, [alive, pending, fn = std::move(fn)] {
    auto a = alive.lock();
    if (!a || !*a || !*pending) return;
    *pending = false;
    fn();
  });
  return pending;
}

void NativeExtension::cancel(Pending& pending) {
  // The timer shares this flag and checks it when it fires; cancelling an empty or finished handle
  // is harmless.
  if (pending) *pending = false;
  pending.reset();
}

// With failFirst at 2, requests 1 and 2 fail and 3 succeeds, unless fail is set.
bool NativeExtension::requestFails(int n) const { return settings_.fail || n <= settings_.failFirst; }

void NativeExtension::noSuchFunction(const std::string& name) const {
  throw flash::ArgumentError("Error #3500: The extension context does not have a method with the name " + name + ".",
                             3500);
}

}  // namespace native

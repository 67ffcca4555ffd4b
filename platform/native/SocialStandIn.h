#pragma once
// The native half of the GoViral extension (social sharing) on this desktop
// (see NativeExtensions for the modes). Unsupported, as in the build this
// game shipped with, the extension cannot be made and nothing is shared.
// Scripted, it plays a phone with the services of its settings (all four
// when none are given):
//
//   isSocialServiceAvailable   whether the service is one of them
//   displaySocialComposerView  a composer over the stage (a NativeDialog
//                              with "Post" and "Cancel"); the call answers
//                              its number and the player's choice comes back
//                              as "composerClosed" {"id", "type"} with the
//                              type "onSocialComposerFinished" or
//                              "onSocialComposerCancelled"
//   isFacebookSupported        true; initFacebook is only logged

#include <map>
#include <memory>
#include <string>

#include "platform/native/NativeExtension.h"

namespace native {
class NativeDialog;
}

namespace native::goviral {

class SocialStandIn : public NativeExtension {
 public:
  static constexpr const char* POST_LABEL = "Post";
  static constexpr const char* CANCEL_LABEL = "Cancel";

  SocialStandIn(std::string id, NativeExtensions::Settings settings);
  ~SocialStandIn() override;

  flash::Value call(flash::external::ExtensionContext& context, const std::string& name,
                    const flash::ValueList& args) override;
  void takeDown() override;

 private:
  bool offers(const std::string& service) const;

  std::weak_ptr<flash::external::ExtensionContext> context_;
  int nextComposer_ = 1;
  std::map<int, std::shared_ptr<NativeDialog>> composers_;
};

}  // namespace native::goviral

#include "shell/proxy/ProxyDescriptors.h"

#include "platform/core/StringUtil.h"
#include "platform/display/MovieClip.h"
#include "platform/events/MouseEvent.h"
#include "platform/runtime/RuntimeLog.h"
#include "shell/GameConfig.h"
#include "shell/GameInfo.h"
#include "shell/GameManager.h"
#include "shell/GameOpenAPI.h"
#include "shell/ShellWiring.h"

namespace quillhaven::core {

using flash::Value;
using flash::display::DisplayObject;
using flash::display::DisplayObjectPtr;
using flash::display::MovieClip;
using flash::events::Event;
using flash::events::Listener;
using flash::events::MouseEvent;

namespace {

// `outcome`: what became of the descriptor.
void warn(const std::string& what, const Value& descriptor, const char* outcome = "skipped") {
  std::string text;
  // Naming or converting the value may throw; the warning is then written with an empty text
  // instead of stopping the set-up.
  try {
    text = descriptor.isObject() ? flash::getQualifiedClassName(descriptor) : descriptor.toString();
  } catch (...) {
  }
  flash::runtime::RuntimeLog::write(flash::runtime::RuntimeLog::Level::Warning,
                                    std::string("mossgate: proxy descriptor ") + outcome + " (" + what + "): " + text);
}

// Gives the owning pointer of an object passed by reference, or null when no std::shared_ptr owns
// it.
DisplayObjectPtr sharedOf(DisplayObject& object) {
  return std::dynamic_pointer_cast<DisplayObject>(object.weak_from_this().lock());
}

// Whether "moregame" clips are still only kept hidden.
bool moreGamesHidden() {
  const auto& date = GameConfig::instance().referenceDate;
  if (!date) return true;  // no reference date: no cross-promotion
  // The limit itself is outside the hidden period: at exactly 691200000 ms the clips become
  // active. A reference date still in the future gives a negative difference and so counts as
  // hidden.
  return GameManager::now() - date->time() < ProxyDescriptors::MORE_GAME_HIDDEN_MS;
}

}  // namespace

void sendProxyCommand(const char* command) { GameOpenAPI::instance()->handleCommand(command, Value::null()); }

flash::ClassInfo& ProxyDescriptors::classInfo() {
  static flash::ClassInfo ci =
      flash::ClassBuilder<ProxyDescriptors>("com.quillhaven.core::ProxyDescriptors", &flash::ScriptObject::classInfo())
          .build();
  return ci;
}

ProxyDescriptors::ProxyDescriptors(DisplayObject& game) : game_(sharedOf(game)) {
  keyOverlay = [this] { return defaultKeyOverlay(); };
}

ProxyDescriptors::~ProxyDescriptors() { stopProxies(); }

std::shared_ptr<ProxyDescriptors>& ProxyDescriptors::slot() {
  static std::shared_ptr<ProxyDescriptors> s;
  return s;
}

std::shared_ptr<ProxyDescriptors> ProxyDescriptors::current() { return slot(); }

void ProxyDescriptors::reset() { slot().reset(); }

void ProxyDescriptors::stopProxies() {
  for (auto& proxy : proxies_) {
    proxy->removeEventListener(UIProxyEvent::UI_TARGETED, Listener(this, &ProxyDescriptors::onProxyTargeted));
    proxy->removeEventListener(UIProxyEvent::UI_UNTARGETED, Listener(this, &ProxyDescriptors::onProxyTargeted));
    proxy->stop();
  }
  proxies_.clear();
}

// A game that is gone, a missing manager or a property that fails to read all give null, and the
// "keyboard" action then does nothing.
DisplayObjectPtr ProxyDescriptors::defaultKeyOverlay() const {
  auto game = game_.lock();
  if (!game) return nullptr;
  try {
    auto manager = game->getProperty("gameManager").as<GameManager>();
    return manager ? manager->keyboard : nullptr;
  } catch (...) {
    return nullptr;
  }
}

void ProxyDescriptors::setUpProxies() { setUpProxies(GameConfig::instance().proxyDescriptors); }

void ProxyDescriptors::setUpProxies(const Value& descriptors) {
  if (!descriptors.isArray()) return;
  auto game = game_.lock();
  const size_t count = descriptors.length();
  for (size_t i = 0; i < count; ++i) {
    const Value d = descriptors.at(i);
    if (!d.isObject()) {
      if (!d.isNullish()) warn("not an object", d);
      continue;
    }
    // 1. A "more games" clip during the first days is only kept hidden.
    Value todo = d.get("todo");
    if (todo.isString() && todo.asString() == MORE_GAME && moreGamesHidden()) {
      d.asObject()->deleteProperty("todo");
      d.set("times", Value(-1));
      d.set("property", Value::object({{"visible", Value(false)}}));
      todo = Value();
    }
    // 2, 3. How many finds apply it.
    if (!todo.isUndefined()) d.set("times", Value(-1));
    if (!d.get("times").toBoolean()) d.set("times", Value(1));
    // 4.
    const int delay = d.get("delay").toInt();

    const Value ui = d.get("ui");
    if (!ui.toBoolean()) continue;
    if (!ui.isArray()) {
      warn("ui is not an array", ui);
      continue;
    }
    const Value param = d.get("param");
    bool hasCall = d.get("call").toBoolean();
    if (hasCall && !param.isArray() && !param.isNullish()) {
      // Only the call is lost; the property, the event and the todo still work.
      warn("param is not an array", param, "kept without its call");
      hasCall = false;
    }
    DisplayObjectPtr root;
    // The first step only chooses the root here; it is not removed, and the proxy receives the
    // whole ui array.
    if (ui.at(0).looseEquals(Value("stage"))) {
      root = GameInfo::stage;
      if (!root && game) root = game->stage();
    } else {
      root = game;
    }
    auto proxy = std::make_shared<UIProxy>(root, ui, d.get("times").toInt(), delay, PROXY_INTERVAL_MS, d);
    if (Value property = d.get("property"); property.isObject())
      for (const auto& [name, value] : property.asObject()->dynamicProperties()) proxy->setTargetProperty(name, value);
    if (Value event = d.get("event"); event.toBoolean())
      proxy->setEvent(std::make_shared<MouseEvent>(event.toString(), true, false), delay);
    if (hasCall) proxy->setCall(d.get("call").toString(), param);
    if (!todo.isUndefined()) {
      proxy->addEventListener(UIProxyEvent::UI_TARGETED, Listener(this, &ProxyDescriptors::onProxyTargeted));
      proxy->addEventListener(UIProxyEvent::UI_UNTARGETED, Listener(this, &ProxyDescriptors::onProxyTargeted));
    }
    // Started last, when its property, event, call and listeners are all in place, so that the
    // first find misses none of them.
    proxy->start();
    proxies_.push_back(std::move(proxy));
  }
}

void ProxyDescriptors::onProxyTargeted(Event& event) {
  auto proxy = event.targetAs<UIProxy>();
  if (!proxy) return;
  const Value data = proxy->data();
  if (data.isNullish()) return;
  const std::string todo = data.get("todo").isNullish() ? std::string() : data.get("todo").toString();
  const DisplayObjectPtr target = proxy->ui();

  if (todo == KEYBOARD) {
    // The overlay is asked for at each event rather than kept, so a change of keyOverlay or of the
    // manager's keyboard takes effect at the next one.
    if (auto overlay = keyOverlay ? keyOverlay() : nullptr) overlay->setVisible(event.type() == UIProxyEvent::UI_TARGETED);
    return;
  }
  // This action and the one above come before the test for a missing target because they also have
  // work to do when the clip is not found. The remaining ones need a clip.
  if (todo == APP_STORE_LOGO) {
    sendProxyCommand(target ? GameOpenAPI::SHOW_APP_STORE_LOGO : GameOpenAPI::HIDE_APP_STORE_LOGO);
    return;
  }
  if (!target) return;
  if (todo == MORE_GAME) {
    for (const char* type : {MouseEvent::MOUSE_UP, MouseEvent::MOUSE_DOWN, MouseEvent::CLICK})
      target->addEventListener(type, Listener(&ProxyDescriptors::onMoreGameClick), false, CLICK_PRIORITY);
  } else if (todo == AD) {
    target->addEventListener(MouseEvent::MOUSE_DOWN, Listener(&ProxyDescriptors::onAdClick), false, CLICK_PRIORITY);
  } else if (todo == VIDEO_AD) {
    target->addEventListener(MouseEvent::MOUSE_DOWN, Listener(&ProxyDescriptors::onVideoAdClick), false,
                             CLICK_PRIORITY);
  } else if (todo.rfind(JUMP_TO, 0) == 0) {
    // The frame number is the piece after the first underscore: "jumpto_5" gives 5.
    const int frame = flash::split(todo, std::string("_")).at(1).toInt();
    if (frame < 1) return;
    auto clip = std::dynamic_pointer_cast<MovieClip>(target);
    // These early returns leave the listeners in place, so a later find tries the jump again.
    if (!clip || clip->currentFrame() >= frame) return;
    // A frame the clip does not have cannot be reached by stepping.
    if (frame > clip->totalFrames()) return;
    // Once.
    proxy->removeEventListener(UIProxyEvent::UI_TARGETED, Listener(this, &ProxyDescriptors::onProxyTargeted));
    proxy->removeEventListener(UIProxyEvent::UI_UNTARGETED, Listener(this, &ProxyDescriptors::onProxyTargeted));
    // From frame 3 with a goal of 5 this takes two steps. Stepping instead of jumping lets the
    // scripts of the frames in between run.
    while (clip->currentFrame() < frame) {
      const int before = clip->currentFrame();
      clip->nextFrame();
      // A frame script that sends the clip back (or holds it) ends the stepping.
      if (clip->currentFrame() <= before) break;
    }
    clip->play();
  }
}

// Stopping the event holds back only listeners that have not run yet, so this depends on being
// registered with CLICK_PRIORITY.
void ProxyDescriptors::onMoreGameClick(Event& event) {
  // The game's own handlers never see these events, even when the command fails.
  event.stopImmediatePropagation();
  event.stopPropagation();
  sendProxyCommand(GameOpenAPI::MORE_GAME);
}

// The event is left to travel on, so the game's own mouse handlers still receive it; the same
// holds for onVideoAdClick.
void ProxyDescriptors::onAdClick(Event&) { sendProxyCommand(GameOpenAPI::SHOW_INTERSTITIAL_AD); }

void ProxyDescriptors::onVideoAdClick(Event&) { sendProxyCommand(GameOpenAPI::SHOW_VIDEO_AD); }

std::shared_ptr<UIProxy> watchReadinessClip(DisplayObject& game, const Value& ui, std::function<void()> found) {
  auto root = sharedOf(game);
  if (!ui.isArray() || !root) {
    warn(root ? "the readiness clip's ui is not an array; the game is ready at once"
              : "the game's root is not shared; the game is ready at once",
         ui);
    if (found) found();
    return nullptr;
  }
  auto proxy = std::make_shared<UIProxy>(root, ui, 1, 0, 0, Value::null());
  // The listener is stored in the proxy, so a shared pointer captured in it would form a cycle and
  // the proxy would never be freed.
  std::weak_ptr<UIProxy> weak = proxy;
  // The proxy's address identifies the listener, which lets the lambda remove itself by token
  // without a copy of its own function.
  auto token = proxy.get();
  proxy->addEventListener(UIProxyEvent::UI_TARGETED, Listener::withToken(token, [weak, token, found](Event&) {
                            if (auto p = weak.lock())
                              p->removeEventListener(UIProxyEvent::UI_TARGETED, Listener::withToken(token, nullptr));
                            if (found) found();
                          }));
  proxy->start();
  return proxy;
}

void installProxies() {
  ShellHooks::watchReadinessClip = [](DisplayObject& game, const Value& ui, std::function<void()> found) {
    watchReadinessClip(game, ui, std::move(found));
  };
  ShellHooks::setUpProxies = [](DisplayObject& game) {
    ProxyDescriptors::slot().reset();  // the proxies of an earlier game manager stop
    auto proxies = std::make_shared<ProxyDescriptors>(game);
    // The instance is in the slot before its proxies start, so code that runs during the set-up
    // can already reach it through current().
    ProxyDescriptors::slot() = proxies;
    proxies->setUpProxies();
  };
}

}  // namespace quillhaven::core

/*
 * Sends events through small hand-built trees and lone dispatchers whose listeners append to a
 * string log, then compares that log with the expected order. The first tests use a three-level
 * sprite branch, so one dispatch from the leaf shows which nodes hear the event and in which
 * phase. The others use a single dispatcher to check priority, duplicates, removal, changes made
 * while an event is being sent, and cancelling. The listeners capture logs and locals by
 * reference, so these must outlive each dispatch that can reach them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/display/Sprite.h"
#include "platform/events/EventDispatcher.h"
#include "platform/events/MouseEvent.h"

using namespace flash;
using namespace flash::events;
using flash::display::Sprite;

namespace {

// A three-level branch, every node listening in both phases and logging "name:phase".
struct Branch {
  std::shared_ptr<Sprite> top = std::make_shared<Sprite>();
  std::shared_ptr<Sprite> mid = std::make_shared<Sprite>();
  std::shared_ptr<Sprite> leaf = std::make_shared<Sprite>();
  // Filled in call order by the listeners, so its sequence is the route the event took.
  std::vector<std::string> log;
  Branch() {
    top->addChild(mid);
    mid->addChild(leaf);
  }
  Listener logger(const std::string& name, std::function<void(Event&)> extra = nullptr) {
    // The listener keeps a pointer to this Branch, so a Branch must stay where it was built for as
    // long as its nodes can dispatch.
    return Listener::fromFunction([this, name, extra](Event& e) {
      // Indexed by the numeric phase: 1 is capture, 2 target and 3 bubble, with "none" filling
      // slot 0.
      static const char* phases[] = {"none", "capture", "target", "bubble"};
      log.push_back(name + ":" + phases[static_cast<int>(e.eventPhase())]);
      if (extra) extra(e);
    });
  }
  void listenAll(const std::string& type) {
    // Only the first entry spells out std::pair; the braced entries after it take their type from
    // it.
    for (auto [node, name] : {std::pair{top, "top"}, {mid, "mid"}, {leaf, "leaf"}}) {
      // The leaf also gets a capture listener, yet the expected logs name it once, since a capture
      // listener does not run on the target itself.
      node->addEventListener(type, logger(name), true);
      node->addEventListener(type, logger(name), false);
    }
  }
  std::string joined() const {
    std::string s;
    for (auto& l : log) s += (s.empty() ? "" : " ") + l;
    return s;
  }
};

TEST(EventDispatcher, PhasesAlongTheBranch) {
  struct Case {
    bool bubbles;
    const char* expected;
  } cases[] = {
      {true, "top:capture mid:capture leaf:target mid:bubble top:bubble"},
      {false, "top:capture mid:capture leaf:target"},
  };
  for (auto& c : cases) {
    // A fresh branch per case, so that neither listeners nor log entries carry over to the next
    // one.
    Branch b;
    b.listenAll("ping");
    b.leaf->dispatchEvent(std::make_shared<Event>("ping", c.bubbles));
    EXPECT_EQ(b.joined(), c.expected) << "bubbles=" << c.bubbles;
  }
}

TEST(EventDispatcher, StoppingPropagation) {
  // Where the stop happens, and whether it is immediate.
  struct Case {
    // Tag of the listener that makes the stop call, compared by content with each listener's own
    // tag.
    const char* stopper;
    bool immediate;
    const char* expected;
  } cases[] = {
      {"mid:capture", false, "top:capture top:capture2 mid:capture mid:capture2"},
      {"mid:capture", true, "top:capture top:capture2 mid:capture"},
      {"leaf:target", false, "top:capture top:capture2 mid:capture mid:capture2 leaf:target leaf:target2"},
      {"mid:bubble", false,
       "top:capture top:capture2 mid:capture mid:capture2 leaf:target leaf:target2 mid:bubble mid:bubble2"},
      {"mid:bubble", true, "top:capture top:capture2 mid:capture mid:capture2 leaf:target leaf:target2 mid:bubble"},
  };
  for (auto& c : cases) {
    Branch b;
    for (auto [node, name] : {std::pair{b.top, "top"}, {b.mid, "mid"}, {b.leaf, "leaf"}}) {
      for (bool capture : {true, false}) {
        // The leaf's non-capture listener runs in the target phase, so its tag says so. Its
        // capture listener would log "leaf:capture", which no case expects.
        std::string phase = capture ? "capture" : (std::string(name) == "leaf" ? "target" : "bubble");
        std::string tag = std::string(name) + ":" + phase;
        node->addEventListener("ping", Listener::fromFunction([&b, tag, &c](Event& e) {
                                 b.log.push_back(tag);
                                 if (tag == c.stopper) {
                                   if (c.immediate)
                                     e.stopImmediatePropagation();
                                   else
                                     e.stopPropagation();
                                 }
                               }),
                               capture);
        // The second listener on the same node and phase tells the two stops apart: after a plain
        // stop at mid:capture, mid:capture2 still runs; after an immediate one it does not.
        node->addEventListener("ping", Listener::fromFunction([&b, tag](Event&) { b.log.push_back(tag + "2"); }),
                               capture);
      }
    }
    b.leaf->dispatchEvent(std::make_shared<Event>("ping", true));
    EXPECT_EQ(b.joined(), c.expected) << c.stopper << (c.immediate ? " immediate" : "");
  }
}

struct Recorder {
  // Not owned; the vector must outlive the recorder and its listeners.
  std::vector<std::string>* log;
  void a(Event&) { log->push_back("a"); }
  void b(Event&) { log->push_back("b"); }
  void c(MouseEvent& e) { log->push_back("c:" + e.type()); }
};

TEST(EventDispatcher, PriorityOrderDuplicatesAndRemovalByIdentity) {
  std::vector<std::string> log;
  Recorder r{&log};
  auto d = std::make_shared<EventDispatcher>();
  d->addEventListener("x", Listener(&r, &Recorder::a));
  // Priority 5 puts b ahead of a, although a was added first. The function listener added below
  // has the same priority and follows b by order of adding, which gives b, late, a.
  d->addEventListener("x", Listener(&r, &Recorder::b), false, 5);
  d->addEventListener("x", Listener(&r, &Recorder::a));  // same (type, listener, phase): ignored
  auto late = Listener::fromFunction([&](Event&) { log.push_back("late"); });
  d->addEventListener("x", late, false, 5);
  d->dispatchEvent(std::make_shared<Event>("x"));
  EXPECT_EQ(log, (std::vector<std::string>{"b", "late", "a"}));

  log.clear();
  // A newly built Listener on the same object and method counts as the one added before. A
  // function listener has no such pair to compare, so it is removed through the variable it was
  // added with.
  d->removeEventListener("x", Listener(&r, &Recorder::b));
  d->removeEventListener("x", late);
  d->removeEventListener("x", Listener(&r, &Recorder::a), true);  // other phase: not removed
  d->dispatchEvent(std::make_shared<Event>("x"));
  EXPECT_EQ(log, (std::vector<std::string>{"a"}));

  // A handler of a subclass gets the event downcast; a wrong class is a type error.
  d->addEventListener(MouseEvent::CLICK, Listener(&r, &Recorder::c));
  d->dispatchEvent(std::make_shared<MouseEvent>(MouseEvent::CLICK));
  EXPECT_EQ(log.back(), "c:click");
  EXPECT_THROW(d->dispatchEvent(std::make_shared<Event>(MouseEvent::CLICK)), TypeError);
}

TEST(EventDispatcher, ChangesDuringDispatchTakeEffectNextTime) {
  std::vector<std::string> log;
  auto d = std::make_shared<EventDispatcher>();
  Listener second = Listener::fromFunction([&](Event&) { log.push_back("second"); });
  Listener added = Listener::fromFunction([&](Event&) { log.push_back("added"); });
  // Captures the dispatcher by reference, not as a shared_ptr copy, because the dispatcher holds
  // this listener and a copy would make the two own each other.
  Listener first = Listener::fromFunction([&](Event&) {
    log.push_back("first");
    d->removeEventListener("x", second);
    d->addEventListener("x", added);
  });
  d->addEventListener("x", first);
  d->addEventListener("x", second);
  d->dispatchEvent(std::make_shared<Event>("x"));
  // The removed listener still runs and the added one does not, as the change comes too late for
  // the event already being sent.
  EXPECT_EQ(log, (std::vector<std::string>{"first", "second"}));
  log.clear();
  d->dispatchEvent(std::make_shared<Event>("x"));
  // The first listener repeats its removal and its adding here. Removing an absent listener does
  // nothing, and the second add is a duplicate, so "added" is logged once.
  EXPECT_EQ(log, (std::vector<std::string>{"first", "added"}));
}

TEST(EventDispatcher, PreventDefaultOnlyWhenCancelableAndRedispatchCopies) {
  auto d = std::make_shared<EventDispatcher>();
  EventDispatcher* seenTarget = nullptr;
  d->addEventListener("x", Listener::fromFunction([&](Event& e) {
                        e.preventDefault();
                        seenTarget = e.target();
                      }));
  // The result is false only if the default was prevented. This event is not cancelable, so the
  // handler's preventDefault has no effect.
  EXPECT_TRUE(d->dispatchEvent(std::make_shared<Event>("x", false, false)));
  auto cancelable = std::make_shared<Event>("x", false, true);
  EXPECT_FALSE(d->dispatchEvent(cancelable));
  EXPECT_EQ(seenTarget, d.get());
  // Sending the same event object again goes out as a fresh copy.
  auto other = std::make_shared<EventDispatcher>();
  bool got = false;
  // The first send left the event prevented, so finding it not prevented here shows that the copy
  // starts without that state. The flag begins false, so a listener that never ran would fail the
  // test too.
  other->addEventListener("x", Listener::fromFunction([&](Event& e) { got = !e.isDefaultPrevented(); }));
  other->dispatchEvent(cancelable);
  EXPECT_TRUE(got);
}

}  // namespace

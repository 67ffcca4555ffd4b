// Event dispatch and the frame tick with a few thousand display objects.
#include <benchmark/benchmark.h>

#include "platform/display/MovieClip.h"
#include "platform/display/Shape.h"
#include "platform/display/SymbolRegistry.h"
#include "platform/runtime/Player.h"

using namespace flash;
using namespace flash::display;
using flash::events::Event;
using flash::events::Listener;
using flash::runtime::Player;

namespace {

// A root holding `groups` clips of 10 children each; every clip listens to ENTER_FRAME.
std::shared_ptr<MovieClip> buildScene(int groups, int& counter) {
  // The player and the registry are shared by the whole process and the benchmark function can run
  // several times, so both are emptied before "Leaf" is defined again.
  Player::instance().reset();
  auto& reg = SymbolRegistry::instance();
  reg.clear();
  auto leaf = std::make_shared<TimelineDef>();
  // The count must match the two empty frames below; a second frame gives a playing leaf somewhere
  // to move to.
  leaf->totalFrames = 2;
  leaf->frames = {{}, {}};
  reg.defineTimeline("Leaf", leaf);
  auto root = std::make_shared<MovieClip>();
  Player::instance().setRoot(root);
  for (int g = 0; g < groups; ++g) {
    auto group = std::make_shared<MovieClip>();
    for (int i = 0; i < 10; ++i) {
      auto child = reg.create("Leaf");
      auto shape = std::make_shared<Shape>();
      shape->graphics().beginFill(0x808080);
      shape->graphics().drawRect(0, 0, 10, 10);
      // The cast is unchecked: it relies on the registry making a MovieClip for a symbol defined
      // by a timeline.
      std::static_pointer_cast<MovieClip>(child)->addChild(shape);
      group->addChild(child);
    }
    group->addEventListener(Event::ENTER_FRAME, Listener::withToken(&counter, [&counter](Event&) { ++counter; }));
    root->addChild(group);
  }
  return root;
}

// The scene is built before the loop, so only the ticks are timed.
void BM_FrameTick(benchmark::State& state) {
  int counter = 0;
  auto root = buildScene(static_cast<int>(state.range(0)), counter);
  for (auto _ : state) Player::instance().tick();
  // Each group counts as 21: itself, ten leaves and a shape in each leaf. 100 groups make 2100;
  // the root is left out.
  state.counters["objects"] = static_cast<double>(state.range(0) * 21);
  benchmark::DoNotOptimize(counter);
}
BENCHMARK(BM_FrameTick)->Arg(100)->Arg(300)->Unit(benchmark::kMicrosecond);

void BM_BubblingDispatch(benchmark::State& state) {
  // A chain `depth` deep with a capture and a bubble listener on every node.
  Player::instance().reset();
  int hits = 0;
  std::vector<std::shared_ptr<Sprite>> chain;
  // The first node has no parent, so it is made here and the loop starts at 1; the chain then
  // holds exactly range(0) nodes.
  chain.push_back(std::make_shared<Sprite>());
  for (int i = 1; i < state.range(0); ++i) {
    chain.push_back(std::make_shared<Sprite>());
    chain[i - 1]->addChild(chain[i]);
  }
  for (auto& s : chain) {
    s->addEventListener("ping", Listener::withToken(&hits, [&hits](Event&) { ++hits; }), true);
    s->addEventListener("ping", Listener::withToken(&hits, [&hits](Event&) { ++hits; }), false);
  }
  // Sent from the deepest node with bubbling on, so the event's path takes in every ancestor. A
  // new event is made each time, and its allocation is part of the measured time.
  for (auto _ : state) chain.back()->dispatchEvent(std::make_shared<Event>("ping", true));
  benchmark::DoNotOptimize(hits);
}
BENCHMARK(BM_BubblingDispatch)->Arg(10)->Arg(50);

}  // namespace

BENCHMARK_MAIN();

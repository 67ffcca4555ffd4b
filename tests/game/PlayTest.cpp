// Play on the game's real movie: picking items up into the strip, its
// layout, scrolling and removal; dragging items onto the drop targets and
// the close-up items; the pointer state; the clock, pause and the music
// switch; game over, the score and playing again.
#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "game/Var.h"
#include "platform/backend/Renderer.h"
#include "platform/display/Stage.h"
#include "platform/display/SymbolRegistry.h"
#include "platform/events/MouseEvent.h"
#include "platform/media/AudioOutput.h"
#include "platform/media/SoundChannel.h"
#include "platform/media/SoundLibrary.h"
#include "platform/media/SoundMixer.h"
#include "platform/text/TextField.h"
#include "tests/game/GameFixture.h"

using flash::Value;
using flash::events::MouseEvent;
using flash::geom::Point;
using flash::media::SoundMixer;
using Mossgate_fla::Var;
using mossgate::testing::GameFixture;

namespace {

using Names = std::vector<std::string>;

// An output that remembers which of the game's sounds were started and which
// still sound. The game starts every playback 1 ms into its sound; the later
// passes of the same playback start at (about) 0 and are not counted again.
class SoundLog : public flash::media::AudioOutput {
 public:
  // The fixture keeps its own reference to this state, because the log itself is handed to the
  // mixer as a unique_ptr and the tests could not reach it afterwards.
  struct State {
    Names started;
    std::map<unsigned, std::string> live;
    // Counted up before use, so the first voice is 1 and no voice gets the number 0.
    unsigned lastVoice = 0;
  };
  explicit SoundLog(std::shared_ptr<State> state) : state_(std::move(state)) {}
  std::string name() const override { return "log"; }
  // A sound is recognised by the address of its bytes in the library, not by their content. A copy
  // of the same bytes would come out as "?" and the exact sound lists in the tests would then
  // fail.
  Clip prepare(const std::vector<uint8_t>& bytes) override {
    for (const char* n : {"bgsnd", "button", "catch", "click", "collect", "drag", "drop", "dropfail"})
      if (flash::media::SoundLibrary::instance().data(n).get() == &bytes) return std::make_shared<std::string>(n);
    return std::make_shared<std::string>("?");
  }
  unsigned start(const Clip& clip, double fromMs, int, double, double) override {
    const std::string& n = *std::static_pointer_cast<std::string>(clip);
    // A start at 1 ms passes both bounds, a later pass at 0 fails the first. The voice is entered
    // in `live` either way, so a later stop finds it.
    if (fromMs > 0.5 && fromMs < 1.5) state_->started.push_back(n);
    state_->live[++state_->lastVoice] = n;
    return state_->lastVoice;
  }
  void stop(unsigned voice) override { state_->live.erase(voice); }
  void setLevels(unsigned, double, double) override {}

 private:
  std::shared_ptr<State> state_;
};

// The order matters: holdFirst takes names from the front, and several tests name the item they
// expect at a place. With nine items held, "dia2" (index 8) is the newest and "stick" the oldest.
const Names kItemNames = {"stick", "bag",  "hammer", "lens", "film", "knife", "key",  "dia1",
                          "dia2",  "dia3", "dia4",   "dia5", "paper1", "paper2", "paper3", "paper4"};

class Play : public GameFixture {
 protected:
  // The log goes in after the base has reset the mixer and run the movie's first frame, so nothing
  // from the set-up gets into the lists.
  void SetUp() override {
    GameFixture::SetUp();
    SoundMixer::setOutput(std::make_unique<SoundLog>(log));
  }
  void TearDown() override {
    SoundMixer::setOutput(nullptr);
    GameFixture::TearDown();
  }

  const Names& sounds() const { return log->started; }
  long played(const std::string& name) const { return std::count(sounds().begin(), sounds().end(), name); }
  void clearSounds() { log->started.clear(); }

  static double num(MovieClip& c, const char* prop) { return c.getProperty(prop).toNumber(); }
  MovieClip& strip() const { return *root->invMc1; }
  std::shared_ptr<MovieClip> bar() const { return clip("invMc"); }
  std::shared_ptr<MovieClip> heldAt(size_t i) const { return root->invArr.at(i).as<MovieClip>(); }
  // Entry 0 of invArr is not an item, so an empty strip has size 1 and gives 0 here. The
  // subtraction is unsigned and relies on that entry being present.
  size_t heldCount() const { return root->invArr.size() - 1; }
  // Index 0 is the entry that is no item, so an index has to be above it to count as held.
  bool held(const std::shared_ptr<MovieClip>& item) const { return root->invIndexOf(item) > 0; }
  bool inputOn() const { return root->mouseEnabled() && root->mouseChildren(); }

  // An item clip as a scene would hold it, standing in the play area.
  std::shared_ptr<MovieClip> make(const std::string& name, const std::string& symbol = "") {
    // The symbol picks the artwork and the name is what the game's rules go by. make("anim3",
    // "film") builds Item_film under the name anim3; without a symbol the name serves for both.
    auto item = std::dynamic_pointer_cast<MovieClip>(
        flash::display::SymbolRegistry::instance().create("Item_" + (symbol.empty() ? name : symbol), name));
    item->setX(350);
    item->setY(200);
    root->addChild(item);
    return item;
  }
  // From the title into a play-through, as a player comes (the title turns
  // the music on).
  void startGame() {
    show("start");
    // At 30 frames a second a frame lasts 33.3 ms, so 50 ms gives the title at least one frame
    // before the jump into play.
    advance(50);
    startPlay();
  }
  // Returns while the item is still on its way and input is off. The test of pick-ups between two
  // frames calls inv_fun directly, since the frame run here would shift its timing.
  void flyIn(const std::shared_ptr<MovieClip>& item) {
    player().runFrames(1);
    root->inv_fun(item);
  }
  // Flies a new item into the strip and waits until it is held.
  std::shared_ptr<MovieClip> hold(const std::string& name, const std::string& symbol = "") {
    auto item = make(name, symbol);
    flyIn(item);
    // One ms less would be too early: at 500 ms the item still belongs to the bar and is not in
    // invArr.
    advance(501);
    return item;
  }
  // The result is in order of pick-up, so items[0] is the oldest and lies furthest right. Each
  // item costs just over half a second of game time, which the clock counts too.
  std::vector<std::shared_ptr<MovieClip>> holdFirst(size_t n) {
    std::vector<std::shared_ptr<MovieClip>> items;
    for (size_t i = 0; i < n; ++i) items.push_back(hold(kItemNames[i]));
    return items;
  }
  // Empties the strip and lets its follow-up timers run out.
  void clearStrip() {
    while (heldCount() > 0) root->re_arrange_fun(heldAt(heldCount()));
    // 90 frames are three seconds, well past the 501 ms after which a removal steps the scroll
    // back. If the strip were still scrolled, the next case would start from a wrong place. The
    // assertion leaves just this helper; the calling test goes on.
    player().runFrames(90);
    ASSERT_EQ(num(strip(), "vx"), 0);
  }

  // The strip's layout with n items: newest at 100, each older one 100 further.
  void expectLayout() const {
    // With n = 3 the oldest (i = 1) belongs at 300 and the newest (i = 3) at 100. vx is where an
    // item is heading and x where it is, so this holds only once the items have come to rest.
    const size_t n = heldCount();
    for (size_t i = 1; i <= n; ++i) {
      auto item = heldAt(i);
      SCOPED_TRACE(item->name() + " of " + std::to_string(n));
      EXPECT_EQ(item->parent().get(), &strip());
      EXPECT_EQ(num(*item, "vx"), 100.0 * static_cast<double>(n - i + 1));
      EXPECT_EQ(num(*item, "vy"), 0);
      // Items reach their slots by a gradual motion, so the position is compared with a small
      // tolerance, while the target value above must be exact.
      EXPECT_NEAR(item->x(), num(*item, "vx"), 1e-6);
      EXPECT_NEAR(item->y(), 0, 1e-6);
      EXPECT_NEAR(item->width(), 50, 1e-6);
      EXPECT_NEAR(item->height(), 50, 1e-6);
      EXPECT_EQ(item->alpha(), 1);
      EXPECT_EQ(item->rotation(), 0);
    }
  }
  // Compares the item with its own target, so it works for any slot. The comparison is exact
  // because an item given back after a drag is put straight into place, without a motion.
  void expectInSlot(const std::shared_ptr<MovieClip>& item) const {
    EXPECT_TRUE(held(item)) << item->name();
    EXPECT_EQ(item->parent().get(), &strip()) << item->name();
    EXPECT_EQ(item->x(), num(*item, "vx")) << item->name();
    EXPECT_EQ(item->y(), num(*item, "vy")) << item->name();
  }

  // The pointer rests on the object for a frame, then presses it.
  void pressOn(const DisplayObject& obj) {
    // The button is still down at the end, so the caller can look at the state in mid-drag, then
    // go on with moveTo and release.
    const Point p = centre(obj);
    player().mouseMove(p.x, p.y);
    player().runFrames(1);
    player().mouseDown(p.x, p.y);
    player().runFrames(1);
  }
  // Starts from where the stage last saw the pointer, so moves can be chained. With five steps
  // each frame covers a fifth of the way and the last one lands on `to`; with zero steps nothing
  // moves.
  void moveTo(Point to, int steps = 5) {
    auto s = player().stage();
    const Point from{s->pointerX(), s->pointerY()};
    for (int i = 1; i <= steps; ++i) {
      player().mouseMove(from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps);
      player().runFrames(1);
    }
  }
  // Releases at the pointer's present place, so the drop is judged where the last move ended.
  void release() {
    auto s = player().stage();
    player().mouseUp(s->pointerX(), s->pointerY());
    player().runFrames(1);
  }
  void dragTo(const DisplayObject& item, Point to) {
    pressOn(item);
    moveTo(to);
    release();
  }
  // A point of the play area where a dragged item (50 x 50 about the pointer)
  // stays clear of `target`.
  static Point besides(const DisplayObject& target) {
    const auto t = target.getBounds(flash::runtime::Player::instance().stage().get());
    for (Point p : {Point{60, 60}, Point{640, 60}, Point{60, 330}, Point{640, 330}, Point{350, 60}}) {
      // Half an item is 25, and 10 more on each side is margin: the place at (60, 60) needs 25 to
      // 95 free both ways.
      const flash::geom::Rectangle box{p.x - 35, p.y - 35, 70, 70};
      if (!box.intersects(t)) return p;
    }
    // This marks the test as failed without stopping it, so the drag still goes ahead, to the
    // stage's corner.
    ADD_FAILURE() << "no free place beside " << target.name();
    return {0, 0};
  }
  // Moves the pointer and no more. The scrolling happens in the frames the caller runs while the
  // pointer rests on the arrow.
  void hoverArrow(const char* arrow) {
    const Point p = centre(*bar()->child<MovieClip>(arrow));
    player().mouseMove(p.x, p.y);
  }
  void pointerAway() { player().mouseMove(350, 200); }
  // The handler armed on the clip, without the press going on to the stage.
  static void dispatch(DisplayObject& target, const char* type) {
    // The event goes to the clip directly, without a search for what lies under the pointer, so it
    // also works while another item is being dragged.
    target.dispatchEvent(std::make_shared<MouseEvent>(type, false));
  }

  // Made anew with each fixture object, and so for each test. It exists before SetUp passes it on
  // and outlives the output that writes to it.
  std::shared_ptr<SoundLog::State> log = std::make_shared<SoundLog::State>();
};

// ---------------------------------------------------------------------------
// Pick-up and the strip.

TEST_F(Play, TapOnASceneItemFliesItIntoTheFirstSlotWithInputOff) {
  startGame();
  show("p6");
  auto stick = clip("stick");
  ASSERT_TRUE(stick->buttonMode());
  const Point p = centre(*stick);
  player().mouseMove(p.x, p.y);
  player().runFrames(1);
  clearSounds();
  // The checks below are timed from the press itself, whatever the calls in between take.
  const double pressedAt = player().now();
  player().mouseDown(p.x, p.y);
  // The tap's own press gives no "drag" from the stage.
  EXPECT_EQ(sounds(), Names{"click"});
  EXPECT_TRUE(Var::stickTaken);
  EXPECT_EQ(stick->parent(), bar());
  EXPECT_FALSE(inputOn());
  player().mouseUp(p.x, p.y);

  // At exactly 500 ms the item is still in flight: a child of the bar, not fully opaque, not yet
  // counted. The single ms that follows does the whole hand-over and gives input back.
  advance(pressedAt + 500 - player().now());
  EXPECT_EQ(sounds(), (Names{"click", "collect"}));
  EXPECT_EQ(stick->parent(), bar());
  EXPECT_LT(stick->alpha(), 1);
  EXPECT_FALSE(inputOn());
  EXPECT_EQ(heldCount(), 0u);

  advance(1);
  ASSERT_EQ(heldCount(), 1u);
  EXPECT_EQ(heldAt(1), stick);
  EXPECT_TRUE(inputOn());
  expectLayout();

  // The next press in the scene plays the stage's sound.
  clickAt(300, 200);
  // The sounds have not been cleared since before the tap, so a count of one also shows that
  // neither the tap nor the flight added a "drag".
  EXPECT_EQ(played("drag"), 1);

  // Shown again, the scene's copy is hidden.
  show("p1");
  // Leaving for p1 and returning makes the scene look at stickTaken again, which the tap has set.
  show("p6");
  EXPECT_FALSE(clip("stick")->visible());
}

TEST_F(Play, APickUpBetweenTwoFramesStillEndsOpaqueInTheFirstSlot) {
  startGame();
  show("p2");
  // Taps come between frames; the fly-in lasts 0.5 s, the hand-over comes at 501 ms.
  for (double phase : {0.5, 5.0, 17.0, 30.0}) {
    SCOPED_TRACE(phase);
    clearStrip();
    // A frame followed by `phase` ms puts the pick-up that far into the 33.3 ms between two
    // frames: close behind the first, in the middle, or just before the next.
    player().runFrames(1);
    advance(phase);
    auto item = make("stick");
    root->inv_fun(item);
    advance(501);
    // Two more frames after the hand-over would show a fly-in that still writes its own position
    // or alpha over the values of the slot.
    player().runFrames(2);
    ASSERT_EQ(heldCount(), 1u);
    expectLayout();
  }
}

TEST_F(Play, EachPickUpPutsTheNewestItemFirstAndMovesTheOthersOneSlotRight) {
  startGame();
  show("p2");
  for (size_t n = 1; n <= 8; ++n) {
    SCOPED_TRACE(n);
    auto item = make(kItemNames[n - 1]);
    // With n = 3 the two held items must now be heading for 300 and 200, although the newcomer is
    // not counted until it lands. That leaves 100 free for it.
    flyIn(item);
    // The held items already head for their new slots; the newcomer flies.
    for (size_t i = 1; i < n; ++i) EXPECT_EQ(num(*heldAt(i), "vx"), 100.0 * static_cast<double>(n - i + 1));
    EXPECT_EQ(item->parent(), bar());
    EXPECT_FALSE(inputOn());
    advance(501);
    ASSERT_EQ(heldCount(), n);
    EXPECT_EQ(heldAt(n), item);
    EXPECT_TRUE(inputOn());
    expectLayout();
  }
}

TEST_F(Play, ScrollingStopsAtTheFirstSlotAndWithTheOldestItemInTheSixth) {
  startGame();
  show("p2");
  // `low` is the furthest the strip may scroll: 100 to the left for each item beyond six. Seven
  // items give -100, nine give -300, and six or fewer leave it at 0.
  struct Case {
    size_t items;
    double low;
  };
  for (const Case& c : {Case{0, 0}, Case{6, 0}, Case{7, -100}, Case{9, -300}}) {
    SCOPED_TRACE(c.items);
    clearStrip();
    holdFirst(c.items);
    hoverArrow("Lbtn");
    player().runFrames(1);
    // The arrow moves the target by 10 a frame and the strip covers a fifth of the distance to it,
    // so after one frame the target is -10 and the strip stands at -2. With nothing to scroll both
    // stay at 0.
    const double firstStep = c.low < 0 ? -10 : 0;
    EXPECT_EQ(num(strip(), "vx"), firstStep);
    EXPECT_NEAR(strip().x(), firstStep * 0.2, 1e-3);
    // 90 steps of 10 could reach -900, so it is the limit that stops the target. Even -300 is
    // reached after 30 frames, and the rest let the strip catch up to within 0.01.
    player().runFrames(90);
    EXPECT_EQ(num(strip(), "vx"), c.low);
    EXPECT_NEAR(strip().x(), c.low, 0.01);
    hoverArrow("Rbtn");
    player().runFrames(90);
    EXPECT_EQ(num(strip(), "vx"), 0);
    EXPECT_NEAR(strip().x(), 0, 0.01);
    // Off the arrow, the strip gets no further scroll steps while the next case empties and
    // refills it.
    pointerAway();
  }
}

TEST_F(Play, TheStripIsSeenAndTouchedOnlyInItsSixSlots) {
  // An iPhone 5's screen: the stage (shown whole) at its top left, a bar of
  // 152 stage units beside it on the right, where the strip's seventh slot
  // and on would lie.
  quillhaven::core::GameConfig::instance().scaleMode = flash::display::StageScaleMode::SHOW_ALL;
  startGame();
  show("p2");
  auto stage = player().stage();
  // The height decides the scale: 640 / 480 = 1.333. The stage is then 933.3 px wide and leaves
  // 202.7 px, the 152 units, on the right.
  stage->setScreenSize(1136, 640);
  stage->setScaleMode(flash::display::StageScaleMode::SHOW_ALL);
  stage->setAlign(flash::display::StageAlign::TOP_LEFT);
  const auto items = holdFirst(9);  // newest (items[8]) at x 100, oldest at 900
  player().runFrames(1);
  const double y = strip().y();
  // The object under the pointer may be a part inside an item, so the search climbs through the
  // parents until it meets one of the held items. It gives "" when it reaches the top without one.
  auto touched = [&](double x) -> std::string {
    for (auto d = std::static_pointer_cast<DisplayObject>(player().objectUnderPoint(x, y)); d; d = d->parent())
      for (const auto& item : items)
        if (d == item) return item->name();
    return "";
  };
  struct Case {
    double x;
    const char* item;  // "" for none
  };
  // The seventh slot (x 700) lies under the right end piece and then beside the stage.
  const Case unscrolled[] = {{100, "dia2"}, {600, "lens"}, {690, ""}, {710, ""}, {800, ""}, {900, ""}};
  // An item's place is 100 * (9 - index), so x 600 belongs to items[3], the lens. 690 is still on
  // the 700 wide stage, 710 and beyond are beside it.
  for (const auto& c : unscrolled) EXPECT_EQ(touched(c.x), c.item) << "at x " << c.x;
  // Scrolled by three slots: the three newest go under the left end and off the stage.
  hoverArrow("Lbtn");
  player().runFrames(90);
  pointerAway();
  player().runFrames(30);
  // The places below hold only at the full scroll of three slots. On the stage x 100 now shows
  // strip place 400, items[5], the knife, and x 600 shows place 900, the stick.
  ASSERT_NEAR(strip().x(), -300, 0.01);
  const Case scrolled[] = {{-200, ""}, {-100, ""}, {40, ""}, {100, "knife"}, {600, "stick"}};
  for (const auto& c : scrolled) EXPECT_EQ(touched(c.x), c.item) << "scrolled, at x " << c.x;

  // Nothing of the strip is drawn in the bar beside the stage: its band there
  // is one colour, as beside the play area.
  hoverArrow("Rbtn");
  // Back at the start, the slots from the seventh on would lie over the bar beside the stage,
  // which is what the picture has to disprove.
  player().runFrames(90);
  pointerAway();
  player().runFrames(30);
  cairo_surface_t* image = flash::backend::Renderer::instance().renderScreenImage(*stage);
  ASSERT_TRUE(image);
  const auto* data = cairo_image_surface_get_data(image);
  const int stride = cairo_image_surface_get_stride(image);
  // 933.3 is rounded up to 934 and one more column is left out, so the smoothed edge of the stage
  // adds no colour of its own.
  const int left = static_cast<int>(std::ceil(700 * 640 / 480.0)) + 1;
  std::set<uint32_t> colours;
  // The band begins at stage y 380, which is pixel row 506 after the whole-number division, and
  // runs to the bottom of the screen.
  for (int py = 380 * 640 / 480; py < 640; ++py)
    for (int px = left; px < 1136; ++px) colours.insert(*reinterpret_cast<const uint32_t*>(data + py * stride + px * 4));
  // Taken from row 100, well above the band. It is copied out before the surface is destroyed, as
  // the pixel data goes with the surface.
  const uint32_t besidePlayArea = *reinterpret_cast<const uint32_t*>(data + 100 * stride + 1100 * 4);
  cairo_surface_destroy(image);
  // Comparing the sets tests two things at once: the band has a single colour, and it is the same
  // one as beside the play area.
  EXPECT_EQ(colours, std::set<uint32_t>{besidePlayArea}) << colours.size() << " colours";
}

TEST_F(Play, PickingUpWhileScrolledSendsTheStripBackToItsStart) {
  startGame();
  show("p2");
  holdFirst(8);
  hoverArrow("Lbtn");
  // Eight items allow a scroll of -200, which takes 20 frames at 10 a frame. The other 40 let the
  // strip itself come close to it.
  player().runFrames(60);
  pointerAway();
  player().runFrames(1);
  ASSERT_EQ(num(strip(), "vx"), -200);
  ASSERT_LT(strip().x(), -190);

  auto item = make("paper1");
  flyIn(item);
  // No frame has run since the pick-up, so the strip has jumped to its start rather than eased
  // there. The newcomer's target would otherwise be wrong by the amount of the scroll.
  EXPECT_EQ(strip().x(), 0);
  EXPECT_EQ(num(strip(), "vx"), 0);
  // It heads for the first slot of the unscrolled strip, in stage coordinates.
  EXPECT_EQ(num(*item, "vx"), 100);
  // In flight the item is a child of the bar, so its target includes the strip's own y. Once
  // handed over it belongs to the strip, and expectLayout wants 0.
  EXPECT_EQ(num(*item, "vy"), strip().y());
  advance(501);
  EXPECT_EQ(heldAt(9), item);
  expectLayout();
}

TEST_F(Play, RemovingAnItemMovesOnlyTheOlderOnesAndThenStepsTheScrollBack) {
  startGame();
  show("p2");
  auto items = holdFirst(8);  // items[0] is the oldest, in slot 8
  hoverArrow("Lbtn");
  player().runFrames(60);
  pointerAway();
  ASSERT_EQ(num(strip(), "vx"), -200);

  auto gone = items[2];  // slot 6
  root->remove_inv_item(gone->name());
  EXPECT_EQ(gone->parent(), nullptr);
  EXPECT_FALSE(held(gone));
  ASSERT_EQ(heldCount(), 7u);
  // In order of pick-up, oldest first. The two items older than the removed one move from 800 and
  // 700 to 700 and 600, the newer ones keep their places. The 0 stands at the removed item's index
  // and is skipped.
  const double vxAfter[] = {700, 600, 0, 500, 400, 300, 200, 100};
  for (size_t i = 0; i < items.size(); ++i)
    if (items[i] != gone) {
      EXPECT_EQ(num(*items[i], "vx"), vxAfter[i]) << items[i]->name();
    }

  // Seven items allow a scroll of no more than -100, so the strip at -200 is now one slot too far.
  // It stays there until 501 ms after the removal and then steps back by one slot.
  advance(500);
  EXPECT_EQ(num(strip(), "vx"), -200);
  advance(1);
  EXPECT_EQ(num(strip(), "vx"), -100);
  expectLayout();
}

TEST_F(Play, RemoveByNameIgnoresUnknownNamesAndItemsStillFlying) {
  startGame();
  show("p2");
  holdFirst(3);
  // The strip holds stick, bag and hammer. "knife" is an item that exists but is not held, and
  // "paper9" is no item's name at all.
  for (const char* name : {"knife", "paper9", "mc"}) {
    root->remove_inv_item(name);
    // Waits as long as a real removal would need for its follow-up, so a late change to the strip
    // would show as well.
    advance(501);
    EXPECT_EQ(heldCount(), 3u) << name;
    expectLayout();
  }

  auto flying = make("film");
  flyIn(flying);
  // An item in flight is not yet in invArr, so its name finds nothing and the flight goes on to
  // its normal end.
  root->remove_inv_item("film");
  EXPECT_EQ(flying->parent(), bar());
  advance(501);
  ASSERT_EQ(heldCount(), 4u);
  EXPECT_EQ(heldAt(4), flying);
  expectLayout();
}

TEST_F(Play, ReArrangingAnItemThatIsNotHeldLeavesTheStripAlone) {
  startGame();
  show("p2");
  auto items = holdFirst(3);
  auto stranger = make("knife");
  // The clip is still taken off its parent, here the main timeline. What must not happen is that
  // the held items close up as if one of them had left.
  root->re_arrange_fun(stranger);
  EXPECT_EQ(stranger->parent(), nullptr);
  advance(501);
  ASSERT_EQ(heldCount(), 3u);
  for (size_t i = 0; i < items.size(); ++i) EXPECT_EQ(heldAt(i + 1), items[i]);
  expectLayout();
}

TEST_F(Play, OfferingAnItemFollowsItsTakenFlag) {
  startGame();
  show("p2");
  struct Case {
    const char* name;
    const char* symbol;
    bool takenWhenOffered;  // ignored for a name with no flag
    bool takenWhenTapped;
    bool offered;
    bool fliesIn;
  };
  // Undefined equals neither true nor false. The name without a flag is therefore not taken when
  // the item is offered, so it is shown, and not free when it is tapped, so it stays where it is.
  const Case cases[] = {
      {"stick", "stick", true, true, false, false},
      {"stick", "stick", false, false, true, true},
      {"bag", "bag", false, true, true, false},     // taken some other way meanwhile
      {"anim3", "film", false, false, true, false},  // a name with no flag
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.takenWhenOffered ? " taken" : ""));
    clearStrip();
    Var::resetVar();
    const std::string key = std::string(c.name) + "Taken";
    // Var::set throws a ReferenceError for a name that has no field, so the flag is touched only
    // where it exists.
    const bool hasFlag = Var::has(key);
    if (hasFlag) Var::set(key, Value(c.takenWhenOffered));
    auto item = make(c.name, c.symbol);
    root->add_list_fun(item);
    EXPECT_EQ(item->visible(), c.offered);
    EXPECT_EQ(item->buttonMode(), c.offered);
    EXPECT_EQ(item->hasEventListener(MouseEvent::MOUSE_DOWN), c.offered);
    if (!c.offered) {
      root->removeChild(item);
      continue;
    }

    // Changing the flag between the offer and the tap shows that the tap reads it again and does
    // not rely on what was true when the item was offered.
    if (hasFlag) Var::set(key, Value(c.takenWhenTapped));
    clearSounds();
    click(*item);
    advance(60);
    EXPECT_EQ(sounds(), (Names{"click", "collect"}));
    if (c.fliesIn) {
      EXPECT_TRUE(Var::get(key).toBoolean());
      EXPECT_EQ(item->parent(), bar());
      advance(501);
      EXPECT_TRUE(held(item));
    } else {
      EXPECT_EQ(item->parent(), root);
      EXPECT_EQ(heldCount(), 0u);
      EXPECT_TRUE(inputOn());
      if (hasFlag) {
        EXPECT_EQ(Var::get(key).toBoolean(), c.takenWhenTapped);
      }
    }
    // An item that did not fly in still stands at (350, 200), exactly where the next case puts its
    // own, and could take that case's click.
    if (item->parent() == root) root->removeChild(item);
  }
}

// ---------------------------------------------------------------------------
// Drag and drop.

TEST_F(Play, DropRulesFireOnlyForTheirItemOnTheirUnplayedTarget) {
  startGame();
  // One drop rule: in `scene`, dropping `item` on `target` sets `flag`. The rest says what else
  // changes: a piece that appears, an animation that starts, or a jump to another scene.
  struct Case {
    const char* scene;
    const char* item;
    const char* target;  // its child hitmc, when it has one, is the drop area
    const char* flag;
    bool frameTested;    // false: the target has a single frame or no test
    const char* piece;   // the target's child that shows the placed piece
    bool plays;          // the target starts playing
    const char* landsOn;
  };
  const Case cases[] = {
      {"p7", "stick", "anim1", "stickHitted", true, nullptr, true, "p7"},
      {"p10", "hammer", "anim2", "hammerHitted", true, nullptr, true, "p10"},
      {"p1", "lens", "pMc13", "lensHitted", false, nullptr, false, "p13"},
      {"p18", "paper3", "anim4", "paper3Hitted", false, "p3", false, "p18"},
      {"p28", "dia2", "anim5", "dia2Hitted", true, "d2", false, "p28"},
      {"p29", "knife", "anim6", "knifeHitted", true, nullptr, true, "p29"},
      {"p30", "key", "anim7", "keyHitted", true, nullptr, true, "p30"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scene);
    clearStrip();
    Var::resetVar();
    // Going by way of another room makes the scene start afresh with the flags just reset.
    show("p2");
    show(c.scene);
    auto target = clip(c.target);
    auto area = target->getChildByName("hitmc") ? target->getChildByName("hitmc") : target;
    // Picked up first, so it is the older one and lies in the second slot. The key is the wrong
    // item everywhere except in the scene where it is the right one.
    auto wrong = hold(std::string(c.item) == "key" ? "stick" : "key");
    auto item = hold(c.item);
    const Point onTarget = centre(*area);
    if (c.piece) {
      EXPECT_FALSE(target->child<DisplayObject>(c.piece)->visible());
    }

    struct Miss {
      const char* what;
      std::shared_ptr<MovieClip> item;
      Point at;
      bool played;
    };
    std::vector<Miss> misses = {{"another item on the target", wrong, onTarget, false},
                                {"the item beside the target", item, besides(*area), false}};
    // Such a target accepts its item only on frame 1. Frame 3 stands for one that has already been
    // played.
    if (c.frameTested) misses.push_back({"the item on a played target", item, onTarget, true});
    for (const Miss& m : misses) {
      SCOPED_TRACE(m.what);
      if (m.played) target->gotoAndStop(Value(3));
      clearSounds();
      dragTo(*m.item, m.at);
      EXPECT_FALSE(Var::get(c.flag).toBoolean());
      expectInSlot(m.item);
      // "catch" comes with the press and "dropfail" with the release. The exact list also shows
      // that the stage adds no "drag" for a press on an item.
      EXPECT_EQ(sounds(), (Names{"catch", "dropfail"}));
      EXPECT_EQ(root->currentLabel(), c.scene);
      EXPECT_EQ(target->currentFrame(), m.played ? 3 : 1);
      // Back on frame 1 the target accepts its item again, which the successful drop below needs.
      if (m.played) target->gotoAndStop(Value(1));
    }

    clearSounds();
    dragTo(*item, onTarget);
    EXPECT_TRUE(Var::get(c.flag).toBoolean());
    EXPECT_FALSE(held(item));
    EXPECT_EQ(item->parent(), nullptr);
    EXPECT_EQ(sounds(), (Names{"catch", "drop"}));
    EXPECT_EQ(root->currentLabel(), c.landsOn);
    if (c.piece) {
      EXPECT_TRUE(target->child<DisplayObject>(c.piece)->visible());
    }
    // The lens leads on to p13. The target belongs to the scene that was left, so its frame is not
    // looked at then.
    if (std::string(c.landsOn) == c.scene) {
      EXPECT_EQ(target->currentFrame() > 1, c.plays);
    }
    // The other item, older, moves into the freed first slot.
    EXPECT_TRUE(held(wrong));
    EXPECT_EQ(num(*wrong, "vx"), 100);
    // The target's animation runs out and gives input back.
    advance(3500);
  }
}

TEST_F(Play, PapersAndDiamondsCountOneEachInAnyOrder) {
  startGame();
  struct Case {
    const char* scene;
    const char* target;
    const char* item;
    const char* piece;
    std::vector<int> order;
    // Points at the live counter in the record, so the reset at the start of a case and each later
    // drop are seen through it.
    double* count;
    bool playsWhenFull;
  };
  const Case cases[] = {
      {"p18", "anim4", "paper", "p", {3, 1, 4, 2}, &Var::hittedNum1, false},
      {"p28", "anim5", "dia", "d", {4, 2, 5, 1, 3}, &Var::hittedNum2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scene);
    // The strip needs no emptying between the two cases, because each item placed leaves it.
    Var::resetVar();
    show(c.scene);
    auto target = clip(c.target);
    std::map<int, std::shared_ptr<MovieClip>> items;
    for (size_t k = 1; k <= c.order.size(); ++k) items[static_cast<int>(k)] = hold(c.item + std::to_string(k));
    const Point area = centre(*target->child<DisplayObject>("hitmc"));
    std::vector<int> placed;
    for (int k : c.order) {
      SCOPED_TRACE(k);
      dragTo(*items[k], area);
      placed.push_back(k);
      EXPECT_EQ(*c.count, static_cast<double>(placed.size()));
      EXPECT_FALSE(held(items[k]));
      // All the pieces are checked after each drop, so one that shows too early is found as well.
      // After 3 and 1, pieces 1 and 3 must be visible and 2 and 4 hidden.
      for (size_t j = 1; j <= c.order.size(); ++j) {
        const bool in = std::find(placed.begin(), placed.end(), static_cast<int>(j)) != placed.end();
        EXPECT_EQ(target->child<DisplayObject>(c.piece + std::to_string(j))->visible(), in) << j;
      }
      player().runFrames(1);
      const bool full = placed.size() == c.order.size();
      // The fifth diamond sets its target playing. The paper board stays on frame 1 even with all
      // four papers on it.
      EXPECT_EQ(target->currentFrame() > 1, full && c.playsWhenFull);
    }
    advance(1000);
  }
}

TEST_F(Play, CloseUpItemsOpenTheirViewOutsideACloseUpAndDragInside) {
  startGame();
  // `papersPlaced` goes into hittedNum1. It decides whether a held board stays when another paper
  // opens the view: with none placed it stays, with one it leaves the strip.
  struct Case {
    const char* item;
    const char* symbol;
    double papersPlaced;
    bool boardHeld;
    const char* closeUp;
    bool itemStays;
    bool boardStays;
  };
  const Case outside[] = {
      {"film", "film", 0, false, "p16", false, false},
      {"anim3", "film", 0, false, "p16", false, false},
      {"bag", "bag", 0, false, "p29", false, false},
      {"anim6", "bag", 0, false, "p29", false, false},
      {"paper2", "paper2", 0, true, "p18", true, true},
      {"paper2", "paper2", 1, true, "p18", true, false},
      {"anim4", "paper1", 0, false, "p18", false, false},
  };
  for (const Case& c : outside) {
    SCOPED_TRACE(std::string(c.item) + " with " + std::to_string(int(c.papersPlaced)) + " placed");
    clearStrip();
    Var::resetVar();
    Var::hittedNum1 = c.papersPlaced;
    show("p9");
    const int from = root->currentFrame();
    auto board = c.boardHeld ? hold("anim4", "paper1") : nullptr;
    auto item = hold(c.item, c.symbol);
    clearSounds();
    // The press alone opens the view; no movement or release is needed.
    pressOn(*item);
    EXPECT_EQ(root->currentLabel(), c.closeUp);
    EXPECT_EQ(Var::cframe, from);
    // "dropfail" is already heard at the press, because the drag is ended at once when the view
    // opens. That is also why tempMc is empty and draged is false while the button is still down.
    EXPECT_EQ(sounds(), (Names{"catch", "dropfail"}));
    EXPECT_EQ(root->tempMc, nullptr);
    EXPECT_FALSE(root->draged);
    if (c.itemStays)
      expectInSlot(item);
    else
      EXPECT_FALSE(held(item));
    if (board) {
      EXPECT_EQ(held(board), c.boardStays);
    }
    // Lets go of the button before the next case, which begins with a press of its own.
    release();
  }

  const std::pair<const char*, const char*> inside[] = {{"film", "p16"}, {"bag", "p29"}, {"paper1", "p18"}};
  for (const auto& [name, closeUp] : inside) {
    SCOPED_TRACE(closeUp);
    clearStrip();
    show(closeUp);
    auto item = hold(name);
    // Noted before the press, because the item follows the pointer from then on.
    const Point slot = centre(*item);
    pressOn(*item);
    EXPECT_EQ(root->currentLabel(), closeUp);
    EXPECT_EQ(root->tempMc, item);
    EXPECT_TRUE(root->draged);
    // While it is dragged the item is a child of the bar instead of the strip, and it goes back to
    // the strip when the drag ends.
    EXPECT_EQ(item->parent(), bar());
    moveTo({350, 100});
    moveTo(slot);
    release();
    EXPECT_EQ(root->currentLabel(), closeUp);
    expectInSlot(item);
  }
}

TEST_F(Play, ASecondPressWhileDraggingIsIgnored) {
  startGame();
  show("p2");
  auto first = hold("stick");
  auto second = hold("hammer");
  clearSounds();
  pressOn(*first);
  ASSERT_EQ(root->tempMc, first);
  // Sent straight to the second item, since the pointer is busy with the first. Without the guard
  // the second would replace it in tempMc and the first would never get back to its slot.
  dispatch(*second, MouseEvent::MOUSE_DOWN);
  EXPECT_EQ(root->tempMc, first);
  EXPECT_EQ(root->curMc, first);
  expectInSlot(second);
  EXPECT_EQ(played("catch"), 1);
  release();
  expectInSlot(first);
  expectInSlot(second);
}

TEST_F(Play, LosingThePointerReturnsTheItemWithoutARuleOrSound) {
  startGame();
  show("p7");
  auto stick = hold("stick");
  auto anim1 = clip("anim1");
  clearSounds();
  pressOn(*stick);
  // The stick is held over the very place where a release would set stickHitted, so the loss of
  // the pointer has to be told apart from a drop.
  moveTo(centre(*anim1->child<DisplayObject>("hitmc")));
  player().mouseLeave();
  expectInSlot(stick);
  EXPECT_EQ(root->tempMc, nullptr);
  EXPECT_EQ(root->curMc, nullptr);
  EXPECT_FALSE(root->draged);
  const double x = stick->x();
  moveTo({300, 100});
  EXPECT_EQ(stick->x(), x);  // no longer dragged
  // The button comes up after the drag has already ended. This late release must not run a drop
  // rule or play "drop" or "dropfail".
  release();
  EXPECT_FALSE(Var::stickHitted);
  EXPECT_EQ(anim1->currentFrame(), 1);
  EXPECT_EQ(sounds(), Names{"catch"});
  expectInSlot(stick);
}

TEST_F(Play, PointerStateFollowsTheBarZonePressesAndDrags) {
  startGame();
  show("p2");
  auto item = hold("stick");
  auto hand = clip("hand");
  auto effect = clip("effect_mc");
  const Point slot = centre(*item);
  struct Step {
    const char* what;
    std::function<void()> act;
    int frame;
    long drags;  // "drag" sounds so far
  };
  // The hand's frame is the state: 1 in the scene, 2 pressed in the scene, 3 over the bar, 4
  // dragging. Each step starts from where the one before left the pointer and button, so their
  // order cannot be changed. Presses in the bar or on an item leave the "drag" count as it is.
  const Step steps[] = {
      {"pointer in the scene", [&] { player().mouseMove(350, 200); }, 1, 0},
      {"pointer in the bar zone", [&] { player().mouseMove(300, 400); }, 3, 0},
      {"press in the bar zone", [&] { player().mouseDown(300, 400); }, 3, 0},
      {"release in the bar zone", [&] { player().mouseUp(300, 400); }, 3, 0},
      {"back in the scene", [&] { player().mouseMove(350, 200); }, 1, 0},
      {"press in the scene", [&] { player().mouseDown(350, 200); }, 2, 1},
      {"release in the scene", [&] { player().mouseUp(350, 200); }, 1, 1},
      {"onto the item", [&] { player().mouseMove(slot.x, slot.y); }, 3, 1},
      {"press the item", [&] { player().mouseDown(slot.x, slot.y); }, 4, 1},
      {"drag it into the scene", [&] { player().mouseMove(350, 200); }, 4, 1},
      {"drag it back to the bar", [&] { player().mouseMove(slot.x, slot.y); }, 4, 1},
      {"release it in the bar", [&] { player().mouseUp(slot.x, slot.y); }, 3, 1},
      {"press it again", [&] { player().mouseDown(slot.x, slot.y); }, 4, 1},
      {"drag it into the scene", [&] { player().mouseMove(350, 200); }, 4, 1},
      {"release it in the scene", [&] { player().mouseUp(350, 200); }, 1, 1},
  };
  for (const Step& s : steps) {
    s.act();
    player().runFrames(1);
    EXPECT_EQ(hand->currentFrame(), s.frame) << s.what;
    EXPECT_EQ(played("drag"), s.drags) << s.what;
  }
  // The clip keeps the pointer's state in its frame even though it is not shown itself.
  EXPECT_FALSE(hand->visible());
  expectInSlot(item);

  // The ripple plays where the scene was pressed.
  player().mouseMove(120, 90);
  player().mouseDown(120, 90);
  // Checked before a frame has run: the press itself moves the ripple to the pointer and starts
  // it.
  EXPECT_EQ(effect->x(), 120);
  EXPECT_EQ(effect->y(), 90);
  EXPECT_EQ(effect->currentFrame(), 2);
  player().mouseUp(120, 90);
}

// ---------------------------------------------------------------------------
// Clock, pause, music.

TEST_F(Play, ClockShowsMinutesAndSecondsAndStandsStillWhilePaused) {
  startGame();
  auto clock = root->child<flash::text::TextField>("time_txt");
  struct Case {
    double seconds;
    const char* text;
  };
  for (const Case& c : {Case{1, "00:01"}, Case{9, "00:09"}, Case{60, "01:00"}, Case{61, "01:01"},
                        Case{599, "09:59"}, Case{6000, "100:00"}}) {
    // Set one second short, so that a single tick brings it to the wanted value: 5999 becomes 6000
    // and shows as "100:00". Minutes run on past 59 and do not turn into hours.
    root->timeCount = c.seconds - 1;
    advance(1000);
    EXPECT_EQ(root->timeCount, c.seconds);
    EXPECT_EQ(clock->text(), c.text) << c.seconds;
  }

  click(*clip("pauseBtn"));
  ASSERT_TRUE(Var::Pause);
  advance(5000);
  EXPECT_EQ(root->timeCount, 6000);
  EXPECT_EQ(clock->text(), "100:00");
  click(*clip("pauseMc")->child<DisplayObject>("btn"));
  ASSERT_FALSE(Var::Pause);
  advance(1000);
  EXPECT_EQ(clock->text(), "100:01");
}

TEST_F(Play, PauseAndTheSoundSwitchNeverPlayTheMusicTwice) {
  startGame();
  auto pauseMc = clip("pauseMc");
  auto mute = clip("mute");
  // The state expected after each press. soundStatus is the player's choice and `music` what
  // really sounds; a pause silences the music and shows the switch as off without changing the
  // choice, so resuming can restore it.
  struct Step {
    const char* press;
    bool paused;
    int muteFrame;
    double soundStatus;
    size_t music;  // playing music channels
  };
  const Step steps[] = {
      {"start", false, 1, 1, 1},  {"mute", false, 2, 0, 0},   {"pause", true, 2, 0, 0},
      {"mute", true, 1, 1, 1},    {"resume", false, 1, 1, 1}, {"pause", true, 2, 1, 0},
      {"resume", false, 1, 1, 1}, {"mute", false, 2, 0, 0},   {"pause", true, 2, 0, 0},
      {"resume", false, 2, 0, 0}, {"mute", false, 1, 1, 1},   {"mute", false, 2, 0, 0},
  };
  int n = 0;
  for (const Step& s : steps) {
    const std::string press = s.press;
    // The events go to the buttons directly and no frame runs, so no other sound can get into the
    // count of playing channels.
    if (press == "mute") dispatch(*mute, MouseEvent::MOUSE_DOWN);
    if (press == "pause") dispatch(*clip("pauseBtn"), MouseEvent::CLICK);
    if (press == "resume") dispatch(*pauseMc->child<DisplayObject>("btn"), MouseEvent::CLICK);
    const std::string what = std::to_string(n++) + " " + press;
    EXPECT_EQ(Var::Pause, s.paused) << what;
    EXPECT_EQ(pauseMc->visible(), s.paused) << what;
    EXPECT_EQ(mute->currentFrame(), s.muteFrame) << what;
    EXPECT_EQ(root->soundStatus, s.soundStatus) << what;
    // The delicate step is resuming after the music was switched on during the pause: one channel
    // already plays, and a second start would make this 2.
    EXPECT_EQ(SoundMixer::playingCount(), s.music) << what;
    if (s.music) {
      // The channel that plays must also be the one the game keeps hold of, or the next pause or
      // switch could not stop it.
      EXPECT_TRUE(root->bgChannel && root->bgChannel->playing()) << what;
    }
  }

  // The switch governs the music only: effects play with it off.
  clearSounds();
  show("p2");
  auto item = make("stick");
  root->add_list_fun(item);
  click(*item);
  advance(60);
  EXPECT_EQ(sounds(), (Names{"click", "collect"}));
}

// ---------------------------------------------------------------------------
// Game over.

TEST_F(Play, ScoreIsSixHundredThousandOverTheSecondsPlayed) {
  struct Case {
    double seconds;
    int score;
  };
  // The result is cut to a whole number: 600000 / 7 = 85714.28 gives 85714 and 600000 / 601 =
  // 998.3 gives 998. Zero seconds score 0, without a division by zero.
  for (const Case& c : {Case{0, 0}, Case{60, 10000}, Case{600, 1000}, Case{7, 85714}, Case{601, 998}}) {
    SCOPED_TRACE(c.seconds);
    startGame();
    if (c.seconds == 0)
      ASSERT_EQ(root->timeCount, 0);  // before the first tick
    else
      root->timeCount = c.seconds;
    root->gover_fun();
    EXPECT_EQ(Var::gameScore, c.score);
    // The fade jumps at 301 ms, so after 400 ms the score's frame is showing.
    advance(400);
    ASSERT_EQ(root->currentLabel(), "gover");
    EXPECT_EQ(root->child<flash::text::TextField>("score_txt")->text(), std::to_string(c.score));
  }
}

TEST_F(Play, GameOverStopsTheClockEmptiesTheStripAndIgnoresTheStage) {
  startGame();
  show("p2");
  auto items = holdFirst(3);
  // These references keep the clips alive and within reach after the fade has left the frame they
  // stand on.
  auto strip = root->invMc1;
  auto hand = clip("hand");
  auto effect = clip("effect_mc");
  advance(3000);
  const double seconds = root->timeCount;
  ASSERT_GT(seconds, 0);

  root->gover_fun();
  EXPECT_TRUE(root->gameEnd);
  EXPECT_EQ(heldCount(), 0u);
  for (auto& item : items) EXPECT_EQ(item->parent(), nullptr) << item->name();
  // An emptied strip still has one child of its own that is not an item.
  EXPECT_EQ(strip->numChildren(), 1);
  EXPECT_EQ(SoundMixer::playingCount(), 0u);
  EXPECT_EQ(Var::gameScore, static_cast<int>(600000 / seconds));

  // Before the fade takes the frame, the stage no longer reaches the game.
  clearSounds();
  const int handFrame = hand->currentFrame();
  // In play this press would start the ripple and sound "drag", and the move to y 450 would set
  // the hand to frame 3. All three must now fail to happen.
  clickAt(200, 150);
  player().mouseMove(200, 450);
  player().runFrames(1);
  EXPECT_EQ(effect->currentFrame(), 1);
  EXPECT_EQ(hand->currentFrame(), handFrame);
  EXPECT_TRUE(sounds().empty());

  advance(3000);
  EXPECT_EQ(root->currentLabel(), "gover");
  // Three more seconds have passed, the fade included, and the clock has not counted any of them.
  EXPECT_EQ(root->timeCount, seconds);
  EXPECT_TRUE(inputOn());
}

TEST_F(Play, AnItemFlyingInAtGameOverDoesNotComeBack) {
  startGame();
  show("p2");
  hold("stick");
  auto flying = make("hammer");
  flyIn(flying);
  advance(100);
  root->gover_fun();
  // 550 ms after the pick-up, past the 501 ms at which the hand-over would have put the item into
  // the strip.
  advance(450);
  EXPECT_EQ(flying->parent(), nullptr);
  EXPECT_EQ(heldCount(), 0u);
  EXPECT_EQ(root->invMc1->numChildren(), 1);
  // The pick-up and the fade both switch input off, so this waits for the end of the fade to see
  // that it comes back.
  advance(1000);
  EXPECT_TRUE(inputOn());
}

TEST_F(Play, PlayAgainClearsTheRecordAndTheNextGameStartsWithMusic) {
  startGame();
  // The music is switched off first, so that hearing it in the next game shows the title has
  // turned it on again.
  dispatch(*clip("mute"), MouseEvent::MOUSE_DOWN);
  ASSERT_EQ(root->soundStatus, 0);
  Var::lockOpen3 = Var::keyHitted = true;
  Var::hittedNum1 = 2;
  Var::cframe = 9;
  root->timeCount = 60;
  root->gover_fun();
  advance(1000);
  ASSERT_EQ(root->currentLabel(), "gover");
  ASSERT_EQ(Var::gameScore, 10000);

  clearSounds();
  click(*root->child<DisplayObject>("playAgain"));
  EXPECT_EQ(sounds(), Names{"button"});
  // The record is cleared by the click itself, while the fade to the title is still to come.
  EXPECT_FALSE(Var::lockOpen3);
  EXPECT_FALSE(Var::keyHitted);
  EXPECT_EQ(Var::hittedNum1, 0);
  EXPECT_EQ(Var::cframe, 0);
  EXPECT_EQ(Var::gameScore, 0);
  advance(1000);
  ASSERT_EQ(root->currentLabel(), "start");
  EXPECT_EQ(root->soundStatus, 1);

  // startGame is not used here, since the title has been reached by the game's own button and its
  // effect on the music is part of the test.
  startPlay();
  EXPECT_FALSE(root->gameEnd);
  EXPECT_EQ(root->timeCount, 0);
  EXPECT_EQ(heldCount(), 0u);
  EXPECT_EQ(clip("mute")->currentFrame(), 1);
  EXPECT_TRUE(root->bgChannel && root->bgChannel->playing());
}

}  // namespace

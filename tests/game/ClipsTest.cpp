// The game's scripted symbol clips on small timelines built in code, placed
// on a stand-in main timeline that records what the clips ask of it.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "game/Var.h"
#include "game/clips/GameClips.h"
#include "platform/display/SymbolRegistry.h"
#include "platform/events/MouseEvent.h"
#include "platform/runtime/Player.h"
#include "platform/text/TextField.h"
#include "tests/runtime/TimelineFixture.h"

using namespace testing_timeline;
using flash::ClassBuilder;
using flash::ClassInfo;
using flash::Value;
using flash::display::DisplayObject;
using flash::display::FrameLabel;
using flash::display::MovieClip;
using flash::display::SymbolRegistry;
using flash::events::MouseEvent;
using flash::runtime::Player;
using Mossgate_fla::Var;

namespace {

// The main timeline as the clips see it: the operations they call by name.
class FakeTimeline : public MovieClip {
  FLASH_CLASS()
 public:
  explicit FakeTimeline(std::shared_ptr<const TimelineDef> def) : MovieClip(std::move(def), Deferred{}) {}
  // One entry per operation in call order, with the argument's name after a space, as in
  // "add_list_fun paper1". Tests compare the whole list, so an extra call fails as surely as a
  // lacking one.
  std::vector<std::string> calls;

  void mouse_disable_fun() { calls.push_back("mouse_disable_fun"); }
  void mouse_enable_fun() { calls.push_back("mouse_enable_fun"); }
  void add_list_fun(std::shared_ptr<DisplayObject> item) { calls.push_back("add_list_fun " + item->name()); }
  void inv_fun(std::shared_ptr<DisplayObject> item) { calls.push_back("inv_fun " + item->name()); }
  void remove_inv_item(std::string name) { calls.push_back("remove_inv_item " + name); }
  void gover_fun() { calls.push_back("gover_fun"); }
  void logo_over_fun() { calls.push_back("logo_over_fun"); }
  void load_over_fun() { calls.push_back("load_over_fun"); }
};

// The clips reach the operations by name, so a new operation needs an entry in this builder as
// well as a member function. The static is built once, on first use.
ClassInfo& FakeTimeline::classInfo() {
  static ClassInfo ci = ClassBuilder<FakeTimeline>("ClipsTest::FakeTimeline", &MovieClip::classInfo())
                            .method("mouse_disable_fun", &FakeTimeline::mouse_disable_fun)
                            .method("mouse_enable_fun", &FakeTimeline::mouse_enable_fun)
                            .method("add_list_fun", &FakeTimeline::add_list_fun)
                            .method("inv_fun", &FakeTimeline::inv_fun)
                            .method("remove_inv_item", &FakeTimeline::remove_inv_item)
                            .method("gover_fun", &FakeTimeline::gover_fun)
                            .method("logo_over_fun", &FakeTimeline::logo_over_fun)
                            .method("load_over_fun", &FakeTimeline::load_over_fun)
                            .build();
  return ci;
}

using Calls = std::vector<std::string>;

// `frames` frames, each placing the same instances of `children` (symbol
// "Plain" unless given as "name:Symbol"), with labels.
std::shared_ptr<TimelineDef> clipTimeline(int frames, const std::vector<std::string>& children,
                                          std::vector<FrameLabel> labels = {}) {
  std::vector<Placement> placements;
  // Serves as both instance id and depth, so later children lie above earlier ones. The ids are
  // the same on each frame, which keeps one instance alive through the whole timeline.
  uint32_t id = 1;
  for (const auto& c : children) {
    // Splits at the first colon only, so "b1:Mossgate_fla::Symbol6_139" gives the name "b1" and
    // the symbol "Mossgate_fla::Symbol6_139". A qualified symbol therefore needs an instance name
    // before it.
    auto colon = c.find(':');
    std::string name = c.substr(0, colon);
    std::string symbol = colon == std::string::npos ? "Plain" : c.substr(colon + 1);
    placements.push_back(placeAt(symbol, name, id, static_cast<int>(id)));
    ++id;
  }
  // Each frame gets its own copy of the placements, so a caller can change one frame without
  // touching the others.
  return timeline(std::vector<std::vector<Placement>>(frames, placements), std::move(labels));
}

// Zero times sends nothing, which the lock tests rely on for digit 1, the frame a button already
// shows.
void press(const std::shared_ptr<MovieClip>& button, int times = 1) {
  for (int i = 0; i < times; ++i) button->dispatchEvent(std::make_shared<MouseEvent>(MouseEvent::MOUSE_DOWN));
}

void tap(const std::shared_ptr<MovieClip>& clip) {
  clip->dispatchEvent(std::make_shared<MouseEvent>(MouseEvent::CLICK));
}

std::shared_ptr<MovieClip> childClip(const std::shared_ptr<MovieClip>& clip, const std::string& name) {
  return clip->getProperty(name).as<MovieClip>();
}

// Reads the variable by its name, which lets the case tables hold flags as plain strings.
bool flag(const std::string& name) { return Var::get(name).toBoolean(); }

class Clips : public ::testing::Test {
 protected:
  // Variables and symbols live in process-wide state, so each test starts by emptying them. The
  // registry must be cleared before the game clips and "Plain" are registered, or they would be
  // wiped with the rest.
  void SetUp() override {
    Var::resetVar();
    SymbolRegistry::instance().clear();
    Mossgate_fla::registerGameClips();
    define("Plain", timeline({{}}));
  }
  void TearDown() override {
    Var::resetVar();
    Player::instance().reset();
    SymbolRegistry::instance().clear();
  }
  // Defining a symbol again replaces its timeline, and the next show uses the new one.
  void define(const std::string& symbol, std::shared_ptr<TimelineDef> def) {
    SymbolRegistry::instance().defineTimeline(symbol, std::move(def));
  }
  // Shows `symbol` as the child "clip" of a fresh main timeline (next to a
  // back_btn) and runs the first frame. `withOperations` false: a timeline
  // that has none of the operations.
  std::shared_ptr<MovieClip> show(const std::string& symbol, bool withOperations = true) {
    // Drops the previous root and its error log but leaves the variables alone. That is how a
    // second show in the same test sees a lock already opened or a prop already tapped.
    Player::instance().reset();
    // The back button is there for the exit door, which hides it.
    auto def = timeline({{placeAt("Plain", "back_btn", 1, 1), placeAt(symbol, "clip", 2, 2)}});
    if (withOperations) {
      root = std::make_shared<FakeTimeline>(def);
      Player::instance().setRoot(root);
    } else {
      // With no fake timeline there is no call log: calls() reads through root and must not be
      // used after such a show.
      root.reset();
      Player::instance().setRoot(std::make_shared<MovieClip>(def, MovieClip::Deferred{}));
    }
    // The first frame has to run before the child exists and its first frame script has had its
    // effect.
    Player::instance().runFrames(1);
    return Player::instance().root()->getChildByName("clip") ? childClip(Player::instance().root(), "clip") : nullptr;
  }
  // The log belongs to the current root and starts empty with each show, so fetch it again instead
  // of keeping a reference across shows.
  const Calls& calls() const { return root->calls; }
  const std::vector<std::string>& errors() const { return Player::instance().uncaughtLog(); }

  std::shared_ptr<FakeTimeline> root;
};

// ---- Code locks ----

struct LockCase {
  const char* symbol;
  const char* button;
  // This frame is never a resting state: a value of 8 leaves seven states, so the code may use
  // digits up to 7 only, and a 0 needs at least 11.
  int buttonFrames;          // the frame that wraps to frame 1
  int frames;                // the lock's last frame, labelled "end"
  std::string code;          // button frames: digit k is frame k, 0 is frame 10
  // Name of the variable that is set on opening and read when the lock is shown again.
  const char* openFlag;
  // Instance name of the child that the last frame passes to add_list_fun.
  const char* reward;
  const char* usedUp;        // inventory item removed on opening
  // The frame whose script calls mouse_enable_fun, counted from 1.
  int inputOnFrame;
  // Sets the clue one step short of complete; it does nothing for locks whose clue is a single
  // flag.
  std::function<void()> partOfClue;
  std::function<void()> clue;
};

// '7' gives 7 and '0' gives 10, since frames count from 1 and have no frame 0.
int frameOfDigit(char d) { return d == '0' ? 10 : d - '0'; }

// GoogleTest finds this by argument lookup, so it must stay in the namespace of LockCase. Without
// it a failing case would be printed as raw bytes.
void PrintTo(const LockCase& c, std::ostream* os) { *os << c.symbol; }

class ClipsLock : public Clips, public ::testing::WithParamInterface<LockCase> {
 protected:
  // Builds the lock from its code: "2714" gives buttons b1 to b4 with the reward above them. The
  // label "end" is on the last frame, where a lock that is already open starts.
  void defineLock(const LockCase& c) {
    std::vector<std::string> children;
    for (size_t i = 1; i <= c.code.size(); ++i) children.push_back("b" + std::to_string(i) + ":" + c.button);
    children.push_back(c.reward);
    define(c.symbol, clipTimeline(c.frames, children, {{"end", c.frames}}));
    define(c.button, clipTimeline(c.buttonFrames, {}));
  }
};

TEST_P(ClipsLock, OpensOnItsCombinationOnlyOnceItsClueIsKnown) {
  const LockCase& c = GetParam();
  defineLock(c);
  auto lock = show(c.symbol);
  ASSERT_TRUE(lock);
  EXPECT_EQ(flash::getQualifiedClassName(Value(lock)), c.symbol);
  const int buttons = static_cast<int>(c.code.size());
  // Captures the variable and not the clip, so after the lock is shown again the same helper finds
  // the new buttons.
  auto b = [&](int i) { return childClip(lock, "b" + std::to_string(i)); };
  for (int i = 1; i <= buttons; ++i) ASSERT_TRUE(b(i) && b(i)->buttonMode()) << "b" << i;

  // Before the clue, presses only move the buttons: set the whole combination.
  for (int i = 1; i <= buttons; ++i) press(b(i), frameOfDigit(c.code[i - 1]) - 1);
  // A button starts on frame 1 and moves one frame per press, so "2714" took 1, 6, 0 and 3
  // presses.
  for (int i = 1; i <= buttons; ++i) EXPECT_EQ(b(i)->currentFrame(), frameOfDigit(c.code[i - 1])) << "b" << i;
  // The combination is complete but the clue is not known, so the lock stays shut.
  EXPECT_EQ(lock->currentFrame(), 1);

  // A full turn of b1 leaves every button on the combination again; part of
  // the clue is not enough, the whole clue opens the lock on the last press.
  const int states = c.buttonFrames - 1;
  // For the sixth lock this sets the count to 3 where 4 is needed; for the seventh, three of four
  // flags.
  c.partOfClue();
  // The last of these presses completes the combination again, so a lock content with part of the
  // clue would open here. With seven states, b1 goes from 2 through 7 and 1 back to 2.
  press(b(1), states);
  EXPECT_FALSE(flag(c.openFlag));
  c.clue();
  // Stops b1 one press short, on frame 1 for a code digit of 2. Learning the clue does not open
  // the lock by itself; a press has to complete the combination.
  press(b(1), states - 1);
  EXPECT_FALSE(flag(c.openFlag));
  EXPECT_TRUE(calls().empty());
  press(b(1));
  // Checked without running a frame, as the press itself sets the flag and moves the lock to frame
  // 2.
  ASSERT_TRUE(flag(c.openFlag));
  Calls opening;
  // The used-up item leaves the inventory before input is turned off; locks that use up nothing
  // start with the second call.
  if (c.usedUp) opening.push_back(std::string("remove_inv_item ") + c.usedUp);
  opening.push_back("mouse_disable_fun");
  EXPECT_EQ(calls(), opening);
  EXPECT_EQ(lock->currentFrame(), 2);

  // Presses while it opens change nothing.
  const int b2 = b(2)->currentFrame();
  press(b(2));
  EXPECT_EQ(b(2)->currentFrame(), b2);

  // The lock is on frame 2 already, so an input frame of 14 takes 12 more.
  Player::instance().runFrames(c.inputOnFrame - 2);
  EXPECT_EQ(lock->currentFrame(), c.inputOnFrame);
  ASSERT_FALSE(calls().empty());
  EXPECT_EQ(calls().back(), "mouse_enable_fun");
  // More frames than are left, so this also shows that the lock stops at its end instead of
  // starting over.
  Player::instance().runFrames(3);
  EXPECT_EQ(lock->currentFrame(), c.frames);
  EXPECT_EQ(calls().back(), std::string("add_list_fun ") + c.reward);
  // The opening calls plus one mouse_enable_fun and one add_list_fun, so neither was repeated
  // while the lock stood on its last frame.
  EXPECT_EQ(calls().size(), opening.size() + 2);

  // Shown again: open at once, no button armed.
  lock = show(c.symbol);
  // The open flag outlived the new show, so the first frame sends the lock straight to its end
  // without turning input off and on again.
  EXPECT_EQ(lock->currentFrame(), c.frames);
  EXPECT_EQ(calls(), Calls{std::string("add_list_fun ") + c.reward});
  EXPECT_FALSE(b(1)->buttonMode());
  press(b(1));
  EXPECT_EQ(b(1)->currentFrame(), 1);
  EXPECT_TRUE(errors().empty());
}

// Stands for the partial clue of locks whose clue cannot be half known.
auto nothing = [] {};

// Codes as the players read them off the clues; the first lock's buttons show
// symbols: 2 triangle, 7 heart, 1 circle, 4 star.
INSTANTIATE_TEST_SUITE_P(
    Clips, ClipsLock,
    ::testing::Values(
        LockCase{"Mossgate_fla::Symbol43copy_68", "Mossgate_fla::Symbol4copy_129", 8, 15, "2714", "lockOpen1",
                 "paper1", nullptr, 14, nothing, [] { Var::symbolSeen = true; }},
        LockCase{"Mossgate_fla::Symbol21_159", "Mossgate_fla::Symbol6_139", 10, 12, "8374", "lockOpen2", "hammer",
                 nullptr, 11, nothing, [] { Var::numberSeen = true; }},
        LockCase{"Mossgate_fla::Symbol23_148", "Mossgate_fla::Symbol19_48", 10, 15, "8216", "lockOpen3", "paper2",
                 nullptr, 14, nothing, [] { Var::hammerHitted = true; }},
        LockCase{"Mossgate_fla::Symbol28_136", "Mossgate_fla::Symbol4_128", 11, 13, "4681", "lockOpen4", "paper3",
                 nullptr, 12, nothing, [] { Var::lensHitted = true; }},
        LockCase{"Mossgate_fla::Symbol2_127", "Mossgate_fla::Symbol55_170", 11, 13, "3029", "lockOpen5", "paper4",
                 "anim3", 12, nothing, [] { Var::filmClick = true; }},
        LockCase{"Mossgate_fla::hgjghjhj_46", "Mossgate_fla::Symbol55copy_171", 11, 12, "7063112750839945",
                 "lockOpen6", "dia1", "anim4", 11, [] { Var::hittedNum1 = 3; }, [] { Var::hittedNum1 = 4; }},
        LockCase{"Mossgate_fla::Symbol43copy_169", "Mossgate_fla::Symbol55copy2_172", 11, 12, "8478", "lockOpen7",
                 "dia2", nullptr, 11,
                 [] { Var::fourSeen = Var::oneSeen = Var::eightSeen = true; }, [] { Var::threeSeen = true; }}));

TEST_F(Clips, LockButtonsCycleThroughTheirStatesAndWrapToTheFirst) {
  const std::vector<std::pair<const char*, int>> buttons = {
      {"Mossgate_fla::Symbol55_70", 6},         {"Mossgate_fla::Symbol55copy12_160", 6},
      {"Mossgate_fla::Symbol4copy6_150", 7},    {"Mossgate_fla::Symbol4copy_129", 8},
      {"Mossgate_fla::Symbol6_139", 10},        {"Mossgate_fla::Symbol19_48", 10},
      {"Mossgate_fla::Symbol4_128", 11},        {"Mossgate_fla::Symbol55_170", 11},
      {"Mossgate_fla::Symbol55copy2_172", 11},  {"Mossgate_fla::Symbol55copy3_173", 11},
      {"Mossgate_fla::Symbol55copy_171", 11}};
  // The number is the frame that wraps, as in LockCase: 6 means five states.
  for (const auto& [symbol, wrap] : buttons) {
    define(symbol, clipTimeline(wrap, {}));
    auto button = show(symbol);
    Player::instance().runFrames(2);
    EXPECT_EQ(button->currentFrame(), 1) << symbol;  // stopped on its first state
    // From frame 1, wrap - 2 steps reach the last state: four steps to frame 5 for a wrap of 6.
    // The next step enters frame 6, whose script returns to frame 1 within the same call.
    for (int i = 0; i < wrap - 2; ++i) button->nextFrame();
    EXPECT_EQ(button->currentFrame(), wrap - 1) << symbol;
    button->nextFrame();
    EXPECT_EQ(button->currentFrame(), 1) << symbol;
  }
}

TEST_F(Clips, LockScriptsStopAtAMissingChildOrTimelineOperation) {
  // No reward item: the lock stops on its last frame and the error is reported.
  define("Mossgate_fla::Symbol21_159", clipTimeline(12, {"b1", "b2", "b3", "b4"}, {{"end", 12}}));
  // Set before the show, so the lock goes straight to the end, where its script looks for the
  // reward.
  Var::lockOpen2 = true;
  auto lock = show("Mossgate_fla::Symbol21_159");
  EXPECT_EQ(lock->currentFrame(), 12);
  EXPECT_FALSE(lock->isPlaying());
  ASSERT_EQ(errors().size(), 1u);
  // Flash's error 1009 is access through a null reference, here the absent reward.
  EXPECT_NE(errors()[0].find("#1009"), std::string::npos) << errors()[0];
  EXPECT_TRUE(calls().empty());

  // A timeline without the operations: the opening reports the missing one.
  Var::lockOpen2 = false;
  // The clue for this lock; without it the right combination would do nothing.
  Var::numberSeen = true;
  define("Mossgate_fla::Symbol6_139", clipTimeline(10, {}));
  define("Mossgate_fla::Symbol21_159",
         clipTimeline(12, {"b1:Mossgate_fla::Symbol6_139", "b2:Mossgate_fla::Symbol6_139",
                           "b3:Mossgate_fla::Symbol6_139", "b4:Mossgate_fla::Symbol6_139", "hammer"},
                      {{"end", 12}}));
  // The new show also empties the error log, so the count below leaves out the error from the
  // first half.
  lock = show("Mossgate_fla::Symbol21_159", false);
  const std::string code = "8374";
  // Presses 7, 2, 6 and 3 times for "8374"; the combination is first complete on the last press of
  // b4.
  for (int i = 0; i < 4; ++i) press(childClip(lock, "b" + std::to_string(i + 1)), frameOfDigit(code[i]) - 1);
  // The flag is set before the timeline is called, so it stays set although the call fails.
  EXPECT_TRUE(Var::lockOpen2);
  ASSERT_EQ(errors().size(), 1u);
  // This lock uses up no item, so mouse_disable_fun is the first operation it asks for. The error
  // ends up in the player's log and does not escape from the press.
  EXPECT_EQ(errors()[0], "TypeError: Error #1006: mouse_disable_fun is not a function.");
}

// ---- Item props ----

struct PropCase {
  const char* symbol;
  const char* flag;
  // Instance name of the child that is offered on the last frame.
  const char* item;
  int inputOnFrame;
  int frames;
};

TEST_F(Clips, PropsRevealTheirItemOnceTappedAndStayRevealed) {
  const std::vector<PropCase> props = {
      {"Mossgate_fla::Symbol3copy_66", "rockClick1", "lens", 10, 11},
      {"Mossgate_fla::Symbol3copy2_157", "rockClick2", "film", 10, 11},
      {"Mossgate_fla::Symbol57_146", "stumClick", "dia3", 7, 8},
      {"Mossgate_fla::Symbol60_81", "ground1Click", "dia4", 7, 8},
      {"Mossgate_fla::Symbol60copy2_182", "ground2Click", "dia5", 7, 8},
      {"Mossgate_fla::Symbol60copy_187", "ground2Click", "dia5", 7, 8}};
  for (const auto& p : props) {
    SCOPED_TRACE(p.symbol);
    // Needed for each prop, not just once: the last two share ground2Click, so the second of them
    // would otherwise start revealed.
    Var::resetVar();
    define(p.symbol, clipTimeline(p.frames, {"mc", p.item}, {{"end", p.frames}}));
    auto prop = show(p.symbol);
    // Extra frames show that the prop waits on its first frame until it is tapped.
    Player::instance().runFrames(2);
    EXPECT_EQ(prop->currentFrame(), 1);
    EXPECT_TRUE(calls().empty());

    tap(childClip(prop, "mc"));
    // The tap sets the flag at once, before a frame runs.
    EXPECT_TRUE(flag(p.flag));
    Player::instance().runFrames(1);
    EXPECT_EQ(calls(), Calls{"mouse_disable_fun"});
    // The prop stands on frame 2 after the single frame above, so an input frame of 10 takes 8
    // more.
    Player::instance().runFrames(p.inputOnFrame - 2);
    EXPECT_EQ(calls(), (Calls{"mouse_disable_fun", "mouse_enable_fun"}));
    Player::instance().runFrames(3);
    EXPECT_EQ(prop->currentFrame(), p.frames);
    EXPECT_EQ(calls(), (Calls{"mouse_disable_fun", "mouse_enable_fun", std::string("add_list_fun ") + p.item}));

    // Shown again: revealed at once, still listening.
    prop = show(p.symbol);
    // The flag kept from the tap sends the new instance to its end, and only the item is offered,
    // with no input calls.
    EXPECT_EQ(prop->currentFrame(), p.frames);
    EXPECT_EQ(calls(), Calls{std::string("add_list_fun ") + p.item});
    tap(childClip(prop, "mc"));
    // A tap on a revealed prop sets it playing again from its last frame.
    EXPECT_TRUE(prop->isPlaying());
    EXPECT_TRUE(errors().empty());
  }
}

TEST_F(Clips, PropsHidingTheFifthDiamondShareTheirFlag) {
  for (const char* s : {"Mossgate_fla::Symbol60copy2_182", "Mossgate_fla::Symbol60copy_187"})
    define(s, clipTimeline(8, {"mc", "dia5"}, {{"end", 8}}));
  auto first = show("Mossgate_fla::Symbol60copy2_182");
  tap(childClip(first, "mc"));
  // This one was never tapped. It starts at its end only because the first prop's flag is kept
  // between shows.
  auto second = show("Mossgate_fla::Symbol60copy_187");
  EXPECT_EQ(second->currentFrame(), 8);
  EXPECT_EQ(calls(), Calls{"add_list_fun dia5"});
}

TEST_F(Clips, FilmPropInsideAPlainClipTurnsToTheLightAndSetsItsFlag) {
  define("Mossgate_fla::Symbol42_183", clipTimeline(2, {"mc"}, {{"end", 2}}));
  // The prop sits one level deeper than usual, so its parent is a clip without any of the
  // timeline's operations.
  define("Film_Closeup", clipTimeline(1, {"filmProp:Mossgate_fla::Symbol42_183"}));
  auto closeup = show("Film_Closeup");
  auto film = childClip(closeup, "filmProp");
  ASSERT_TRUE(film);
  Player::instance().runFrames(2);
  EXPECT_EQ(film->currentFrame(), 1);
  tap(childClip(film, "mc"));
  EXPECT_TRUE(Var::filmClick);
  Player::instance().runFrames(3);
  EXPECT_EQ(film->currentFrame(), 2);
  EXPECT_FALSE(film->isPlaying());
  // With no item and no input calls, the prop never needs the main timeline, which is why it works
  // inside another clip.
  EXPECT_TRUE(calls().empty());
  EXPECT_TRUE(errors().empty());
}

// ---- Drop targets ----

struct DropCase {
  const char* symbol;
  std::vector<std::string> children;
  int frames;
  // Frame labelled "end", where a target whose flag is set starts.
  int end;
  const char* doneFlag;
  int inputOnFrame;
  Calls atInputOn;   // after mouse_enable_fun
  // Expected on the last frame, whether the clip played up to it or started there.
  Calls atLast;
};

const std::vector<DropCase>& dropTargets() {
  // Built once and shared by the tests below. The order matters to one of them, which checks a
  // variable left by the last entry.
  static const std::vector<DropCase> cases = {
      {"Mossgate_fla::Symbol17_152", {"hitmc", "bag"}, 23, 23, "stickHitted", 22, {}, {"add_list_fun bag"}},
      {"Mossgate_fla::sprite3_50", {"hitmc"}, 94, 94, "hammerHitted", 93, {}, {}},
      {"Mossgate_fla::Symbol65_188", {"hitmc", "key"}, 22, 22, "knifeHitted", 21, {"inv_fun key"}, {}},
  };
  return cases;
}

// The key is in the bag only up to frame 21.
std::shared_ptr<TimelineDef> dropTimeline(const DropCase& c) {
  auto def = clipTimeline(c.frames, c.children, {{"end", c.end}});
  // The key is the last child placed, so popping the final placement of frame 22 removes it there
  // alone. The symbol is compared as a std::string because comparing two char pointers would
  // compare addresses.
  if (std::string(c.symbol) == "Mossgate_fla::Symbol65_188") def->frames.back().pop_back();
  return def;
}

TEST_F(Clips, DropTargetsStartDoneWhenTheirFlagIsSet) {
  for (const auto& c : dropTargets()) {
    SCOPED_TRACE(c.symbol);
    define(c.symbol, dropTimeline(c));
    // Clears the flags first, so the clip is seen waiting on frame 1 before its flag is set for
    // the second show.
    Var::resetVar();
    auto clip = show(c.symbol);
    Player::instance().runFrames(2);
    EXPECT_EQ(clip->currentFrame(), 1);
    EXPECT_TRUE(calls().empty());
    EXPECT_TRUE(clip->getProperty("hitmc").as<MovieClip>());

    Var::set(c.doneFlag, Value(true));
    clip = show(c.symbol);
    EXPECT_EQ(clip->currentFrame(), c.end);
    // For the key's clip this list is empty: starting done does not hand out the key a second
    // time.
    EXPECT_EQ(calls(), c.atLast);
  }
}

TEST_F(Clips, DropTargetsPlayWithInputOffAndHandOutTheirItem) {
  for (const auto& c : dropTargets()) {
    SCOPED_TRACE(c.symbol);
    define(c.symbol, dropTimeline(c));
    Var::resetVar();
    auto clip = show(c.symbol);
    // Takes the place of a successful drop. Frame 2's script runs within this call, so input is
    // already off on the next line.
    clip->gotoAndPlay(Value(2));
    EXPECT_EQ(calls(), Calls{"mouse_disable_fun"});
    Player::instance().runFrames(c.inputOnFrame - 2);
    EXPECT_EQ(clip->currentFrame(), c.inputOnFrame);
    Calls expected{"mouse_disable_fun", "mouse_enable_fun"};
    // The expected list grows with the clip's progress, so each comparison also checks the order
    // of all the earlier calls.
    expected.insert(expected.end(), c.atInputOn.begin(), c.atInputOn.end());
    EXPECT_EQ(calls(), expected);
    Player::instance().runFrames(3);
    EXPECT_EQ(clip->currentFrame(), c.frames);
    expected.insert(expected.end(), c.atLast.begin(), c.atLast.end());
    EXPECT_EQ(calls(), expected);
    EXPECT_TRUE(errors().empty());
  }
  // The key reached the inventory without a tap.
  EXPECT_TRUE(Var::keyTaken);
}

TEST_F(Clips, PaperBoardShowsExactlyThePlacedPapers) {
  define("Mossgate_fla::Symbol35_186", clipTimeline(1, {"hitmc", "p1", "p2", "p3", "p4"}));
  // Set before the show because the board reads them on its first frame.
  Var::paper2Hitted = Var::paper4Hitted = true;
  auto board = show("Mossgate_fla::Symbol35_186");
  std::string shown;
  // Character i stands for paper i, so "0101" means that the second and fourth are visible, and a
  // failure prints the whole pattern.
  for (int i = 1; i <= 4; ++i) shown += childClip(board, "p" + std::to_string(i))->visible() ? '1' : '0';
  EXPECT_EQ(shown, "0101");
  EXPECT_TRUE(calls().empty());
}

TEST_F(Clips, DiamondStandShowsPlacedDiamondsAndOpensWithTheFifth) {
  define("Mossgate_fla::Symbol62_83",
         clipTimeline(11, {"d1", "d2", "d3", "d4", "d5", "hitmc", "knife"}, {{"end", 11}}));
  Var::dia1Hitted = Var::dia3Hitted = true;
  // The number of placed diamonds is kept apart from their flags, so the test has to set both in
  // step.
  Var::hittedNum2 = 2;
  auto stand = show("Mossgate_fla::Symbol62_83");
  std::string shown;
  for (int i = 1; i <= 5; ++i) shown += childClip(stand, "d" + std::to_string(i))->visible() ? '1' : '0';
  EXPECT_EQ(shown, "10100");
  EXPECT_EQ(stand->currentFrame(), 1);

  // The fifth placed: the drop rule plays it; it offers the knife.
  Var::dia2Hitted = Var::dia4Hitted = Var::dia5Hitted = true;
  Var::hittedNum2 = 5;
  stand->gotoAndPlay(Value(2));
  // Nine frames lead from 2 to 11; the other three show that the stand stays open.
  Player::instance().runFrames(12);
  EXPECT_EQ(stand->currentFrame(), 11);
  EXPECT_EQ(calls(), (Calls{"mouse_disable_fun", "mouse_enable_fun", "add_list_fun knife"}));

  // Shown again: open, and it stays so.
  stand = show("Mossgate_fla::Symbol62_83");
  Player::instance().runFrames(3);
  EXPECT_EQ(stand->currentFrame(), 11);
  EXPECT_EQ(calls(), Calls{"add_list_fun knife"});
}

TEST_F(Clips, ExitDoorEndsTheGameOneSecondAfterItsLastFrame) {
  // The label is on frame 24, one before the last, so reaching "end" is not yet the end of the
  // clip.
  define("Mossgate_fla::Symbol1_166", clipTimeline(25, {"hitmc"}, {{"end", 24}}));
  auto door = show("Mossgate_fla::Symbol1_166");
  // Fetched after the show, which builds a new root with a new button.
  auto back = Player::instance().root()->getChildByName("back_btn");
  // Set only now, when the door's first frame has already run without it.
  Var::keyHitted = true;
  door->gotoAndPlay(Value(2));
  EXPECT_EQ(calls(), Calls{"mouse_disable_fun"});
  EXPECT_FALSE(back->visible());

  // From frame 2 this reaches 24, where nothing is called yet; the delay starts from frame 25.
  Player::instance().runFrames(22);
  EXPECT_EQ(door->currentFrame(), 24);
  EXPECT_EQ(calls(), Calls{"mouse_disable_fun"});
  Player::instance().runFrames(1);
  EXPECT_EQ(door->currentFrame(), 25);
  // One millisecond short of the second: the call must not come at 999 and must come with the next
  // step, at 1000.
  Player::instance().advance(999);
  EXPECT_EQ(calls(), Calls{"mouse_disable_fun"});
  Player::instance().advance(1);
  EXPECT_EQ(calls(), (Calls{"mouse_disable_fun", "gover_fun"}));
  // Three more delays' worth of time shows that the call is made once and does not repeat.
  Player::instance().advance(3000);
  EXPECT_EQ(calls().size(), 2u);
  EXPECT_FALSE(door->isPlaying());
  EXPECT_TRUE(errors().empty());
}

// ---- Start screens, links and static clips ----

TEST_F(Clips, StartScreenAnimationsCallTheTimelineOnceAtTheirEnd) {
  const std::vector<std::tuple<const char*, int, const char*>> cases = {
      {"Mossgate_fla::Logo1copy_1", 83, "logo_over_fun"}, {"Mossgate_fla::Symbol4copy5_24", 360, "load_over_fun"}};
  for (const auto& [symbol, last, fn] : cases) {
    SCOPED_TRACE(symbol);
    // Two frames beyond the last, so a clip that stops there does so by its script and not because
    // the timeline ran out.
    define(symbol, clipTimeline(last + 2, {}));
    auto clip = show(symbol);
    Player::instance().runFrames(3);
    EXPECT_EQ(clip->currentFrame(), 1);
    clip->gotoAndPlay(Value(2));
    // From frame 2 this ends one frame before the last: for 83, 80 frames lead to 82. The single
    // frame after it pins the call to the exact frame.
    Player::instance().runFrames(last - 3);
    EXPECT_TRUE(calls().empty());
    Player::instance().runFrames(1);
    EXPECT_EQ(clip->currentFrame(), last);
    EXPECT_EQ(calls(), Calls{fn});
    // Enough frames to run off the end and start over if the clip had not stopped.
    Player::instance().runFrames(5);
    EXPECT_EQ(clip->currentFrame(), last);
    EXPECT_EQ(calls(), Calls{fn});
  }
}

TEST_F(Clips, HiddenLinksStayHiddenAndTransparent) {
  for (const char* symbol :
       {"Mossgate_fla::Symbol18_111", "Mossgate_fla::Symbol18copy2_25", "Mossgate_fla::Symbol18copy_191"}) {
    SCOPED_TRACE(symbol);
    define(symbol, clipTimeline(2, {}));
    auto placed = show(symbol);
    EXPECT_FALSE(placed->visible());
    EXPECT_EQ(placed->alpha(), 0);
    EXPECT_TRUE(placed->buttonMode());
    // Undone by the next frame, so setting these from outside cannot reveal a link for longer than
    // that.
    placed->setVisible(true);
    placed->setAlpha(1);
    Player::instance().runFrames(1);
    EXPECT_FALSE(placed->visible());
    EXPECT_EQ(placed->alpha(), 0);

    // Made by code: hidden from its constructor on, and again when added.
    auto made = std::dynamic_pointer_cast<MovieClip>(SymbolRegistry::instance().create(symbol));
    // Checked before the clip has a parent or a frame has run, so the constructor alone must have
    // hidden it.
    EXPECT_FALSE(made->visible());
    EXPECT_EQ(made->alpha(), 0);
    made->setVisible(true);
    Player::instance().root()->addChild(made);
    // Adding the clip hides it at once, with no frame in between; the changed alpha is checked
    // only after the next frame.
    EXPECT_FALSE(made->visible());
    made->setAlpha(0.5);
    Player::instance().runFrames(1);
    EXPECT_EQ(made->alpha(), 0);
    EXPECT_TRUE(errors().empty());
  }
}

TEST_F(Clips, StaticClipsStopRefuseInputOrHideAsTheirFirstFrameSays) {
  struct Case {
    const char* symbol;
    // Playing means that the clip has moved on to frame 2 after one more frame; a stopped one is
    // still on 1.
    bool playing, buttonMode, visible;
    double alpha;
    // Expected of mouseChildren as well, since these clips switch both together.
    bool mouseEnabled;
  };
  const std::vector<Case> cases = {
      {"Mossgate_fla::DFDFDFF_91", true, true, true, 1, true},
      {"Mossgate_fla::ERTGRTRTRTcopy_108", true, true, true, 1, true},
      {"Mossgate_fla::FGFGG_98", true, true, true, 1, true},
      {"Mossgate_fla::Symbol14copy2_96", true, true, true, 1, true},
      {"Mossgate_fla::Goldlavacopy_13", false, false, true, 1, true},
      {"Mossgate_fla::Loadermancopy_8", false, false, true, 1, true},
      {"Mossgate_fla::Symbol13_88", false, false, true, 1, true},
      {"Mossgate_fla::Symbol3_61", false, false, true, 1, true},
      {"Mossgate_fla::Symbol4copy2_92", false, true, true, 1, true},
      {"Mossgate_fla::Symbol4copy6_36", true, false, true, 1, true},
      {"Mossgate_fla::mbm186_37", true, false, false, 1, true},
      {"Mossgate_fla::mbm28_105", true, false, false, 1, true},
      {"Mossgate_fla::mbm57_22", true, false, true, 0, false},
      {"Mossgate_fla::mbm62_122", false, false, true, 1, false},
      {"Mossgate_fla::anb321_120", false, false, true, 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.symbol);
    // Three frames, so a playing clip reaches frame 2 without being near the point where it starts
    // over.
    define(c.symbol, clipTimeline(3, {}));
    auto clip = show(c.symbol);
    Player::instance().runFrames(1);
    EXPECT_EQ(clip->currentFrame(), c.playing ? 2 : 1);
    EXPECT_EQ(clip->buttonMode(), c.buttonMode);
    EXPECT_EQ(clip->visible(), c.visible);
    EXPECT_EQ(clip->alpha(), c.alpha);
    EXPECT_EQ(clip->mouseEnabled(), c.mouseEnabled);
    EXPECT_EQ(clip->mouseChildren(), c.mouseEnabled);
  }
  // The navigation slot: its number text ignores the mouse.
  define("SlotText", timeline({{placeAt("TextField", "txt", 1)}}));
  // The name has to be known before the show below, which places the field as a real TextField
  // inside the slot.
  SymbolRegistry::instance().defineClass("TextField", [] { return std::make_shared<flash::text::TextField>(); });
  define("Mossgate_fla::sym300copy2_87", clipTimeline(3, {"mc", "tmc:SlotText"}));
  auto slot = show("Mossgate_fla::sym300copy2_87");
  Player::instance().runFrames(1);
  EXPECT_EQ(slot->currentFrame(), 1);
  auto txt = childClip(slot, "tmc")->getChildByName("txt");
  // Stops the test here if the field is absent or of another class, as the next line reads through
  // the cast pointer.
  ASSERT_TRUE(std::dynamic_pointer_cast<flash::text::TextField>(txt));
  EXPECT_FALSE(std::dynamic_pointer_cast<flash::text::TextField>(txt)->mouseEnabled());
  EXPECT_TRUE(errors().empty());
}

}  // namespace

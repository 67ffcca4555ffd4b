/*
 * Checks the symbol library packer on small libraries written to a temporary folder: first the
 * wording of its complaints, then what a packed library becomes once it is loaded. The LibPack
 * tests mostly need only LibraryDir::problems(), which packs and gives back the error text, or ""
 * on success. The LoadedLibrary tests go the whole way, from source text to packed bytes, through
 * LibraryLoader into SymbolRegistry, and from the TimelineDef found there to a MovieClip built on
 * it. Registry and player are shared by the whole process, so that fixture resets both before each
 * test.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/display/MovieClip.h"
#include "platform/display/SimpleButton.h"
#include "platform/display/SymbolRegistry.h"
#include "platform/library/LibraryFormat.h"
#include "platform/library/LibraryLoader.h"
#include "platform/media/SoundLibrary.h"
#include "platform/runtime/Player.h"
#include "platform/text/TextField.h"
#include "tests/library/LibraryFixture.h"

using flash::display::MovieClip;
using flash::display::Placement;
using flash::display::SymbolRegistry;
using flash::library::LibraryLoader;
using library_fixture::LibraryDir;
using namespace std::string_literals;

namespace {

// Clips N0 > N1 > ... > N(n-1), each placing the next, Main placing N0.
std::map<std::string, std::string> nestedClips(int n) {
  // This Main.sym takes the place of the fixture's own, so packing starts at the chain. The last
  // clip places a shape instead of an instance, which ends it. Main and n clips make n + 1 levels:
  // n = 64 gives the 65 that the nesting message below reports, the shape not counting as a level.
  std::map<std::string, std::string> files = {{"Main.sym", "clip Main\nkey 1 instance N0\n"}};
  for (int i = 0; i < n; ++i)
    files["N" + std::to_string(i) + ".sym"] = "clip N" + std::to_string(i) + "\nkey 1 " +
                                              (i + 1 < n ? "instance N" + std::to_string(i + 1) : "shape dot.svg") +
                                              "\n";
  return files;
}

TEST(LibPack, ProblemsNameTheFileAndLine) {
  const std::string ball = "clip Ball\nkey 1 shape dot.svg\n";
  // The depth comes from the format's constant, but the expected message spells out 65 and 64, so
  // a change of kMaxNesting needs that row changed as well.
  const int deepest = flash::library::format::kMaxNesting;
  struct Case {
    std::map<std::string, std::string> files;
    const char* expected;
  } cases[] = {
      {{{"Main.sym", "clip Main\njump 3\n"}}, "Main.sym:2: unknown command 'jump'"},
      {{{"Main.sym", "clip Main\nkey 1 shape dot.svg colour=#fff\n"}}, "Main.sym:2: unknown attribute 'colour'"},
      {{{"Main.sym", "clip Main\n\nkey 1 instance Nowhere\n"}}, "Main.sym:3: unknown symbol 'Nowhere'"},
      {{{"Main.sym", "clip Main\nkey 1 shape gone.svg\n"}}, "Main.sym:2: missing file 'gone.svg'"},
      {{{"Main.sym", "clip Main\nkey 1 shape ../dot.svg\n"}}, "Main.sym:2: file '../dot.svg' must be inside"},
      {{{"Ball.sym", ball},
        {"Main.sym", "clip Main\nlayer\nkey 1 instance Ball name=a\nlayer\nkey 1 instance Ball name=a\n"}},
       "Main.sym:5: instance name 'a' is used twice in frame 1 (also at line 3)"},
      {{{"Other.sym", "# the same name again\nclip Main\n"}}, "Other.sym:2: symbol 'Main' is already defined at"},
      {{{"Main.sym", "clip Main\nframes 3\nlabel 5 late\n"}}, "Main.sym:3: label 'late' at frame 5 is outside"},
      {{{"Main.sym", "clip Main\nframes 3\nlabel 1 a\nlabel 2 a\n"}}, "Main.sym:4: label 'a' is already at line 3"},
      {{{"Main.sym", "clip Main\nkey 1 shape dot.svg x=12px\n"}}, "Main.sym:2: bad number '12px' for x"},
      {{{"Main.sym", "clip Main\nkey 1 shape dot.svg alpha=2\n"}}, "Main.sym:2: alpha must be between 0 and 1"},
      {{{"Main.sym", "clip Main\nkey 0 empty\n"}}, "Main.sym:2: bad frame number '0'"},
      {{{"Main.sym", "clip Main\nkey 1 text text=\"open\n"}}, "Main.sym:2: unterminated quote"},
      {{{"Main.sym", "clip Main\n| hello\n"}}, "Main.sym:2: a '|' line must follow a text keyframe"},
      {{{"Main.sym", "clip Main\nkey 5 shape dot.svg\nkey 2 empty\n"}},
       "Main.sym:3: keyframe 2 must come after keyframe 5"},
      {{{"Main.sym", "clip Main\nkey 1 shape dot.svg tween\n"}}, "Main.sym:2: a tween needs a next keyframe"},
      {{{"Ball.sym", ball}, {"Main.sym", "clip Main\nkey 1 instance Ball name=a tween\nkey 2 instance Ball name=b\n"}},
       "Main.sym:2: a tween needs a next keyframe"},
      {{{"Main.sym", "clip Main\nkey 1 shape bad.svg\n"},
        {"bad.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\">\n<g/>\n<rect width=1/>\n</svg>\n"}},
       "bad.svg:3: bad SVG"},
      {{{"Main.sym", "clip Main\nkey 1 shape nosize.svg\n"},
        {"nosize.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>"}},
       "nosize.svg: bad SVG: the SVG has neither a viewBox nor an absolute width and height (used at"},
      {{{"Beep.sym", "sound Beep\nfile beep.wav\n"}, {"beep.wav", "hello"}},
       "Beep.sym:2: 'beep.wav' is neither a WAV nor an Ogg file"},
      {{{"Main.sym", "clip Main\nplay 1 Ball\n"}, {"Ball.sym", ball}}, "Main.sym:2: 'Ball' is not a sound"},
      {{{"Main.sym", "clip Main\nkey 1 instance Loop\n"}, {"Loop.sym", "clip Loop\nkey 1 instance Main\n"}},
       "Main.sym:2: 'Loop' contains itself: Loop > Main > Loop"},
      {{{"Main.sym", "clip Main\nframes 2\nkey 2 instance Main\n"}}, "Main.sym:3: 'Main' contains itself: Main > Main"},
      {{{"Main.sym", "clip Main\nkey 1 instance Knob\n"},
        {"Knob.sym", "button Knob\nup instance Face\n"},
        {"Face.sym", "clip Face\nkey 1 instance Knob\n"}},
       "Knob.sym:2: 'Face' contains itself: Face > Knob > Face"},
      {nestedClips(deepest), "Main.sym:1: 'Main' nests symbols 65 deep (at most 64)"},
      {{{"Main.sym", "clip Main\nframes 2000000\n"}}, "Main.sym:2: bad frame number '2000000' (1 to 1048576)"},
      {{{"library.cfg", "root Main\nstage 100 80\nframeRate 5000\n"}},
       "library.cfg:3: bad number '5000' (above 0, at most 1000)"},
      {{{"Main.sym", "clip Main\nkey 1 text text=caf\xE9\n"}}, "Main.sym:2: invalid UTF-8"},
      {{{"Main.sym", "clip Main\ninclude part.inc\n"}, {"part.inc", "key 1 shape dot.svg\n| \xC0\xAF\n"}},
       "part.inc:2: invalid UTF-8"},
      {{{"library.cfg", "root Main\nstage 100 80\n# \xED\xA0\x80\n"}}, "library.cfg:3: invalid UTF-8"},
      {{{"Knob.sym", "button Knob\nover shape dot.svg\n"}}, "Knob.sym:1: a button needs an up state"},
      {{{"Knob.sym", "button Knob\nup shape dot.svg\nkey 1 empty\n"}}, "Knob.sym:3: 'key' does not belong in a button"},
      {{{"library.cfg", "root Nope\nstage 100 80\n"}}, "library.cfg:1: unknown symbol 'Nope'"},
      {{{"library.cfg", "root Main\nstage 100 wide\n"}}, "library.cfg:2: bad number 'wide'"},
  };
  for (const auto& c : cases) {
    LibraryDir lib(c.files);
    const std::string problems = lib.problems();
    // The message begins with the temporary folder, whose name differs on each run, so the
    // expected text is looked for inside it. The rfind from position 0 can match only at the very
    // start, which makes it a prefix test.
    EXPECT_NE(problems.find(c.expected), std::string::npos) << "expected: " << c.expected << "\ngot: " << problems;
    // Every problem names a file of the library.
    EXPECT_EQ(problems.rfind(lib.path().string(), 0), 0u) << problems;
  }
}

// The files outside have usable content of their own, so the link is the one thing left to
// complain about. The cases reach them as a shape, through a linked folder, as an include, as a
// symbol file, as the configuration and as a sound; the last case links within the library and
// must pack.
TEST(LibPack, SymbolicLinksMayNotLeadOutOfTheFolder) {
  // What the links lead to, beside the library folder.
  LibraryDir outside({{"outside.svg", library_fixture::kDotSvg},
                      {"outside.sym", "clip Other\nkey 1 shape dot.svg\n"},
                      {"outside.inc", "key 1 shape dot.svg\n"},
                      {"outside.cfg", "root Main\nstage 100 80\n"},
                      {"outside.wav", "RIFF\x24\0\0\0WAVEfmt "s},
                      {"art/dot.svg", library_fixture::kDotSvg}});
  const std::string leads = " leads outside the library folder through a symbolic link";
  const std::string beep = "sound Beep\nfile beep.wav\n";
  struct Case {
    std::map<std::string, std::string> files;
    // A target that starts with '@' names something in the outside folder; without it the target
    // is used as written.
    std::map<std::string, std::string> links;  // link -> where it points ("dot.svg" stays inside)
    std::string expected;                      // "" when it packs
  } cases[] = {
      {{{"Main.sym", "clip Main\nkey 1 shape out.svg\n"}},
       {{"out.svg", "@outside.svg"}},
       "Main.sym:2: file 'out.svg'" + leads},
      {{{"Main.sym", "clip Main\nkey 1 shape art/dot.svg\n"}},
       {{"art", "@art"}},
       "Main.sym:2: file 'art/dot.svg'" + leads},
      {{{"Main.sym", "clip Main\ninclude part.inc\n"}},
       {{"part.inc", "@outside.inc"}},
       "Main.sym:2: file 'part.inc'" + leads},
      {{}, {{"Other.sym", "@outside.sym"}}, "Other.sym: file 'Other.sym'" + leads},
      {{}, {{"library.cfg", "@outside.cfg"}}, "library.cfg: file 'library.cfg'" + leads},
      {{{"Beep.sym", beep}, {"Main.sym", "clip Main\nplay 1 Beep\n"}},
       {{"beep.wav", "@outside.wav"}},
       "Beep.sym:2: file 'beep.wav'" + leads},
      {{{"Main.sym", "clip Main\nkey 1 shape alias.svg\n"}}, {{"alias.svg", "dot.svg"}}, ""},
  };
  for (const auto& c : cases) {
    LibraryDir lib(c.files);
    for (const auto& [link, target] : c.links) {
      // The fixture has already written library.cfg, and create_symlink fails on a name that
      // exists. Where there is nothing to remove, remove() just returns false.
      std::filesystem::remove(lib.path() / link);
      const std::filesystem::path to =
          target[0] == '@' ? outside.path() / target.substr(1) : std::filesystem::path(target);
      // A relative target is resolved from the folder that holds the link, so alias.svg leads to
      // the library's own dot.svg. When the case ends, remove_all deletes the links without
      // following them, which leaves the outside folder whole for the next case.
      std::filesystem::create_symlink(to, lib.path() / link);
    }
    const std::string problems = lib.problems();
    // Searching for an empty string succeeds in any text, so the case that must pack needs an
    // exact comparison; the search below would accept a complaint too.
    if (c.expected.empty())
      EXPECT_EQ(problems, "");
    else
      EXPECT_NE(problems.find(c.expected), std::string::npos) << "expected: " << c.expected << "\ngot: " << problems;
  }
}

// One PackError has to carry all three complaints. Two lie in the same file, so a bad line must
// not end the reading of that file, and the third lies in another, so a bad file must not end the
// packing.
TEST(LibPack, EveryProblemOfALibraryIsReportedAtOnce) {
  LibraryDir lib({{"Main.sym", "clip Main\nkey 1 shape dot.svg x=a\nkey 2 shape dot.svg y=b\n"},
                  {"Other.sym", "clip Other\nwobble\n"}});
  const std::string problems = lib.problems();
  for (const char* expected :
       {"Main.sym:2: bad number 'a'", "Main.sym:3: bad number 'b'", "Other.sym:2: unknown command"})
    EXPECT_NE(problems.find(expected), std::string::npos) << problems;
}

// With the registry emptied first, a timeline found after load() comes from a library that this
// test loaded, not from an earlier test.
class LoadedLibrary : public ::testing::Test {
 protected:
  void SetUp() override {
    flash::runtime::Player::instance().reset();
    SymbolRegistry::instance().clear();
  }
  // The check is an EXPECT because gtest's ASSERT macros return without a value and so can't be
  // used in a function that returns one. A missing clip therefore comes back as null, and callers
  // must assert on the result before they use it.
  static std::shared_ptr<const flash::display::TimelineDef> load(const LibraryDir& lib, const std::string& clip) {
    LibraryLoader::load(lib.pack());
    auto def = SymbolRegistry::instance().timeline(clip);
    EXPECT_TRUE(def) << clip;
    return def;
  }
};

// Between the keyframes at 1 and 11 the progress is t = (frame - 1) / 10, so frame 6 is half way:
// x = 50, y = 25, alpha = 0.5, rotation = 45. The eased rows fit t + ease / 100 * t * (1 - t): at
// t = 0.5, ease=100 gives 0.75 and so x = 75 and alpha = 0.25, while ease=-100 gives 0.25 and x =
// 25.
TEST_F(LoadedLibrary, MotionTweensAreExpandedIntoEveryFrame) {
  struct Case {
    const char* ease;
    int frame;
    double x, y, alpha, rotation;
  } cases[] = {
      {"", 1, 0, 0, 1, 0},
      {"", 6, 50, 25, 0.5, 45},
      {"", 11, 100, 50, 0, 90},
      {"", 12, 100, 50, 0, 90},                // the last keyframe holds to the end
      {"ease=100", 6, 75, 37.5, 0.25, 67.5},   // slows down towards the end
      {"ease=-100", 6, 25, 12.5, 0.75, 22.5},  // starts slowly
  };
  for (const auto& c : cases) {
    // SetUp runs once for the test, not for each case, so every load here defines Main again over
    // the one before. With an empty ease the line just ends in a space after "tween".
    LibraryDir lib({{"Main.sym", std::string("clip Main\nframes 12\n"
                                             "key 1 shape dot.svg tween ") +
                                     c.ease + "\nkey 11 shape dot.svg x=100 y=50 alpha=0 rotation=90\n"}});
    auto def = load(lib, "Main");
    ASSERT_TRUE(def);
    ASSERT_EQ(def->totalFrames, 12);
    const auto& at = def->placements(c.frame);
    // This has to stop the test, since at[0] is read below.
    ASSERT_EQ(at.size(), 1u) << c.frame;
    const std::string where = std::string(c.ease) + " frame " + std::to_string(c.frame);
    EXPECT_NEAR(at[0].matrix.tx, c.x, 1e-9) << where;
    EXPECT_NEAR(at[0].matrix.ty, c.y, 1e-9) << where;
    EXPECT_NEAR(at[0].alpha, c.alpha, 1e-9) << where;
    EXPECT_NEAR(at[0].matrix.rotationDegrees(), c.rotation, 1e-9) << where;
    // The rows for frames 11 and 12 take this past the second keyframe, so the instance is the
    // same on both sides of it, not just during the tween.
    EXPECT_EQ(at[0].id, def->placements(1)[0].id) << "a tween moves one instance; " << where;
  }
}

// The placement id decides whether a clip keeps a child or makes a new one. The first half checks
// the ids the packer gave out, the second what a MovieClip does with them.
TEST_F(LoadedLibrary, AKeyframeKeepsTheInstanceOnlyForTheSameSymbolAndName) {
  LibraryDir lib({{"Ball.sym", "clip Ball\nkey 1 shape dot.svg\n"},
                  {"Cube.sym", "clip Cube\nkey 1 shape dot.svg\n"},
                  {"Main.sym",
                   "clip Main\nframes 7\n"
                   "layer\n"
                   "  key 1 instance Ball name=a\n"
                   "  key 3 instance Ball name=a x=10\n"  // same: moves
                   "  key 4 instance Ball name=b\n"       // renamed: new
                   "  key 5 instance Cube name=b\n"       // other symbol: new
                   "  key 6 empty\n"
                   "  key 7 instance Cube name=b\n"  // after a gap: new
                   "layer\n"
                   "  key 1 shape dot.svg\n"}});
  auto def = load(lib, "Main");
  ASSERT_TRUE(def);
  // The first layer is at depth 1 and the dot's layer at depth 2, so this follows only the layer
  // with the changing keyframes. It returns 0 when nothing is placed there, which works as long as
  // no real id is 0.
  auto idOf = [&](int frame) -> uint32_t {
    for (const Placement& p : def->placements(frame))
      if (p.depth == 1) return p.id;
    return 0;
  };
  // Frame 2 has no keyframe of its own, so the one at frame 1 holds.
  EXPECT_EQ(idOf(1), idOf(2));
  EXPECT_EQ(idOf(1), idOf(3));
  EXPECT_NE(idOf(4), idOf(3));
  EXPECT_NE(idOf(5), idOf(4));
  EXPECT_EQ(idOf(6), 0u);
  // Symbol and name are the same as at frame 5; the empty keyframe between them is enough to end
  // the instance.
  EXPECT_NE(idOf(7), idOf(5));
  EXPECT_NE(idOf(7), 0u);
  // The second layer draws above the first.
  EXPECT_EQ(def->placements(1).back().depth, 2);

  // The clip keeps the very object while the placement id stays.
  auto clip = std::make_shared<MovieClip>(def);
  // Holding the pointer keeps the object alive, so the comparison after the jump can't succeed by
  // a new object landing at the old address.
  auto first = clip->getChildByName("a");
  ASSERT_TRUE(first);
  clip->gotoAndStop(flash::Value(3));
  EXPECT_EQ(clip->getChildByName("a"), first);
  // The same object has taken on the new keyframe's position.
  EXPECT_EQ(first->x(), 10);
  clip->gotoAndStop(flash::Value(4));
  // At frame 4 the id changes, so the old child is removed and another, named b, stands in its
  // place.
  EXPECT_FALSE(clip->getChildByName("a"));
  EXPECT_TRUE(clip->getChildByName("b"));
}

TEST_F(LoadedLibrary, ButtonsTextAndSoundsBecomeTheirRuntimeObjects) {
  // The s suffix keeps the zero bytes; as a plain C string the text would end at the first of
  // them. These 16 bytes are enough for the packer to accept the file as a WAV.
  std::string wav = "RIFF\x24\0\0\0WAVEfmt "s;
  LibraryDir lib({{"Main.sym",
                   "clip Main\nplay 1 Chime\n"
                   "layer\n  key 1 instance Knob name=knob x=20 y=30\n"
                   "layer\n  key 1 text name=title width=80 height=20 size=14 color=#ff0000 bold align=center\n"
                   "    | Hello\n    | there\n"},
                  {"Knob.sym", "button Knob\nup shape dot.svg\nover shape dot.svg scale=2\n"},
                  {"Chime.sym", "sound Chime\nfile chime.wav\n"},
                  {"chime.wav", wav}});
  auto def = load(lib, "Main");
  ASSERT_TRUE(def);
  EXPECT_EQ(def->sounds, (std::vector<std::pair<int, std::string>>{{1, "Chime"}}));
  auto chime = flash::media::SoundLibrary::instance().data("Chime");
  ASSERT_TRUE(chime);
  // The sound file comes through packing and loading byte for byte.
  EXPECT_EQ(std::string(chime->begin(), chime->end()), wav);

  auto clip = std::make_shared<MovieClip>(def);
  // The cast gives null both for a missing child and for one of another type, so the assert below
  // covers either.
  auto knob = std::dynamic_pointer_cast<flash::display::SimpleButton>(clip->getChildByName("knob"));
  ASSERT_TRUE(knob);
  EXPECT_EQ(knob->x(), 20);
  // Knob.sym describes only up and over. A missing hit state is filled in, while a missing down
  // state stays null.
  ASSERT_TRUE(knob->upState() && knob->overState() && knob->hitTestState());
  EXPECT_FALSE(knob->downState());
  EXPECT_EQ(knob->overState()->scaleX(), 2);
  // Without a hit state the up state's art is where it can be pressed.
  EXPECT_TRUE(knob->hitContent(4, 0));
  // The point is in the button's own coordinates, where the up state's dot has radius 5: x = 4 is
  // inside and x = 6 outside. The over state, at twice the size, would reach 10, so this also
  // shows that its art is not the one used.
  EXPECT_FALSE(knob->hitContent(6, 0));

  auto title = std::dynamic_pointer_cast<flash::text::TextField>(clip->getChildByName("title"));
  ASSERT_TRUE(title);
  // The two '|' lines are joined by a carriage return, not a newline.
  EXPECT_EQ(title->text(), "Hello\rthere");
  EXPECT_EQ(title->boxWidth(), 80);
  auto format = title->defaultTextFormat();
  EXPECT_EQ(format->color(), 0xff0000u);
  EXPECT_EQ(format->bold(), true);
  EXPECT_EQ(format->align(), "center");
}

TEST(LibPack, CppSourceHoldsTheBytes) {
  // A zero byte, a quote, a backslash, a byte above 127 and a letter that is also a hex digit:
  // each could spoil a string literal if written as it is.
  const std::vector<uint8_t> blob = {0x00, 0x22, 0x5c, 0xff, 'a'};
  const std::string src = mossgate::libpack::cppSource(blob, "testLibrary");
  EXPECT_NE(src.find("std::span<const uint8_t> testLibrary()"), std::string::npos);
  // The 'a' must be escaped as well. A hex escape in C++ takes in every hex digit that follows it,
  // so a bare a after \xff would be read as part of that escape.
  EXPECT_NE(src.find("\"\\x00\\x22\\x5c\\xff\\x61\""), std::string::npos) << src;
}

}  // namespace

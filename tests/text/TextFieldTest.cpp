/*
 * Exercises text fields from measuring to pixels: line layout, the box and its auto-sizing,
 * scrolling, formats on ranges, HTML markup, access by property name, and painting with cairo.
 * Most tests build a field with field(), change it through its setters, and read the result from
 * its getters or from the TextLayout it exposes. Sizes depend on the installed fonts, so
 * expectations are mostly relations between measured values rather than fixed numbers. The box is
 * larger than its text by a gutter on each side, 4 units in all, which is where numbers such as
 * 96, 46 and 196 come from.
 */
#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "platform/text/TextField.h"
#include "platform/text/TextFormat.h"
#include "platform/text/TextLayout.h"
#include "platform/text/TextPainter.h"

using namespace flash;
using namespace flash::text;

namespace {

// The default format goes in before the text, because text takes the default in force when it is
// set; in the other order the size would not reach it.
std::shared_ptr<TextField> field(const std::string& text = "", double size = 12) {
  auto tf = std::make_shared<TextField>();
  tf->setDefaultTextFormat(std::make_shared<TextFormat>(std::nullopt, size));
  tf->setText(text);
  return tf;
}

// Just the colour is set. Attributes left unset change nothing where the format is applied, so
// tests can recolour a range and keep its size and style.
std::shared_ptr<TextFormat> colorFormat(uint32_t c) {
  auto f = std::make_shared<TextFormat>();
  f->setColor(c);
  return f;
}

// ---- Measuring ----

TEST(TextFieldMeasure, WidthFollowsTheTextAndHeightTheLines) {
  auto empty = field(""), one = field("Hello"), longer = field("Hello, world"), two = field("Hello\rworld");
  EXPECT_EQ(empty->textWidth(), 0);
  EXPECT_GT(one->textWidth(), 10);
  EXPECT_GT(longer->textWidth(), one->textWidth() * 1.5);
  // A tenth of a line is allowed here, since the rule is about the number of lines and not about
  // exact spacing.
  EXPECT_NEAR(two->textHeight(), 2 * one->textHeight(), 0.1 * one->textHeight());
  EXPECT_EQ(two->numLines(), 2);
  // An empty field still has one line of the default format's height.
  EXPECT_EQ(empty->numLines(), 1);
  EXPECT_NEAR(empty->textHeight(), one->textHeight(), 0.01);
}

// The bounds of 18 and 30 tie a 20 point font to about 20 units of height, so a layout that
// converted points to pixels at some other rate would be noticed. Doubling the size must then
// double both measures to within half a unit, which rounding to whole pixels per glyph would
// break.
TEST(TextFieldMeasure, OneUnitPerPointOfFontSize) {
  auto small = field("Mossgate", 20), big = field("Mossgate", 40);
  EXPECT_GT(small->textHeight(), 18);
  EXPECT_LT(small->textHeight(), 30);
  // Unhinted metrics scale linearly.
  EXPECT_NEAR(big->textWidth(), 2 * small->textWidth(), 0.5);
  EXPECT_NEAR(big->textHeight(), 2 * small->textHeight(), 0.5);
}

// The expected names are those of the DejaVu fonts, which must be installed for this test. An
// empty or unknown name falls back to the sans face, while "_serif" is a generic name with a face
// of its own.
TEST(TextFieldMeasure, FontsResolveToInstalledFamilies) {
  EXPECT_EQ(resolveFontFamily(""), "DejaVu Sans");
  EXPECT_EQ(resolveFontFamily("No Such Font Anywhere"), "DejaVu Sans");
  EXPECT_EQ(resolveFontFamily("_serif"), "DejaVu Serif");
  EXPECT_EQ(resolveFontFamily("DejaVu Sans Mono"), "DejaVu Sans Mono");
  // A missing face measures like the default one.
  auto missing = field("Wide text");
  missing->setTextFormat(std::make_shared<TextFormat>("No Such Font Anywhere"));
  EXPECT_NEAR(missing->textWidth(), field("Wide text")->textWidth(), 0.01);
}

TEST(TextFieldMeasure, ChineseTextFindsAFontWithItsGlyphs) {
  auto cjk = field("你好，世界。欢迎来到苔藓之门", 20);
  EXPECT_GT(cjk->textWidth(), 100);
  // Width alone would not prove much, as placeholder boxes have a width too. The count of unknown
  // glyphs tells whether a real font was found, and the private-use characters below show that the
  // count does rise.
  EXPECT_EQ(cjk->layout().unknownGlyphs(), 0);
  auto privateUse = field("\uE000\uE001");  // no font has these
  EXPECT_GT(privateUse->layout().unknownGlyphs(), 0);
}

// ---- Box ----

struct AutoSizeCase {
  const char* mode;
  // All three values follow from the starting box, x 100 and width 200: left edge 100, centre 100
  // + 200 / 2 = 200, right edge 300.
  double anchor0;  // the anchored coordinate before and after: left, centre or right edge
  double (*anchor)(const TextField&);
};

class TextFieldAutoSizeTest : public ::testing::TestWithParam<AutoSizeCase> {};

// The box is placed while the field is empty and not yet auto-sized, so the anchor is taken from
// the 200 wide box. The texts then grow and shrink, which would reveal an anchor that drifts a
// little with each change.
TEST_P(TextFieldAutoSizeTest, KeepsItsAnchorAndFitsTheText) {
  auto tf = field("", 20);
  tf->setX(100);
  tf->setWidth(200);
  const AutoSizeCase& c = GetParam();
  tf->setAutoSize(c.mode);
  for (const char* text : {"Hi", "A much longer line of text", "x"}) {
    tf->setText(text);
    EXPECT_NEAR(tf->width(), tf->textWidth() + 4, 1e-9) << text;
    EXPECT_NEAR(tf->height(), tf->textHeight() + 4, 1e-9) << text;
    EXPECT_NEAR(c.anchor(*tf), c.anchor0, 1e-9) << text;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Modes, TextFieldAutoSizeTest,
    ::testing::Values(AutoSizeCase{"left", 100, [](const TextField& t) { return t.x(); }},
                      AutoSizeCase{"center", 200, [](const TextField& t) { return t.x() + t.width() / 2; }},
                      AutoSizeCase{"right", 300, [](const TextField& t) { return t.x() + t.width(); }}),
    [](const auto& info) { return std::string(info.param.mode); });

TEST(TextFieldBox, SizeChangesTheBoxNotTheScale) {
  auto tf = field("Hello");
  // Assigning width to an ordinary display object would stretch it; a text field gets a new box
  // instead, so its scale stays 1 and the glyphs keep their size.
  EXPECT_EQ(tf->width(), 100);  // the runtime's default box
  tf->setProperty("width", Value(300));
  tf->setProperty("height", Value(40));
  EXPECT_EQ(tf->scaleX(), 1);
  EXPECT_EQ(tf->scaleY(), 1);
  EXPECT_EQ(tf->boxWidth(), 300);
  EXPECT_EQ(tf->getBounds(nullptr).height, 40);
  // Scaled, the box takes the size divided by the scale.
  tf->setScaleX(2);
  // At scale 2 a requested width of 100 is stored as a box of 50, and the width read back is 50 *
  // 2 = 100.
  tf->setWidth(100);
  EXPECT_EQ(tf->boxWidth(), 50);
  EXPECT_EQ(tf->width(), 100);
}

// With wrapping on, the width is the caller's and auto-size may change just the height. The text
// must fit into 100 - 4 = 96 units.
TEST(TextFieldBox, WordWrapBreaksInsideTheWidthAndAutoSizeOnlyGrowsTheHeight) {
  const std::string text = "The moss on the old gate hides a lever that nobody has pulled in years";
  auto tf = field(text);
  tf->setWidth(100);
  tf->setWordWrap(true);
  tf->setAutoSize("left");
  EXPECT_GT(tf->numLines(), 3);
  EXPECT_EQ(tf->width(), 100);
  EXPECT_NEAR(tf->height(), tf->textHeight() + 4, 1e-9);
  EXPECT_LE(tf->textWidth(), 96 + 0.01);
  // Joining the lines must give the source text exactly, so the space at which a line breaks
  // belongs to one of the two lines and is not dropped.
  std::string joined;
  for (int i = 0; i < tf->numLines(); ++i) joined += tf->getLineText(i);
  EXPECT_EQ(joined, text);
  // Unwrapped, the same text is one long line.
  tf->setWordWrap(false);
  EXPECT_EQ(tf->numLines(), 1);
  EXPECT_GT(tf->width(), 300);
}

TEST(TextFieldBox, SizesBeyondWhatCanBeDrawnLayOutLikeVeryLargeOnes) {
  // Widths whose Pango units pass the int range (a page of 3 000 000 units
  // from a downloaded descriptor), and letter spacing as far out.
  const std::string text = "a few words on one line";
  // Pango counts 1024 units to one of ours, so 3e6 becomes about 3.07e9, past the int limit of
  // 2147483647. The spacing cases try both signs, as a large negative value can leave the range at
  // the other end.
  struct Case {
    double width, letterSpacing;
  } cases[] = {{3e6, 0}, {1e12, 0}, {std::numeric_limits<double>::max(), 0}, {500, 3e6}, {500, -3e6}, {500, 1e300}};
  for (const auto& c : cases) {
    auto tf = field(text);
    tf->setWordWrap(true);
    auto format = std::make_shared<TextFormat>();
    format->setLetterSpacing(c.letterSpacing);
    tf->setTextFormat(format);
    tf->setWidth(c.width);
    // A wide box holds the words on one line; every character is laid out once.
    if (c.letterSpacing == 0) {
      EXPECT_EQ(tf->numLines(), 1) << c.width;
    }
    std::string joined;
    for (int i = 0; i < tf->numLines(); ++i) joined += tf->getLineText(i);
    EXPECT_EQ(joined, text) << c.width << " " << c.letterSpacing;
    EXPECT_TRUE(std::isfinite(tf->textWidth())) << c.width << " " << c.letterSpacing;
  }
  // Laid out directly, at the very widths.
  const std::u32string u = utf8ToU32(text);
  CharFormat base;
  // The layout takes one format reference per character, so this vector has the length of u. The
  // entries may share one object, because it is const.
  std::vector<FormatRef> formats(u.size(), std::make_shared<const CharFormat>(base));
  // These widths skip the field and reach the layout as they are. 2.2e6 lies just past the limit,
  // at about 2.25e9 units.
  for (double width : {3e6 * 2, 2.2e6, 1e9}) {
    TextLayout layout(u, formats, base, width);
    EXPECT_EQ(layout.lines().size(), 1u) << width;
  }
}

TEST(TextFieldBox, AWordLongerThanALineBreaksWhereEachLineIsFull) {
  // In a face whose characters all have one advance, each line of a word
  // too long for the box holds as many characters as the width takes, at
  // any length of the word (a long word is shaped in pieces: their seams
  // must not show), and a word that does not fit starts on a line of its own.
  // A word of more than 64 characters breaks without hyphens; a shorter one
  // takes a hyphen where it breaks, which holds a character's place.
  auto mono = [](const std::string& text) {
    auto tf = std::make_shared<TextField>();
    tf->setDefaultTextFormat(std::make_shared<TextFormat>(std::string("_typewriter"), 12));
    tf->setText(text);
    return tf;
  };
  // The advance of one character is measured instead of assumed: ten equal characters on an
  // auto-sized line, divided by ten.
  auto probe = mono(std::string(10, 'm'));
  probe->setAutoSize("left");
  const double advance = probe->textWidth() / 10;
  ASSERT_GT(advance, 0);
  const size_t perLine = 13;
  for (const size_t length : {size_t{13}, size_t{40}, size_t{64}, size_t{65}, size_t{129}, size_t{5000}}) {
    for (const std::string lead : {"", "go "}) {
      std::string word;
      for (size_t i = 0; i < length; ++i) word += static_cast<char>('a' + i % 26);
      auto tf = mono(lead + word);
      tf->setWordWrap(true);
      const bool hyphens = length <= 64;
      // The extra fraction keeps the limit away from a whole character, where rounding could tip
      // it. Without hyphens 13.5 advances hold 13 characters and not 14. With them 14.5 advances
      // hold 13 characters and a hyphen.
      tf->setWidth(2 * TextField::kGutter + advance * (perLine + (hyphens ? 1.5 : 0.5)));
      SCOPED_TRACE(lead + std::to_string(length));
      std::string joined;
      const int first = lead.empty() ? 0 : 1;
      if (first) {
        EXPECT_EQ(tf->getLineText(0), lead);
      }
      for (int i = 0; i < tf->numLines(); ++i) joined += tf->getLineText(i);
      EXPECT_EQ(joined, lead + word);
      // Full lines, then the rest (with hyphens, the last has room for one more).
      size_t rest = length;
      std::vector<size_t> expected;
      // The last line needs no hyphen and may use its place. For 40 characters the steps are 40,
      // 27, 14, and 14 still fits, so the lines hold 13, 13, 14. For 65, without hyphens, they are
      // five lines of 13. For 64 they are four lines of 13 and one of 12.
      for (; rest > perLine + (hyphens ? 1 : 0); rest -= perLine) expected.push_back(perLine);
      expected.push_back(rest);
      std::vector<size_t> got;
      for (int i = first; i < tf->numLines(); ++i) got.push_back(tf->getLineText(i).size());
      EXPECT_EQ(got, expected);
    }
  }
}

// The limit includes the ellipsis: "abcdef" at 5 keeps four characters and adds the dots, while
// "abcde" fits and stays whole. A limit of 0 leaves no room even for the dots. Cutting never
// splits a multi-byte character, as the four-byte tree shows: it counts as one, so at 3 it stays
// with the "t" after it.
TEST(TextFieldContent, TextFromOutsideIsShortenedToWhatAFieldShows) {
  // Characters are counted as the field reads them: a broken byte is one.
  const std::string e = "\xC3\xA9", dots = "\xE2\x80\xA6";
  struct Case {
    std::string text;
    size_t max;
    std::string shown;
  } cases[] = {
      {"", 5, ""},
      {"abcde", 5, "abcde"},
      {"abcdef", 5, "abcd" + dots},
      {std::string(10000, 'm'), 200, std::string(199, 'm') + dots},
      {e + e + e + e + e, 5, e + e + e + e + e},
      {e + e + e + e + e + e, 5, e + e + e + e + dots},
      // One good character, then stray continuation bytes: one character each.
      {"\xC3\x80" + std::string(9, '\x80'), 5, "\xC3\x80\x80\x80\x80" + dots},
      {"\xF0\x9F\x8C\xB2tree", 3, "\xF0\x9F\x8C\xB2t" + dots},
      {"abc", 0, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(shortened(c.text, c.max), c.shown) << c.text.substr(0, 20) << " " << c.max;
}

TEST(TextFieldBox, ScrollingStaysWithinTheLines) {
  std::string text;
  // No break follows the tenth line, because it would open an empty eleventh one.
  for (int i = 1; i <= 10; ++i) text += "line " + std::to_string(i) + (i < 10 ? "\n" : "");
  auto tf = field(text);
  tf->setHeight(50);
  ASSERT_EQ(tf->numLines(), 10);
  const double lineH = tf->layout().lines()[0].height;
  // The number of whole lines that fit is taken from the real line height, as that depends on the
  // font. If a line were 14 units high, 46 / 14 would give 3 visible lines, and the last scroll
  // position would be 10 - 3 + 1 = 8.
  const int visible = static_cast<int>(46 / lineH);
  EXPECT_EQ(tf->maxScrollV(), 10 - visible + 1);
  EXPECT_EQ(tf->scrollV(), 1);
  EXPECT_EQ(tf->bottomScrollV(), visible);
  tf->setScrollV(100);
  EXPECT_EQ(tf->scrollV(), tf->maxScrollV());
  EXPECT_EQ(tf->bottomScrollV(), 10);
  tf->setScrollV(0);
  EXPECT_EQ(tf->scrollV(), 1);
  // A taller box holds every line: nothing to scroll.
  tf->setScrollV(3);
  tf->setHeight(1000);
  EXPECT_EQ(tf->maxScrollV(), 1);
  EXPECT_EQ(tf->scrollV(), 1);
}

// ---- Content ----

TEST(TextFieldContent, BreaksReadBackAsCarriageReturns) {
  // All three kinds of break are stored as a single \r, and \r\n counts as one. That makes the
  // length 3 + 1 + 3 + 1 + 5 + 1 + 4 = 18. A line's text includes the break that ends it, so the
  // last line has none.
  auto tf = field("one\ntwo\r\nthree\rfour");
  EXPECT_EQ(tf->text(), "one\rtwo\rthree\rfour");
  EXPECT_EQ(tf->numLines(), 4);
  EXPECT_EQ(tf->length(), 18);
  EXPECT_EQ(tf->getLineText(0), "one\r");
  EXPECT_EQ(tf->getLineText(3), "four");
  EXPECT_THROW(tf->getLineText(4), RangeError);
  EXPECT_THROW(tf->getLineText(-1), RangeError);
}

// The red format was applied to the existing text and is no default, so the appended "cd" at 2 to
// 4 is black although it follows red characters. The trailing break opens a second, empty line.
TEST(TextFieldContent, AppendedTextTakesTheDefaultFormat) {
  auto tf = field("ab");
  tf->setTextFormat(colorFormat(0xFF0000));
  tf->appendText("cd\n");
  EXPECT_EQ(tf->text(), "abcd\r");
  EXPECT_EQ(tf->length(), 5);
  EXPECT_EQ(tf->numLines(), 2);
  EXPECT_EQ(*tf->getTextFormat(0, 2)->color(), 0xFF0000u);
  EXPECT_EQ(*tf->getTextFormat(2, 4)->color(), 0x000000u);
}

TEST(TextFieldContent, FormatsApplyToRangesAndDefaultsToLaterText) {
  auto tf = field("Hello world");
  tf->setTextFormat(colorFormat(0x00FF00), 6, 500);  // clamped to the end
  EXPECT_EQ(*tf->getTextFormat(6, 11)->color(), 0x00FF00u);
  EXPECT_EQ(*tf->getTextFormat(0, 5)->color(), 0x000000u);
  // A format read over a range holds a value just where all its characters agree. The colours
  // differ here, so colour is unset, while the shared size is still reported.
  EXPECT_FALSE(tf->getTextFormat()->color().has_value());  // mixed
  EXPECT_TRUE(tf->getTextFormat()->size().has_value());     // uniform
  // A start without an end means one character, not the rest of the text.
  tf->setTextFormat(colorFormat(0x0000FF), 0);  // one character
  EXPECT_EQ(*tf->getTextFormat(0)->color(), 0x0000FFu);
  EXPECT_EQ(*tf->getTextFormat(1)->color(), 0x000000u);

  auto bold = std::make_shared<TextFormat>();
  bold->setBold(true);
  tf->setDefaultTextFormat(bold);
  EXPECT_FALSE(*tf->getTextFormat(0, 5)->bold());  // existing text unchanged
  EXPECT_EQ(*tf->defaultTextFormat()->size(), 12);  // unset attributes kept
  tf->setText("Now bold");
  EXPECT_TRUE(*tf->getTextFormat()->bold());

  // Unlike a new default format, the text colour also reaches the characters already there.
  tf->setTextColor(0x123456);
  EXPECT_EQ(tf->textColor(), 0x123456u);
  EXPECT_EQ(*tf->getTextFormat()->color(), 0x123456u);
}

// Alignment belongs to a paragraph. The range 8 to 9 covers one letter of "second", yet the whole
// paragraph from 6 to 12 is centred, and "first" stays left.
TEST(TextFieldContent, ParagraphAttributesCoverWholeParagraphs) {
  auto tf = field("first\rsecond");
  tf->setWidth(200);
  auto centre = std::make_shared<TextFormat>();
  centre->setAlign("center");
  tf->setTextFormat(centre, 8, 9);
  EXPECT_EQ(*tf->getTextFormat(6, 12)->align(), "center");
  EXPECT_EQ(*tf->getTextFormat(0, 5)->align(), "left");
  const auto& lines = tf->layout().lines();
  EXPECT_EQ(tf->layout().lineOffset(lines[0], 196), 0);
  // The offset is half of what the line leaves free of the inner width, 200 - 4 = 196.
  EXPECT_NEAR(tf->layout().lineOffset(lines[1], 196), (196 - lines[1].width) / 2, 1e-9);
  EXPECT_THROW(centre->setAlign("middle"), ArgumentError);

  // Leading adds space below each line but the last.
  const double plain = tf->textHeight();
  auto spaced = std::make_shared<TextFormat>();
  spaced->setLeading(10);
  tf->setTextFormat(spaced, 0, 1);
  // The leading is set on one letter and again spreads to its paragraph, "first". Its line is
  // followed by another, so the text grows by 10 once and the second line starts 10 lower.
  EXPECT_NEAR(tf->textHeight(), plain + 10, 1e-9);
  EXPECT_NEAR(tf->layout().lines()[1].top, tf->layout().lines()[0].height + 10, 1e-9);
}

// ---- htmlText ----

TEST(TextFieldHtml, FontColourBreaksAndStyles) {
  auto tf = field();
  tf->setHtmlText("<font color=\"#ff0000\" size=\"20\">red</font><br/>plain <b>bold</b> &amp; <i>it</i>");
  EXPECT_EQ(tf->text(), "red\rplain bold & it");
  EXPECT_EQ(tf->numLines(), 2);
  // The positions below count the <br/> as one character and &amp; as one: "red" is 0 to 3, the
  // break 3, "plain" starts at 4, "bold" at 10, "&" is 15 and "it" starts at 17.
  auto red = tf->getTextFormat(0, 3);
  EXPECT_EQ(*red->color(), 0xFF0000u);
  EXPECT_EQ(*red->size(), 20);
  EXPECT_EQ(*tf->getTextFormat(4, 9)->color(), 0x000000u);
  EXPECT_TRUE(*tf->getTextFormat(10, 14)->bold());
  EXPECT_FALSE(*tf->getTextFormat(15, 16)->bold());
  EXPECT_TRUE(*tf->getTextFormat(17, 19)->italic());

  // What the getter writes reads back to the same text and formats.
  auto copy = field();
  copy->setHtmlText(tf->htmlText());
  EXPECT_EQ(copy->text(), tf->text());
  for (int i = 0; i < tf->length(); ++i) {
    auto a = tf->getTextFormat(i), b = copy->getTextFormat(i);
    EXPECT_EQ(*a->color(), *b->color()) << i;
    EXPECT_EQ(*a->size(), *b->size()) << i;
    EXPECT_EQ(*a->bold(), *b->bold()) << i;
    EXPECT_EQ(*a->italic(), *b->italic()) << i;
  }
}

// Markup never makes the setter throw. Unknown or crossed tags are dropped and their content kept,
// a "<" that opens no complete tag and an unknown or unfinished entity stay as typed, and an
// unclosed comment swallows the rest. A paragraph end adds a break just when more text follows, so
// two paragraphs give "one\rtwo". Each invalid byte becomes one U+FFFD.
TEST(TextFieldHtml, BrokenMarkupIsReadAsWellAsItCanBe) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""},
      {"<b>never closed", "never closed"},
      {"</font>stray close", "stray close"},
      {"<i><b>crossed</i></b>", "crossed"},
      {"a <blink>b</blink> c", "a b c"},
      {"1 < 2 and 3 > 2", "1 < 2 and 3 > 2"},
      {"cut off <b", "cut off <b"},
      {"<font color=>x</font><font size=\"big\">y</font>", "xy"},
      {"x &bogus; &amp", "x &bogus; &amp"},
      {"&#65;&#x42;&lt;&gt;&quot;&apos;", "AB<>\"'"},
      {"<p>one</p><p>two</p>", "one\rtwo"},
      {"<p align='center'>a</p>b<br>c\nd", "a\rb\rc\rd"},
      {"<!-- note -->kept<!-- open", "kept"},
      {"<font face=\"Ghost\" size=\"+4\">z</font>", "z"},
      {"\xff\xfe bad bytes", "\uFFFD\uFFFD bad bytes"},
  };
  for (const auto& [html, text] : cases) {
    auto tf = field();
    ASSERT_NO_THROW(tf->setHtmlText(html)) << html;
    EXPECT_EQ(tf->text(), text) << html;
    EXPECT_GE(tf->numLines(), 1) << html;
  }
  auto rel = field();
  rel->setHtmlText("<font size=\"+4\">z</font>");
  // A signed size is relative to the field's default: 12 + 4 = 16.
  EXPECT_EQ(*rel->getTextFormat(0)->size(), 16);
}

// ---- Scripts ----

TEST(TextFieldScript, PropertiesAndMethodsByName) {
  auto tf = std::make_shared<TextField>();
  tf->setProperty("text", Value("Hello"));
  EXPECT_EQ(tf->getProperty("text").toString(), "Hello");
  EXPECT_EQ(tf->getProperty("length").toInt(), 5);
  EXPECT_EQ(tf->getProperty("numLines").toInt(), 1);
  EXPECT_GT(tf->getProperty("textWidth").toNumber(), 0);

  auto fmt = std::make_shared<TextFormat>();
  fmt->setProperty("color", Value(0xFF00FF));
  // An attribute that was never set reads as null, which a script can tell from a real value such
  // as 0.
  EXPECT_TRUE(fmt->getProperty("size").isNull());
  tf->callMethod("setTextFormat", {Value(fmt), Value(1), Value(3)});
  EXPECT_EQ(tf->callMethod("getTextFormat", {Value(1), Value(3)}).get("color").toUint(), 0xFF00FFu);
  // Without arguments the whole text is asked for; letters 1 and 2 are recoloured and the others
  // are not, so the mixed colour is null.
  EXPECT_TRUE(tf->callMethod("getTextFormat", {}).get("color").isNull());
  tf->callMethod("appendText", {Value("!")});
  EXPECT_EQ(tf->getProperty("text").toString(), "Hello!");
  EXPECT_EQ(tf->callMethod("getLineText", {Value(0)}).toString(), "Hello!");

  // The error types tell scripts what went wrong: null for text is a TypeError, an unknown mode an
  // ArgumentError, and writing to a read-only or unknown property a ReferenceError.
  EXPECT_THROW(tf->setProperty("text", Value::null()), TypeError);
  EXPECT_THROW(tf->setProperty("autoSize", Value("sideways")), ArgumentError);
  EXPECT_THROW(tf->setProperty("length", Value(3)), ReferenceError);
  EXPECT_THROW(tf->setProperty("noSuchProperty", Value(1)), ReferenceError);
  EXPECT_THROW(fmt->setProperty("noSuchProperty", Value(1)), ReferenceError);
}

// The render version is shared by all display objects, so it is read again before each assignment
// and must have risen after it, even where the value equals the present one, as with scrollV 1.
// One field takes the values in turn; width and height are read back before autoSize fits the box
// to the text.
TEST(TextFieldScript, EverySetterAsksForARedraw) {
  const std::vector<std::pair<const char*, Value>> sets = {
      {"text", Value("x")},          {"htmlText", Value("<b>y</b>")}, {"textColor", Value(0xFF)},
      {"width", Value(50)},          {"height", Value(20)},           {"scrollV", Value(1)},
      {"autoSize", Value("left")},   {"wordWrap", Value(true)},       {"multiline", Value(true)},
      {"background", Value(true)},   {"backgroundColor", Value(0x10)}, {"border", Value(true)},
      {"borderColor", Value(0x20)},  {"selectable", Value(false)},    {"type", Value("input")},
      {"embedFonts", Value(true)},   {"antiAliasType", Value("advanced")},
      {"defaultTextFormat", Value(std::make_shared<TextFormat>("_sans"))},
  };
  auto tf = std::make_shared<TextField>();
  for (const auto& [name, value] : sets) {
    uint64_t before = display::DisplayObject::renderVersion();
    tf->setProperty(name, value);
    EXPECT_GT(display::DisplayObject::renderVersion(), before) << name;
    // Formats are objects and are left out of the comparison, and htmlText reads back as markup
    // the field writes itself.
    if (!value.isObject() && std::string(name) != "htmlText") {
      EXPECT_TRUE(tf->getProperty(name).looseEquals(value)) << name;
    }
  }
}

// ---- Painting ----

class TextFieldPaint : public ::testing::Test {
 protected:
  static constexpr int kW = 120, kH = 60;
  // The offset leaves free surface on all sides of the small boxes used here, so drawing that
  // spills over an edge lands on pixels that can be checked.
  static constexpr double kX = 20, kY = 15;  // where the box sits on the surface

  void paint(const TextField& tf) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kW, kH);
    cairo_t* cr = cairo_create(s);
    cairo_translate(cr, kX, kY);
    paintTextField(cr, tf);
    cairo_destroy(cr);
    // Cairo may hold back drawing, so the surface is flushed before its memory is read. Rows can
    // be longer than kW pixels, which is why each row is found by the stride in bytes. The pixels
    // are copied out because the memory goes away with the surface.
    cairo_surface_flush(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    int stride = cairo_image_surface_get_stride(s);
    pixels.assign(kW * kH, 0);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) pixels[y * kW + x] = reinterpret_cast<const uint32_t*>(data + y * stride)[x];
    cairo_surface_destroy(s);
  }
  // ARGB at a point given in the field's space.
  uint32_t at(double lx, double ly) const { return pixels[int(kY + ly) * kW + int(kX + lx)]; }
  // Counts exact matches, so the blended edge pixels of a glyph are left out and just its solid
  // parts count.
  int count(uint32_t argb) const { return static_cast<int>(std::count(pixels.begin(), pixels.end(), argb)); }

  std::vector<uint32_t> pixels;
};

TEST_F(TextFieldPaint, BackgroundBorderAndTextStayInsideTheBox) {
  auto tf = field("MMMMMMMMMMMM", 20);  // wider than the box
  tf->setTextColor(0xFF0000);
  tf->setWidth(60);
  tf->setHeight(30);
  tf->setBackground(true);
  tf->setBackgroundColor(0x0000FF);
  paint(*tf);
  EXPECT_GT(count(0xFFFF0000), 20);      // solid text pixels
  EXPECT_EQ(at(1, 1), 0xFF0000FFu);      // the gutter shows the background
  EXPECT_EQ(at(30, 28.5), 0xFF0000FFu);  // below the glyphs
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      // The box covers x 20 to 79 and y 15 to 44 on the surface. Outside it the pixels must still
      // be 0, fully transparent, although the text is wider than the box.
      bool inside = x >= kX && x < kX + 60 && y >= kY && y < kY + 30;
      if (!inside) {
        ASSERT_EQ(pixels[y * kW + x], 0u) << x << "," << y;
      }
    }

  tf->setBorder(true);
  tf->setBorderColor(0x00FF00);
  tf->setBackground(false);
  paint(*tf);
  // The border lies within the box: at a width of 60 its right side is column 59, not 60.
  EXPECT_EQ(at(0, 15), 0xFF00FF00u);
  EXPECT_EQ(at(59, 15), 0xFF00FF00u);
  EXPECT_EQ(at(30, 28.5), 0u);  // no background now
}

TEST_F(TextFieldPaint, ScrolledLinesMoveUp) {
  auto tf = field("\rMMMM", 20);  // an empty first line, then glyphs
  tf->setTextColor(0xFF0000);
  // Height 26 has room for about one line of size 20. The first line is empty, so no red pixel may
  // appear until scrolling moves the second line to the top.
  tf->setHeight(26);
  paint(*tf);
  EXPECT_EQ(count(0xFFFF0000), 0);  // the second line's glyphs are below the box
  tf->setScrollV(2);
  paint(*tf);
  EXPECT_GT(count(0xFFFF0000), 20);
}

}  // namespace

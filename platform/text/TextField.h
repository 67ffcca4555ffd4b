#pragma once
// A box of formatted text. The box has a 2-unit gutter on each side; text
// starts at (2, 2) in the field's own space. Characters are counted in code
// points (the same as UTF-16 units for everything outside the astral planes).
//
// Line breaks: "\r", "\n" and "\r\n" set through `text`, `appendText` or
// `htmlText` (<br>, paragraphs, raw line breaks) always break lines, whether
// or not the field is multiline; `text` reads breaks back as "\r".
// `multiline` is stored for scripts and only matters to user input.
//
// Every change lays the text out again at once, so sizes, line counts and
// autoSize positions can be read right after it.

#include <memory>
#include <string>
#include <vector>

#include "platform/display/InteractiveObject.h"
#include "platform/text/TextFormat.h"
#include "platform/text/TextLayout.h"

namespace flash::text {

struct TextFieldAutoSize {
  static constexpr const char* NONE = "none";
  static constexpr const char* LEFT = "left";
  static constexpr const char* CENTER = "center";
  static constexpr const char* RIGHT = "right";
};

struct TextFieldType {
  static constexpr const char* DYNAMIC = "dynamic";
  static constexpr const char* INPUT = "input";
};

struct AntiAliasType {
  static constexpr const char* NORMAL = "normal";
  static constexpr const char* ADVANCED = "advanced";
};

class TextField : public display::InteractiveObject {
  FLASH_CLASS()
 public:
  static constexpr double kGutter = 2;

  TextField();
  ~TextField() override;

  // ---- Content ----
  std::string text() const;
  void setText(const std::string& s);
  std::string htmlText() const;
  void setHtmlText(const std::string& html);
  // New text takes the default format.
  void appendText(const std::string& s);
  int length() const { return static_cast<int>(text_.size()); }
  std::string getLineText(int lineIndex) const;  // RangeError past the last line

  // ---- Formats ----
  std::shared_ptr<TextFormat> defaultTextFormat() const;
  // Set attributes replace the default's; unset ones leave it as it is.
  void setDefaultTextFormat(const std::shared_ptr<TextFormat>& fmt);
  // begin < 0: the whole text; end < 0: the one character at `begin`.
  // Indices are clamped to the text. Alignment and leading apply to whole
  // paragraphs touched by the range.
  void setTextFormat(const std::shared_ptr<TextFormat>& fmt, int beginIndex = -1, int endIndex = -1);
  // The attributes common to the range (others unset); the default format
  // when the range is empty.
  std::shared_ptr<TextFormat> getTextFormat(int beginIndex = -1, int endIndex = -1) const;
  // The first character's colour; setting recolours all text and the default.
  uint32_t textColor() const;
  void setTextColor(uint32_t c);

  // ---- Box ----
  // The field's box size times its scale; setting resizes the box (the scale
  // stays).
  double width() const override { return DisplayObject::width(); }
  void setWidth(double w) override;
  double height() const override { return DisplayObject::height(); }
  void setHeight(double h) override;
  // The box in the field's own space: (0, 0, boxWidth, boxHeight).
  double boxWidth() const { return boxW_; }
  double boxHeight() const { return boxH_; }
  const std::string& autoSize() const { return autoSize_; }
  void setAutoSize(const std::string& v);
  bool wordWrap() const { return wordWrap_; }
  void setWordWrap(bool v);
  bool multiline() const { return multiline_; }
  void setMultiline(bool v);
  bool background() const { return background_; }
  void setBackground(bool v);
  uint32_t backgroundColor() const { return backgroundColor_; }
  void setBackgroundColor(uint32_t c);
  bool border() const { return border_; }
  void setBorder(bool v);
  uint32_t borderColor() const { return borderColor_; }
  void setBorderColor(uint32_t c);

  // ---- Measures and scrolling ----
  double textWidth() const;
  double textHeight() const;
  int numLines() const;
  // 1-based index of the top visible line; clamped to 1 … maxScrollV.
  int scrollV() const { return scrollV_; }
  void setScrollV(int v);
  int maxScrollV() const;
  // The last line wholly inside the box when scrolled to scrollV (at least scrollV).
  int bottomScrollV() const;

  // ---- Stored for scripts ----
  bool selectable() const { return selectable_; }
  void setSelectable(bool v);
  const std::string& type() const { return type_; }
  void setType(const std::string& v);
  bool embedFonts() const { return embedFonts_; }
  void setEmbedFonts(bool v);
  const std::string& antiAliasType() const { return antiAliasType_; }
  void setAntiAliasType(const std::string& v);

  // ---- Display object ----
  geom::Rectangle localBounds() const override { return {0, 0, boxW_, boxH_}; }
  bool hitContent(double x, double y) const override { return localBounds().contains(x, y); }

  // ---- For the painter and tests ----
  const TextLayout& layout() const { return *layout_; }
  // Vertical offset of the text at the current scroll position.
  double scrollOffset() const;

 private:
  void relayout();
  // Whole paragraphs around [begin, end).
  void expandToParagraphs(size_t& begin, size_t& end) const;
  bool normalizeRange(int beginIndex, int endIndex, size_t& begin, size_t& end) const;
  FormatRef defaultRef() const;

  std::u32string text_;                  // breaks stored as '\r'
  std::vector<FormatRef> formats_;       // one per character
  CharFormat default_;
  std::unique_ptr<TextLayout> layout_;
  double boxW_ = 100, boxH_ = 100;
  std::string autoSize_ = TextFieldAutoSize::NONE;
  bool wordWrap_ = false, multiline_ = false;
  bool background_ = false, border_ = false;
  uint32_t backgroundColor_ = 0xFFFFFF, borderColor_ = 0x000000;
  int scrollV_ = 1;
  bool selectable_ = true;
  std::string type_ = TextFieldType::DYNAMIC;
  bool embedFonts_ = false;
  std::string antiAliasType_ = AntiAliasType::NORMAL;
};

}  // namespace flash::text

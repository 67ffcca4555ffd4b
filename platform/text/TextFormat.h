#pragma once
// Character and paragraph formatting for text fields. Every field of a
// TextFormat may be unset (null to scripts): applying the format leaves such
// attributes of the text unchanged, and TextField.getTextFormat() reports an
// attribute as unset where it differs across the asked range.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/core/ScriptObject.h"

namespace flash::text {

struct TextFormatAlign {
  static constexpr const char* LEFT = "left";
  static constexpr const char* CENTER = "center";
  static constexpr const char* RIGHT = "right";
  static constexpr const char* JUSTIFY = "justify";
  static constexpr const char* START = "start";  // treated as "left"
  static constexpr const char* END = "end";      // treated as "right"
};

// The fully resolved format of one character, as the field stores it.
struct CharFormat {
  std::string font = "DejaVu Sans";
  double size = 12;
  uint32_t color = 0x000000;
  bool bold = false;
  bool italic = false;
  bool underline = false;
  std::string align = "left";  // paragraph attribute
  double leading = 0;          // paragraph attribute: extra space below each line
  double letterSpacing = 0;
  bool kerning = false;        // stored only

  bool operator==(const CharFormat&) const = default;
};

class TextFormat : public ScriptObject {
  FLASH_CLASS()
 public:
  TextFormat() = default;
  // The leading arguments of the script constructor.
  explicit TextFormat(std::optional<std::string> font, std::optional<double> size = std::nullopt,
                      std::optional<uint32_t> color = std::nullopt, std::optional<bool> bold = std::nullopt,
                      std::optional<bool> italic = std::nullopt, std::optional<bool> underline = std::nullopt);
  // Every attribute set from a resolved character format.
  static std::shared_ptr<TextFormat> fromCharFormat(const CharFormat& f);

  bool isDynamic() const override { return false; }

  const std::optional<std::string>& font() const { return font_; }
  void setFont(std::optional<std::string> v) { font_ = std::move(v); }
  std::optional<double> size() const { return size_; }
  void setSize(std::optional<double> v) { size_ = v; }
  std::optional<uint32_t> color() const { return color_; }
  void setColor(std::optional<uint32_t> v) { color_ = v; }
  std::optional<bool> bold() const { return bold_; }
  void setBold(std::optional<bool> v) { bold_ = v; }
  std::optional<bool> italic() const { return italic_; }
  void setItalic(std::optional<bool> v) { italic_ = v; }
  std::optional<bool> underline() const { return underline_; }
  void setUnderline(std::optional<bool> v) { underline_ = v; }
  // "left", "center", "right", "justify" ("start"/"end" are accepted as
  // left/right); anything else throws ArgumentError.
  const std::optional<std::string>& align() const { return align_; }
  void setAlign(std::optional<std::string> v);
  std::optional<double> leading() const { return leading_; }
  void setLeading(std::optional<double> v) { leading_ = v; }
  std::optional<double> letterSpacing() const { return letterSpacing_; }
  void setLetterSpacing(std::optional<double> v) { letterSpacing_ = v; }
  std::optional<bool> kerning() const { return kerning_; }
  void setKerning(std::optional<bool> v) { kerning_ = v; }

  // Copies the set attributes onto `f`.
  void applyTo(CharFormat& f) const;
  // Whether the format sets a paragraph attribute (align, leading).
  bool hasParagraphAttributes() const { return align_.has_value() || leading_.has_value(); }
  // Unsets every attribute in which `f` differs from this format.
  void intersectWith(const CharFormat& f);

 private:
  std::optional<std::string> font_;
  std::optional<double> size_;
  std::optional<uint32_t> color_;
  std::optional<bool> bold_, italic_, underline_;
  std::optional<std::string> align_;
  std::optional<double> leading_;
  std::optional<double> letterSpacing_;
  std::optional<bool> kerning_;
};

}  // namespace flash::text

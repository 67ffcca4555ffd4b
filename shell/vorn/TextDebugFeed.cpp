/*
 * Copies runtime log lines into the debug panel, using the number of the last copied line as its
 * cursor. Starting attaches the panel, copies the backlog at once and then polls on every frame;
 * stopping removes only the frame listener. The state is shared by the whole process, so one panel
 * is fed at a time.
 */
#include "shell/vorn/TextDebugFeed.h"

#include <string>

#include "platform/display/Stage.h"
#include "platform/runtime/RuntimeLog.h"
#include "platform/text/TextField.h"
#include "shell/vorn/TextDebug.h"

namespace vorn::debug {

using flash::events::Event;
using flash::events::Listener;
using flash::runtime::RuntimeLog;

namespace {
struct State {
  uint64_t copied = 0;  // the last log line copied into the panel fed
  std::weak_ptr<flash::text::TextField> listening;
  // Outlives stop(), so that restarting on the same panel resumes after the last copied line
  // instead of repeating it.
  std::weak_ptr<flash::text::TextField> fed;
};
State& state() {
  static State s;
  return s;
}

// Log lines are plain text; the panel's log lines are HTML.
std::string escapeHtml(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '&')
      out += "&amp;";
    else if (c == '<')
      out += "&lt;";
    else if (c == '>')
      out += "&gt;";
    else
      out += c;
  }
  return out;
}
}  // namespace

void TextDebugFeed::start(const std::shared_ptr<flash::display::Stage>& stage) {
  if (!stage) return;
  // Must precede attachTo, which may switch to another field and leave the old one still
  // listening.
  stop();
  TextDebug::attachTo(stage, stage->stageWidth() * WIDTH_SHARE, stage->stageHeight() * HEIGHT_SHARE);
  auto field = TextDebug::debugField();
  field->addEventListener(Event::ENTER_FRAME, Listener(&TextDebugFeed::onFrame));
  auto& s = state();
  s.listening = field;
  // A new panel gets every line still kept.
  if (s.fed.lock() != field) s.copied = 0;
  s.fed = field;
  feed();
}

void TextDebugFeed::feed() {
  auto& s = state();
  for (auto& line : RuntimeLog::since(s.copied)) {
    TextDebug::log(escapeHtml(line.text), static_cast<unsigned>(line.level));
    s.copied = line.number;
  }
}

void TextDebugFeed::stop() {
  auto& s = state();
  if (auto field = s.listening.lock()) field->removeEventListener(Event::ENTER_FRAME, Listener(&TextDebugFeed::onFrame));
  s.listening.reset();
}

void TextDebugFeed::onFrame(Event&) { feed(); }

}  // namespace vorn::debug

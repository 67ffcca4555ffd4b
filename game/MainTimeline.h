#pragma once
// The game's document class: the root clip the runtime creates first. Its 35
// frames are the preloader, the title, the instructions, the start of a
// play-through, the thirty scenes and game over; it owns every operation of
// the game, and the game's symbol clips call those on it by name.

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Value.h"
#include "platform/display/MovieClip.h"
#include "platform/events/Event.h"
#include "platform/media/Sound.h"

namespace flash::net {
class URLRequest;
}
namespace flash::media {
class SoundChannel;
}
namespace flash::filters {
class BitmapFilter;
class GlowFilter;
}  // namespace flash::filters
namespace flash::events {
class MouseEvent;
}

namespace Mossgate_fla {

// The music loop of the game's library.
class bgsnd : public flash::media::Sound {
 public:
  bgsnd() : Sound("bgsnd") {}
};

class MainTimeline : public flash::display::MovieClip {
  FLASH_CLASS()
 public:
  using MovieClipPtr = std::shared_ptr<flash::display::MovieClip>;
  static constexpr const char* kSymbol = "Mossgate_fla::MainTimeline";
  static constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

  // Built with its timeline from the game's movie; the runtime attaches it
  // to the stage and then runs rootConstruct().
  MainTimeline();
  void rootConstruct() override;

  // ---- Members the porting step adds: the way into the shell ----
  std::string addHolder_holderValue = "adBox,walkthrough,faceBtn,logoMc,logoclick";
  flash::Value addHolder_holderMap = flash::Value::null();
  std::shared_ptr<flash::ScriptObject> gameManager;
  std::shared_ptr<flash::ScriptObject> gameManagerValue() const { return gameManager; }

  void initShellHook();
  void onShellResourcesReady(flash::events::Event& event);
  void watchStageSettings(flash::events::Event& event);
  void initUiHider();
  void addHolder_checkUI(const std::shared_ptr<flash::display::DisplayObject>& node);
  void addHolder_uiAddHandler(flash::events::Event& event);

  // ---- Timeline variables ----
  bool loadStatus = false;
  bool addStatus = false;
  double pNum = NaN;
  double percent = NaN;
  double soundStatus = NaN;
  std::shared_ptr<bgsnd> bgSnd;
  std::shared_ptr<flash::media::SoundChannel> bgChannel;
  double timerInt = NaN;
  double timeCount = NaN;
  std::string min, sec;
  double availBgs = NaN;
  double totalBgs = NaN;
  flash::Value bg1Array = flash::Value::null();
  flash::Value bg2Array = flash::Value::null();
  flash::Value bg3Array = flash::Value::null();
  std::shared_ptr<flash::filters::GlowFilter> glow;
  std::vector<std::shared_ptr<flash::filters::BitmapFilter>> glowArr;
  // Element 0 is a placeholder (""); the held items follow, oldest first.
  std::vector<flash::Value> invArr;
  MovieClipPtr invMc1;
  double speed = NaN;
  bool moved = false;
  MovieClipPtr curMc, tempMc;
  bool draged = false;
  bool objTouch = false;
  bool gameEnd = false;
  flash::Value a;
  std::shared_ptr<flash::display::DisplayObject> ad;

  // ---- Scene changes, fades, navigation bar ----
  void goto_fun(const flash::Value& label);
  void black_fun();
  void black_in_fun();
  void black_wait_fun();
  void black_out_fun();
  void enable_fun();
  void disable_fun();
  void mouse_enable_fun();
  void mouse_disable_fun();
  void main_bgs_fun();
  void bgs_alp_fun(double room);
  void bgs_vis_fun();
  void goto_bgs(flash::events::Event& event);
  void goto_bgs_over(flash::events::Event& event);
  void goto_bgs_out(flash::events::Event& event);
  void bgs_fun(flash::events::Event& event);
  void goto_back_fun(flash::events::Event& event);
  void close_fun(flash::events::Event& event);
  void add_glow_fun(const std::shared_ptr<flash::display::DisplayObject>& clip);
  void remov_glow_fun(const std::shared_ptr<flash::display::DisplayObject>& clip);

  // ---- Preloader, title, start of play, links ----
  void loadBgFun();
  void loadClicks(flash::events::Event* event);
  void loadLinks(flash::events::Event& event);
  void loading(flash::events::Event& event);
  void load_end_fun();
  void logo_over_fun();
  void startBgFun();
  void goto_play(flash::events::Event& event);
  void load_over_fun();
  void goto_links(flash::events::Event& event);
  void nexfuncc(flash::events::Event& event);
  void Main();
  void maskStrip(flash::display::MovieClip& invMc);
  void Init();
  void goto_fb_fun(flash::events::Event& event);
  void goto_walk_fun(flash::events::Event& event);
  void playSound(const std::string& name);

  // ---- Inventory strip ----
  void add_list_fun(const MovieClipPtr& clip);
  void taken_fun(flash::events::Event& event);
  void inv_fun(const MovieClipPtr& clip);
  void inv_fun1(const MovieClipPtr& clip);
  void remove_inv_item(const std::string& name);
  void re_arrange_fun(const MovieClipPtr& item);
  void re_arrange_fun2();
  void over_fun(flash::events::Event& event);
  void out_fun(flash::events::Event& event);
  void over_fun2(flash::events::Event& event);
  void out_fun2(flash::events::Event& event);
  void eve_fun(flash::events::Event& event);

  // ---- Drag and drop ----
  void press_fun(flash::events::Event& event);
  void reles_fun(flash::events::Event* event);
  void reles_event(flash::events::Event& event) { reles_fun(&event); }
  void stag_press_fun(flash::events::Event& event);
  void leave_fun(flash::events::Event& event);

  // ---- Clock, pause, sound switch, game over ----
  void timer_fun();
  void pause_fun(flash::events::Event& event);
  void mute_fun(flash::events::Event& event);
  void gover_fun();
  void removeAllFun();
  void goverBgFun();
  void goto_again(flash::events::Event& event);

  // ---- Frame scripts ----
  void frame1();
  void frame2();
  void frame3();
  void frame4();
  void frame5();
  void frame6();
  void frame7();
  void frame35();
  // Scenes p4 … p30 (frames 8 … 34).
  void sceneFrame(int frame);

  // The index of an item in the strip's list, -1 when it is not there.
  int invIndexOf(const MovieClipPtr& item) const;

 private:
  MovieClipPtr clip(const std::string& name) const { return child<flash::display::MovieClip>(name); }
  void armHotspot(int scene, bool buttonMode);
  void startMusic();
  void dropRules(bool& used);
};

}  // namespace Mossgate_fla

namespace flash::net {

// Where the game would open a web page: sends the shell's "more games"
// command instead; both arguments are ignored and nothing is opened here.
void navigateToURL3(const std::shared_ptr<URLRequest>& request, const std::string& window);

}  // namespace flash::net

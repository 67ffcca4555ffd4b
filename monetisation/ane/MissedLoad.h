#pragma once
// The rule every ad adapter that loads its next ad on a timer keeps: a load
// that comes due while the adapter is switched off (a video playing, a page
// or the store open, the game paused) is not dropped but made as soon as the
// adapter is switched on again. Without it, a reload timer that fires at
// the wrong moment leaves the network without an ad for the rest of the run,
// since nothing else asks for one.
//
//   void cacheAd() {
//     if (_disposed || !missed_.due(_available)) return;  // kept while off
//     ...load...
//   }
//   void setAvailable(bool on) {
//     _available = on;
//     if (missed_.switched(on)) cacheAd();                 // made up
//   }
//
// A load made while switched on, or made up, clears what was kept; the
// adapter's own checks (an ad already loaded) still apply to the made-up
// load, so switching off and on with an ad waiting asks for nothing.

namespace quillhaven::core::ane {

class MissedLoad {
 public:
  // A load comes due: true when it may be made now; while switched off it
  // is kept for the next switch on.
  bool due(bool available) {
    pending_ = !available;
    return available;
  }
  // The adapter was switched: true when a kept load is to be made now.
  bool switched(bool available) {
    if (!available || !pending_) return false;
    pending_ = false;
    return true;
  }
  bool pending() const { return pending_; }
  // The adapter stops for good: nothing is kept.
  void clear() { pending_ = false; }

 private:
  bool pending_ = false;
};

}  // namespace quillhaven::core::ane

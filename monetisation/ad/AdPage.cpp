/*
 * Builds the web page that shows an ad, through a replaceable factory when one is set. An
 * exception while building is reported and becomes a null result, so callers must test for null.
 */
#include "monetisation/ad/AdPage.h"

#include "modules/h5/H5Page.h"
#include "monetisation/ad/AdDescriptor.h"
#include "monetisation/ane/ANEImp.h"

namespace quillhaven::core::ad {

using modules::h5::H5Page;

std::shared_ptr<H5Page> AdPage::make(const AdDescriptor& d, int delayMs, const std::string& where) {
  try {
    // The factory gets only the address, delay and size, not the two flags passed to the real page
    // below.
    if (factory) return factory(d.url, delayMs, d.w, d.h);
    return std::make_shared<H5Page>(d.url, delayMs, d.w, d.h, true, true);
  } catch (...) {
    ane::ANEImp::reportCaught(where);
    return nullptr;
  }
}

}  // namespace quillhaven::core::ad

/*
 * Calls the four layers' installers in a fixed order, so the shell's has finished before those of
 * the layers above it run.
 */
#include "app/AppWiring.h"

#include "modules/ModulesWiring.h"
#include "monetisation/AdsWiring.h"
#include "monetisation/ServicesWiring.h"
#include "shell/ShellWiring.h"

namespace mossgate::app {

void installApplication() {
  quillhaven::core::installShell();
  quillhaven::core::installAds();
  quillhaven::core::installServices();
  quillhaven::core::installModules();
}

}  // namespace mossgate::app

#pragma once
// The program's composition root: the shell with every service the layers
// above it offer plugged into its hooks (ShellHooks). The shell itself knows
// none of those layers; only this file names them all.

namespace mossgate::app {

// installShell(), then the ads, the device services, purchase and sharing,
// and the cross-promotion modules.
void installApplication();

}  // namespace mossgate::app

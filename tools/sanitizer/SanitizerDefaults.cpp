// Built into every program of a checked build (MOSSGATE_SANITIZE,
// MOSSGATE_FUZZ): the sanitizers' defaults, so that the tests, the program
// and the fuzz targets check the same way however they are started.
// ASAN_OPTIONS, UBSAN_OPTIONS and LSAN_OPTIONS given at run time still win.

extern "C" {

const char* __asan_default_options() { return "check_initialization_order=1:strict_init_order=1"; }

// Undefined behaviour stops the program with the stack that led to it.
const char* __ubsan_default_options() { return "halt_on_error=1:print_stacktrace=1"; }

// Font lookups that fontconfig keeps for the life of the process, what GTK
// and WebKit keep once started (the window's web view), and the session-bus
// connection SDL's X11 video opens and keeps (D-Bus's read buffer).
const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\nleak:libgtk-3.so\nleak:libgdk-3.so\nleak:libwebkit2gtk-4.1.so\n"
         "leak:libjavascriptcoregtk-4.1.so\nleak:libdbus-1.so\n";
}
const char* __lsan_default_options() { return "print_suppressions=0"; }

// Shared libraries stay loaded. A driver that SDL loads and unloads again
// (Mesa's, under the offscreen video driver) leaves what it still held
// unreachable and without a module name, which LeakSanitizer would report.
int dlclose(void*) { return 0; }

}  // extern "C"

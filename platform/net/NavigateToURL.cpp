#include "platform/net/NavigateToURL.h"

#include <spawn.h>
#include <sys/wait.h>

#include <atomic>
#include <cctype>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/net/URLVariables.h"
#include "platform/net/WebAddress.h"
#include "platform/runtime/LogMask.h"
#include "platform/runtime/RuntimeLog.h"
#include "platform/utils/ByteArray.h"

extern char** environ;

namespace flash::net {

namespace {

std::mutex gMutex;
std::vector<std::string> gNavigated;
std::atomic<bool> gOpens{false};

bool startsWithNoCase(const std::string& s, const char* prefix) {
  size_t n = std::strlen(prefix);
  if (s.size() < n) return false;
  for (size_t i = 0; i < n; ++i) {
    if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
  }
  return true;
}

// The address to open, or "" when it must not be opened (`why` says why):
// only http and https with a host, no control characters (a NUL among them:
// the opener would read the address only up to it); spaces are escaped.
std::string acceptable(const std::string& url, std::string& why) {
  size_t rest;
  if (startsWithNoCase(url, "http://")) {
    rest = 7;
  } else if (startsWithNoCase(url, "https://")) {
    rest = 8;
  } else {
    why = "only http and https addresses open";
    return {};
  }
  if (url.size() <= rest || url[rest] == '/') {
    why = "only http and https addresses open";
    return {};
  }
  std::string out;
  for (unsigned char c : url) {
    if (c == 0) {
      why = "the address holds a NUL character";
      return {};
    }
    if (c < 0x20 || c == 0x7f) {
      why = "control characters in the address";
      return {};
    }
    if (c == ' ') {
      out += "%20";
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// How a failure line names an address: without its query (no failure
// message shows a request's query), control characters written out ("\x00").
std::string printable(const std::string& url) { return runtime::escapeControls(WebAddress::withoutQuery(url)); }

// Starts the desktop's opener on `url`; "" when it started (and says so in
// the log), else why not. An opener that starts but then fails says so in
// the log when it ends, always after the line that it was opened.
std::string open(const std::string& url) {
  // No shell: the opener gets the address as its one argument.
  char program[] = "xdg-open";
  std::string arg = url;
  char* argv[] = {program, arg.data(), nullptr};
  pid_t pid = 0;
  int err = ::posix_spawnp(&pid, program, nullptr, nullptr, argv, environ);
  if (err != 0) return std::string("cannot start xdg-open: ") + std::strerror(err);
  runtime::RuntimeLog::write(runtime::RuntimeLog::Level::Info, "mossgate: link opened: " + url);
  // The opener usually returns at once; reap it without making the caller wait.
  std::thread([pid, url] {
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) return;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return;
    const std::string how = WIFEXITED(status) ? "exit status " + std::to_string(WEXITSTATUS(status))
                                              : "killed by signal " + std::to_string(WTERMSIG(status));
    runtime::RuntimeLog::write(runtime::RuntimeLog::Level::Warning,
                               "mossgate: xdg-open did not open " + printable(url) + " (" + how + ")");
  }).detach();
  return {};
}

}  // namespace

bool navigateToURL(const std::shared_ptr<URLRequest>& request, const std::string& /*window*/) {
  if (!request) {
    runtime::RuntimeLog::write(runtime::RuntimeLog::Level::Warning,
                               "mossgate: navigateToURL without a request; nothing opened");
    return false;
  }
  std::string refusal;
  std::string url = acceptable(request->url, refusal);
  if (url.empty()) {
    runtime::RuntimeLog::write(runtime::RuntimeLog::Level::Warning,
                               "mossgate: navigateToURL refused '" + printable(request->url) + "' (" + refusal + ")");
    return false;
  }
  std::string method = request->method;
  for (auto& c : method) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (method != URLRequestMethod::POST && !request->data.isNullish()) {
    std::string query;
    if (auto object = request->data.as<ScriptObject>()) {
      if (!request->data.as<utils::ByteArray>()) query = object->toString();
    } else {
      query = request->data.toString();
    }
    if (!query.empty()) {
      std::string withQuery = url;
      size_t hash = withQuery.find('#');
      std::string fragment = hash == std::string::npos ? "" : withQuery.substr(hash);
      if (hash != std::string::npos) withQuery.erase(hash);
      withQuery += (withQuery.find('?') == std::string::npos ? '?' : '&') + query + fragment;
      url = acceptable(withQuery, refusal);
      if (url.empty()) {
        const bool nul = query.find('\0') != std::string::npos;
        runtime::RuntimeLog::write(runtime::RuntimeLog::Level::Warning,
                                   "mossgate: navigateToURL refused '" + printable(withQuery) + "' (" +
                                       (nul ? "a NUL character" : "control characters") + " in the query)");
        return false;
      }
    }
  }
  {
    std::lock_guard lock(gMutex);
    gNavigated.push_back(url);
  }
  // Every link that leaves the game is in the log: recorded, opened, or not
  // opened and why.
  if (!gOpens) {
    runtime::RuntimeLog::write(runtime::RuntimeLog::Level::Info, "mossgate: link recorded: " + url);
  } else if (const std::string why = open(url); !why.empty()) {
    runtime::RuntimeLog::write(runtime::RuntimeLog::Level::Warning,
                               "mossgate: link not opened: " + printable(url) + " (" + why + ")");
  }
  return true;
}

std::vector<std::string> navigatedURLs() {
  std::lock_guard lock(gMutex);
  return gNavigated;
}

void clearNavigatedURLs() {
  std::lock_guard lock(gMutex);
  gNavigated.clear();
}

void setNavigateOpensBrowser(bool open) { gOpens = open; }
bool navigateOpensBrowser() { return gOpens; }

}  // namespace flash::net

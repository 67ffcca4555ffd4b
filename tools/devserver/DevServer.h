#pragma once
// A small HTTP server on 127.0.0.1 for tests and for trying the game against
// a remote configuration: it serves the files under a root folder and can be
// told to fail, delay, garble, redirect or replace the reply for a path. A
// folder is served as its index.html; its address without the trailing "/"
// is redirected (301) to the one with it, as web servers do.

#include <cstddef>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace mossgate::devserver {

class DevServer {
 public:
  // The port of the program's default: the one in the built-in configuration
  // record's remote address (assets/config/record.json).
  static constexpr int kDefaultPort = 8765;

  explicit DevServer(std::filesystem::path root);
  ~DevServer();
  DevServer(const DevServer&) = delete;
  DevServer& operator=(const DevServer&) = delete;

  // Why start() could not listen: the port is taken (by another server, this
  // one or any other program), or something else (the text says what).
  struct CannotListen : std::runtime_error {
    CannotListen(const std::string& what, bool inUse) : std::runtime_error(what), inUse(inUse) {}
    bool inUse;
  };

  // The address start() listens on: 127.0.0.1 unless set here (before
  // start), such as the machine's own network address for a test of what a
  // server elsewhere sees.
  void listenOn(std::string host);
  // Listens on 127.0.0.1:port (0: any free port) on a thread of its own.
  // A port that something already listens on is refused, never shared.
  // Returns the port; throws CannotListen when it cannot listen.
  int start(int port = 0);
  // Stops listening and waits for the thread (also done by the destructor).
  void stop();
  int port() const;

  // "http://HOST:PORT" + path (path starts with '/'), HOST as listened on.
  std::string url(const std::string& path) const;

  // Rules for a path (exact match, without the query). A later rule of the
  // same kind replaces the earlier one.
  // Replies `status` with a short text body.
  void fail(const std::string& path, int status = 500);
  // Waits `ms` before replying (in steps, so stop() is not held up long).
  void delay(const std::string& path, double ms);
  // Replies 200 with `bytes` bytes of random binary data.
  void garbage(const std::string& path, size_t bytes);
  // Replies `status` (a 3xx) with a Location header of `location`.
  void redirect(const std::string& path, std::string location, int status = 302);
  // Replies 200 with `body`, whatever the folder holds.
  void reply(const std::string& path, std::string body, std::string contentType = "text/xml");
  // Drops every rule for the path (or all rules).
  void clear(const std::string& path);
  void clearAll();

  // Requests seen, oldest first, as "METHOD /path?query".
  std::vector<std::string> requests() const;
  // The same with what came with them.
  struct Request {
    std::string line;     // "METHOD /path?query"
    std::string referer;  // its Referer header, "" when none
    std::string body;
  };
  std::vector<Request> received() const;
  void clearRequests();

 private:
  struct Impl;
  // Shared with the server's thread, which may outlive a stop() that gave up waiting.
  std::shared_ptr<Impl> impl_;
};

}  // namespace mossgate::devserver

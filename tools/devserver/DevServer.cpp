#include "tools/devserver/DevServer.h"

#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <sstream>
#include <stdexcept>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>

namespace mossgate::devserver {

namespace fs = std::filesystem;

namespace {

struct Rule {
  std::optional<int> failStatus;
  double delayMs = 0;
  std::optional<size_t> garbageBytes;
  std::optional<std::pair<std::string, std::string>> reply;  // body, content type
  std::optional<std::pair<int, std::string>> redirect;         // status, location
};

std::string contentTypeFor(const fs::path& file) {
  static const std::map<std::string, std::string> types = {
      {".xml", "text/xml"},         {".json", "application/json"}, {".txt", "text/plain"},
      {".html", "text/html"},       {".htm", "text/html"},         {".png", "image/png"},
      {".jpg", "image/jpeg"},       {".jpeg", "image/jpeg"},       {".js", "application/javascript"},
      {".css", "text/css"},
  };
  auto it = types.find(file.extension().string());
  return it == types.end() ? "application/octet-stream" : it->second;
}

// The file under `root` that `path` names (a folder's index.html), or nothing
// when it would leave the folder or is not a regular file. `folder` is set
// when `path` names a folder.
std::optional<fs::path> fileUnder(const fs::path& root, const std::string& path, bool* folder = nullptr) {
  if (path.empty() || path[0] != '/' || path.find('\0') != std::string::npos) return std::nullopt;
  fs::path relative;
  std::stringstream parts(path.substr(1));
  std::string part;
  while (std::getline(parts, part, '/')) {
    if (part.empty() || part == ".") continue;
    if (part == "..") return std::nullopt;
    relative /= part;
  }
  std::error_code ec;
  fs::path base = fs::canonical(root, ec);
  if (ec) return std::nullopt;
  fs::path file = fs::canonical(base / relative, ec);
  if (ec) return std::nullopt;
  if (fs::is_directory(file, ec)) {
    if (folder) *folder = true;
    file = fs::canonical(file / "index.html", ec);
    if (ec) return std::nullopt;
  }
  if (!fs::is_regular_file(file, ec)) return std::nullopt;
  // A link inside the folder must not lead out of it.
  auto [b, f] = std::mismatch(base.begin(), base.end(), file.begin(), file.end());
  if (b != base.end()) return std::nullopt;
  return file;
}

// The listening socket's options. The library's default adds SO_REUSEPORT,
// with which a second server on a taken port starts without a word and the
// two share the requests at random; SO_REUSEADDR alone still lets a server
// restart on a port whose last connections are closing.
void listenerOptions(int sock) {
  int yes = 1;
  ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
}

// Why 127.0.0.1:port cannot be bound, as errno (0 when it can now).
int bindError(int port) {
  const int sock = ::socket(AF_INET, SOCK_STREAM, 0);
  if (sock < 0) return errno;
  listenerOptions(sock);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const int err = ::bind(sock, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 ? 0 : errno;
  ::close(sock);
  return err;
}

}  // namespace

struct DevServer::Impl {
  fs::path root;
  httplib::Server server;
  std::thread thread;
  int port = 0;
  std::string host = "127.0.0.1";
  std::atomic<bool> stopping{false};
  std::atomic<bool> loopEnded{false};

  mutable std::mutex mutex;
  std::map<std::string, Rule> rules;
  std::vector<std::string> requests;
  std::vector<DevServer::Request> received;

  void handle(const httplib::Request& req, httplib::Response& res) {
    Rule rule;
    {
      std::lock_guard lock(mutex);
      requests.push_back(req.method + " " + (req.target.empty() ? req.path : req.target));
      received.push_back({requests.back(), req.get_header_value("Referer"), req.body});
      auto it = rules.find(req.path);
      if (it != rules.end()) rule = it->second;
    }
    if (rule.delayMs > 0) {
      auto end = std::chrono::steady_clock::now() + std::chrono::duration<double, std::milli>(rule.delayMs);
      while (!stopping && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    }
    if (rule.failStatus) {
      res.status = *rule.failStatus;
      res.set_content("failing on purpose\n", "text/plain");
      return;
    }
    if (rule.redirect) {
      res.status = rule.redirect->first;
      res.set_header("Location", rule.redirect->second);
      res.set_content("moved\n", "text/plain");
      return;
    }
    if (rule.reply) {
      res.status = 200;
      res.set_content(rule.reply->first, rule.reply->second);
      return;
    }
    if (rule.garbageBytes) {
      std::mt19937 random(static_cast<unsigned>(*rule.garbageBytes));
      std::string body(*rule.garbageBytes, '\0');
      for (auto& c : body) c = static_cast<char>(random() & 0xff);
      res.status = 200;
      res.set_content(body, "application/octet-stream");
      return;
    }
    bool folder = false;
    auto file = fileUnder(root, req.path, &folder);
    if (file && folder && req.path.back() != '/') {
      res.status = 301;
      res.set_header("Location", req.path + "/" + (req.target.find('?') != std::string::npos
                                                       ? req.target.substr(req.target.find('?'))
                                                       : std::string()));
      res.set_content("moved\n", "text/plain");
      return;
    }
    if (!file) {
      res.status = 404;
      res.set_content("not found\n", "text/plain");
      return;
    }
    std::ifstream in(*file, std::ios::binary);
    std::string body((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    res.status = 200;
    res.set_content(body, contentTypeFor(*file));
  }
};

DevServer::DevServer(fs::path root) : impl_(std::make_shared<Impl>()) {
  impl_->root = std::move(root);
  // One request per connection: stop() then never waits on an idle client.
  impl_->server.set_keep_alive_max_count(1);
  // The accept loop wakes every 50 ms, so it sees a stop() even when closing
  // the socket did not interrupt a blocked accept.
  impl_->server.set_idle_interval(0, 50000);
  impl_->server.set_socket_options(listenerOptions);
  auto handler = [impl = impl_.get()](const httplib::Request& req, httplib::Response& res) { impl->handle(req, res); };
  impl_->server.Get(".*", handler);
  impl_->server.Post(".*", handler);
}

DevServer::~DevServer() { stop(); }

int DevServer::start(int port) {
  if (impl_->thread.joinable()) return impl_->port;
  impl_->stopping = false;
  if (port == 0) {
    impl_->port = impl_->server.bind_to_any_port(impl_->host);
  } else {
    impl_->port = impl_->server.bind_to_port(impl_->host, port) ? port : -1;
  }
  if (impl_->port <= 0) {
    impl_->port = 0;
    const std::string address = impl_->host + ":" + std::to_string(port);
    const int err = port == 0 ? 0 : bindError(port);
    if (err == EADDRINUSE)
      throw CannotListen("devserver: " + address + " is in use: another server listens there", true);
    throw CannotListen("devserver: cannot listen on " + address + (err ? std::string(": ") + std::strerror(err) : ""),
                       false);
  }
  // The socket listens already; connections wait until the loop accepts them.
  impl_->loopEnded = false;
  impl_->thread = std::thread([impl = impl_] {
    impl->server.listen_after_bind();
    impl->loopEnded = true;
  });
  // The server only honours stop() once its loop runs, which it marks first thing.
  while (!impl_->server.is_running() && !impl_->loopEnded) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return impl_->port;
}

void DevServer::stop() {
  if (!impl_->thread.joinable()) return;
  impl_->stopping = true;
  impl_->server.stop();
  // Never hang a test run on a loop that does not come back: after a few
  // seconds the thread is left to end by itself (it holds its own state).
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (!impl_->loopEnded && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  if (impl_->loopEnded) {
    impl_->thread.join();
  } else {
    std::fprintf(stderr, "devserver: the server loop did not stop; leaving it behind\n");
    impl_->thread.detach();
  }
}

int DevServer::port() const { return impl_->port; }

void DevServer::listenOn(std::string host) { impl_->host = std::move(host); }

std::string DevServer::url(const std::string& path) const {
  return "http://" + impl_->host + ":" + std::to_string(impl_->port) + (path.empty() || path[0] != '/' ? "/" : "") + path;
}

void DevServer::fail(const std::string& path, int status) {
  std::lock_guard lock(impl_->mutex);
  impl_->rules[path].failStatus = status;
}

void DevServer::delay(const std::string& path, double ms) {
  std::lock_guard lock(impl_->mutex);
  impl_->rules[path].delayMs = ms;
}

void DevServer::garbage(const std::string& path, size_t bytes) {
  std::lock_guard lock(impl_->mutex);
  auto& rule = impl_->rules[path];
  rule.garbageBytes = bytes;
  rule.reply.reset();
}

void DevServer::reply(const std::string& path, std::string body, std::string contentType) {
  std::lock_guard lock(impl_->mutex);
  auto& rule = impl_->rules[path];
  rule.reply = std::make_pair(std::move(body), std::move(contentType));
  rule.garbageBytes.reset();
}

void DevServer::redirect(const std::string& path, std::string location, int status) {
  std::lock_guard lock(impl_->mutex);
  impl_->rules[path].redirect = std::make_pair(status, std::move(location));
}

void DevServer::clear(const std::string& path) {
  std::lock_guard lock(impl_->mutex);
  impl_->rules.erase(path);
}

void DevServer::clearAll() {
  std::lock_guard lock(impl_->mutex);
  impl_->rules.clear();
}

std::vector<std::string> DevServer::requests() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->requests;
}

std::vector<DevServer::Request> DevServer::received() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->received;
}

void DevServer::clearRequests() {
  std::lock_guard lock(impl_->mutex);
  impl_->requests.clear();
  impl_->received.clear();
}

}  // namespace mossgate::devserver

// The dev server's port: one that another server listens on is refused (in
// the library and by the program, with a clear message and exit status 2),
// never shared with it; a server that stopped leaves its port free for the
// next one at once.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/TextFile.h"
#include "tools/devserver/DevServer.h"

namespace fs = std::filesystem;
using mossgate::devserver::DevServer;

namespace {

using mossgate::testing::readText;

// The reply's first line to GET `path` on 127.0.0.1:port, "" when nothing answers.
std::string statusLine(int port, const std::string& path) {
  const int sock = ::socket(AF_INET, SOCK_STREAM, 0);
  if (sock < 0) return "";
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string reply;
  if (::connect(sock, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
    const std::string request = "GET " + path + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
    if (::send(sock, request.data(), request.size(), 0) == static_cast<ssize_t>(request.size())) {
      char chunk[512];
      for (ssize_t n; (n = ::recv(sock, chunk, sizeof chunk, 0)) > 0;) reply.append(chunk, static_cast<size_t>(n));
    }
  }
  ::close(sock);
  return reply.substr(0, reply.find("\r\n"));
}

class DevServerPort : public ::testing::Test {
 protected:
  void SetUp() override {
    static std::atomic<int> counter{0};
    root = fs::temp_directory_path() / ("mossgate-devport-" + std::to_string(::getpid()) + "-" +
                                        std::to_string(counter++));
    fs::remove_all(root);
    fs::create_directories(root / "served");
    std::ofstream(root / "served" / "a.txt") << "first\n";
  }
  void TearDown() override { fs::remove_all(root); }
  fs::path root;
};

TEST_F(DevServerPort, ATakenPortIsRefusedWithAClearMessageAndStatus2) {
  DevServer first(root / "served");
  const int port = first.start();
  ASSERT_GT(port, 0);

  // In the library: an error that says the port is in use.
  DevServer second(root / "served");
  try {
    second.start(port);
    ADD_FAILURE() << "a second server started on the taken port " << port;
  } catch (const DevServer::CannotListen& e) {
    EXPECT_TRUE(e.inUse) << e.what();
    EXPECT_NE(std::string(e.what()).find("127.0.0.1:" + std::to_string(port) + " is in use"), std::string::npos)
        << e.what();
  }

  // The program: the message on stderr, nothing on stdout, status 2. The
  // time-out only keeps a server that wrongly started from hanging the run.
  const fs::path program = fs::path(MOSSGATE_BINARY).parent_path() / "devserver";
  const std::string command = "timeout 30 '" + program.string() + "' '" + (root / "served").string() +
                              "' --port " + std::to_string(port) + " >'" + (root / "out.txt").string() + "' 2>'" +
                              (root / "err.txt").string() + "'";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status)) << command;
  EXPECT_EQ(WEXITSTATUS(status), 2) << readText(root / "err.txt");
  EXPECT_EQ(readText(root / "err.txt"), "devserver: 127.0.0.1:" + std::to_string(port) +
                                           " is in use: another server listens there; stop it, or serve on "
                                           "another port with --port N\n");
  EXPECT_EQ(readText(root / "out.txt"), "") << "it said it serves";

  // Every request still reaches the first server.
  for (int i = 0; i < 10; ++i) EXPECT_EQ(statusLine(port, "/a.txt"), "HTTP/1.1 200 OK") << i;
  EXPECT_EQ(first.requests().size(), 10u);
}

TEST_F(DevServerPort, AStoppedServersPortServesTheNextOneAtOnce) {
  int port = 0;
  {
    DevServer first(root / "served");
    port = first.start();
    // The server closes each connection, so the port keeps closing ones behind.
    ASSERT_EQ(statusLine(port, "/a.txt"), "HTTP/1.1 200 OK");
  }
  DevServer next(root / "served");
  EXPECT_EQ(next.start(port), port);
  EXPECT_EQ(statusLine(port, "/a.txt"), "HTTP/1.1 200 OK");
}

}  // namespace

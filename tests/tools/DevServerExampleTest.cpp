// The README holds: the dev-server example's folder has the files its
// addresses name, and the server's default port is the one of the built-in
// record's remote address; every command of its examples runs as written on
// a fresh clone (what it runs from build/ is built by `make play` or `make
// programs` before it, the files it names exist, the program knows the
// options it is given), and its usage lines are the program's own.

#include <gtest/gtest.h>

#include <CLI/CLI.hpp>
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/Options.h"

#include "shell/GameConfig.h"
#include "shell/GameRemoteConfig.h"
#include "shell/remote/XmlDocument.h"
#include "tools/devserver/DevServer.h"
#include "tests/support/ReadmeText.h"
#include "tests/support/SharedConstants.h"

namespace fs = std::filesystem;
using mossgate::devserver::DevServer;
using quillhaven::core::GameConfig;
using quillhaven::core::GameRemoteConfig;
using mossgate::testing::readmeBlocks;
using mossgate::testing::readmeSection;
using mossgate::testing::readText;
using mossgate::testing::shellWords;

namespace {

using mossgate::testing::kSource;
const std::string kLocal = "http://127.0.0.1:";

// The word of `text` at `at`: up to white space, a backtick or a parenthesis.
std::string wordAt(const std::string& text, size_t at) {
  return text.substr(at, text.find_first_of(" \t\n`()", at) - at);
}

// Checks that `url` is on the server's default port and names a
// configuration document under `served`.
void expectServed(const std::string& url, const fs::path& served) {
  ASSERT_EQ(url.rfind(kLocal, 0), 0u) << url;
  const size_t slash = url.find('/', kLocal.size());
  ASSERT_NE(slash, std::string::npos) << url;
  EXPECT_EQ(url.substr(kLocal.size(), slash - kLocal.size()), std::to_string(DevServer::kDefaultPort)) << url;
  const fs::path file = served / url.substr(slash + 1);
  ASSERT_TRUE(fs::is_regular_file(file)) << url << ": no " << file;
  EXPECT_TRUE(GameRemoteConfig::expectedDocument(readText(file))) << file << " is not a configuration document";
}

TEST(DevServerExample, TheReadmeServesWhatTheRecordAndTheExampleAskFor) {
  const std::string section = readmeSection("Services and the dev server");
  ASSERT_FALSE(section.empty()) << "README.md has no dev-server section";

  const std::string command = "\nbuild/devserver ";
  const size_t at = section.find(command);
  ASSERT_NE(at, std::string::npos) << "no example command line:\n" << section;
  const fs::path served = kSource / wordAt(section, at + command.size());
  ASSERT_TRUE(fs::is_directory(served)) << served;

  // Every address of the example.
  int urls = 0;
  for (size_t p = section.find(kLocal); p != std::string::npos; p = section.find(kLocal, p + 1), ++urls)
    expectServed(wordAt(section, p), served);
  EXPECT_GE(urls, 2) << "the example names the record's address and another one";

  // The built-in record's address, which the example relies on.
  GameConfig::useEmbeddedRecord();
  const auto remote = GameConfig::instance().remoteConfigUrl;
  GameConfig::useNoRecord();
  ASSERT_TRUE(remote);
  expectServed(*remote, served);
  EXPECT_NE(section.find(*remote), std::string::npos) << "the README names the record's address " << *remote;
}

// What `make play` and `make programs` build: the Makefile's PROGRAMS.
std::set<std::string> playPrograms() {
  std::istringstream in(readText(kSource / "Makefile"));
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("PROGRAMS :=", 0) != 0) continue;
    std::set<std::string> names;
    for (const auto& w : shellWords(line.substr(11))) names.insert(w);
    return names;
  }
  return {};
}

// A command line of a README block that runs a shell command: it starts with
// make, a variable assignment for make, or a program of the tree.
bool isCommand(const std::vector<std::string>& words) {
  if (words.empty()) return false;
  const std::string& first = words[0];
  return first == "make" || first.find('=') != std::string::npos || first.rfind("build/", 0) == 0 ||
         first.rfind("scripts/", 0) == 0;
}

TEST(Readme, WhatItRunsFromBuildIsAProgramThatMakePlayBuilds) {
  const auto programs = playPrograms();
  ASSERT_FALSE(programs.empty()) << "the Makefile has no PROGRAMS line";
  // Each is a program of the build.
  const std::string cmake = readText(kSource / "CMakeLists.txt");
  for (const auto& p : programs)
    EXPECT_NE(cmake.find("add_executable(" + p + " "), std::string::npos) << p << " is not a program of the build";
  // Every build/NAME in the README, in code blocks and in the text.
  const std::string text = readText(kSource / "README.md");
  const std::regex built(R"((^|[\s`(])build/([A-Za-z0-9_]+))");
  int named = 0;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), built); it != std::sregex_iterator(); ++it, ++named)
    EXPECT_EQ(programs.count((*it)[2]), 1u) << "the README runs build/" << (*it)[2] << ", which make play does not build";
  EXPECT_GE(named, 5);
  for (const char* tool : {"mossgate", "devserver", "configrec", "artview", "soundsynth"})
    EXPECT_NE(text.find(std::string("build/") + tool), std::string::npos) << tool;
}

TEST(Readme, EveryExampleRunsAsWrittenOnAFreshClone) {
  mossgate::app::Options options;
  CLI::App cli;
  mossgate::app::addOptions(cli, options);
  const std::regex treePath(R"(^(tests|assets|scripts|tools|fuzz|app|bench)/)");
  int commands = 0;
  for (const auto& block : readmeBlocks()) {
    bool built = false;          // a make line that builds the programs came before
    std::set<std::string> made;  // files the block's commands wrote (-o FILE)
    for (const auto& line : block.lines) {
      const auto words = shellWords(line);
      if (!isCommand(words)) continue;
      ++commands;
      const std::string where = block.section + ": " + line;
      size_t at = 0;
      std::string makeArgs;
      while (at < words.size() && words[at].find('=') != std::string::npos && words[at][0] != '-') {
        if (words[at].rfind("ARGS=", 0) == 0) makeArgs = words[at].substr(5);
        ++at;
      }
      ASSERT_LT(at, words.size()) << where;
      const std::string& program = words[at];
      std::vector<std::string> args(words.begin() + static_cast<long>(at) + 1, words.end());
      if (program == "make") {
        ASSERT_FALSE(args.empty()) << where;
        static const std::set<std::string> targets = {"play", "programs", "build", "test", "bench",
                                                      "sanitize", "fuzz", "clean"};
        EXPECT_EQ(targets.count(args[0]), 1u) << where;
        EXPECT_NE(readText(kSource / "Makefile").find("\n" + args[0] + ":"), std::string::npos) << where;
        if (args[0] != "clean") built = true;
        // What ARGS passes to the program.
        if (args[0] == "play") {
          args = shellWords(makeArgs);
        } else {
          continue;
        }
      } else if (program.rfind("build/", 0) == 0) {
        EXPECT_TRUE(built) << where << ": nothing built it before, in this block";
      } else {
        EXPECT_TRUE(fs::is_regular_file(kSource / program)) << where;
      }
      // The files of the tree it names exist.
      for (const auto& a : args) {
        if (std::regex_search(a, treePath)) {
          EXPECT_TRUE(fs::exists(kSource / a)) << where << ": no " << a;
        }
      }
      // The files it reads are in the tree or were written before.
      for (size_t i = 0; i + 1 < args.size(); ++i) {
        if (args[i] == "-o") made.insert(args[i + 1]);
        if (args[i] == "--replay" || args[i] == "--extensions" || args[i] == "--config-record") {
          EXPECT_TRUE(made.count(args[i + 1]) || fs::is_regular_file(kSource / args[i + 1]))
              << where << ": no " << args[i + 1];
        }
      }
      // The game's options are its own.
      if (program != "build/mossgate" && program != "make") continue;
      for (const auto& a : args) {
        if (a.rfind("--", 0) == 0) {
          EXPECT_NE(cli.get_option_no_throw(a.substr(0, a.find('='))), nullptr) << where << ": no option " << a;
        }
      }
    }
  }
  EXPECT_GE(commands, 10);
}

// Followed in order, the README's examples never start a dev server while
// an earlier one still holds the port: each stops the server it started
// (`kill $!`) before its block ends.
TEST(Readme, EachExampleStopsTheServerItStartsBeforeTheNextStartsOne) {
  int started = 0;
  for (const auto& block : readmeBlocks()) {
    bool running = false;
    for (const auto& line : block.lines) {
      const auto words = shellWords(line);
      if (words.empty()) continue;
      if (words[0] == "build/devserver") {
        EXPECT_EQ(words.back(), "&") << block.section << ": " << line << ": the example goes on while it serves";
        EXPECT_FALSE(running) << block.section << ": " << line << ": a second server on the same port";
        running = true;
        ++started;
      } else if (line == "kill $!") {
        EXPECT_TRUE(running) << block.section << ": nothing to stop";
        running = false;
      } else {
        // `$!` must still name the server when the block stops it.
        EXPECT_FALSE(running && words.back() == "&") << block.section << ": " << line;
      }
    }
    EXPECT_FALSE(running) << block.section << ": the server it started still holds the port";
  }
  EXPECT_GE(started, 4);
}

TEST(Readme, TheUsageLinesAreTheProgramsAndNameEveryOption) {
  // The first block of the command-line section is the program's usage text.
  std::string readme;
  for (const auto& block : readmeBlocks())
    if (block.section == "Command line") {
      for (const auto& line : block.lines) readme += line + "\n";
      break;
    }
  EXPECT_EQ(readme, mossgate::app::usageText());

  // Every option is in the usage, in --help and in the section's text.
  mossgate::app::Options options;
  CLI::App cli{"", "mossgate"};
  mossgate::app::addOptions(cli, options);
  const char* argv[] = {"mossgate", "--help"};
  std::ostringstream out, err;
  int status = -1;
  ASSERT_FALSE(mossgate::app::parseOptions(2, argv, status, out, err));
  EXPECT_EQ(status, 0);
  EXPECT_NE(out.str().find(mossgate::app::usageText().substr(0, 20)), std::string::npos) << out.str();
  const std::string section = readmeSection("Command line");
  int count = 0;
  for (const CLI::Option* option : cli.get_options()) {
    const std::string name = option->get_name();
    if (name == "--help") continue;
    ++count;
    const std::regex inUsage("\\[?" + name + "[ \\]\n]");
    EXPECT_TRUE(std::regex_search(mossgate::app::usageText(), inUsage)) << name << " is not in the usage lines";
    EXPECT_NE(out.str().find("  " + name), std::string::npos) << name << " is not in --help";
    EXPECT_NE(section.find("\n- `" + name), std::string::npos) << name << " is not described in the README";
  }
  EXPECT_GE(count, 14);
}

}  // namespace

// Text from outside that the program writes on stderr reaches the terminal
// with its control characters escaped: a configuration record naming a scale
// mode of a NUL and an escape sequence, and a remote configuration whose
// unknown entity holds an escape sequence (the reader's complaint quotes it).

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/DevServerFixture.h"
#include "tools/configrec/ConfigRec.h"
#include "tests/support/TextFile.h"

namespace fs = std::filesystem;

namespace {

class ControlCharactersProgram : public mossgate::testing::DevServerFixture {};

TEST_F(ControlCharactersProgram, OutsideTextOnStderrHasItsControlCharactersEscaped) {
  const std::string esc = "\x1b[2J";
  writeFile("config/game_en.xml", "<?xml version=\"1.0\"?><settings><ads value=\"&" + esc + ";\"/></settings>");
  const fs::path work = root.parent_path() / (root.filename().string() + "-work");
  fs::remove_all(work);
  fs::create_directories(work);
  const fs::path config = fs::path(MOSSGATE_SOURCE_DIR) / "assets/config";
  auto source = nlohmann::ordered_json::parse(mossgate::testing::readText(config / "record.json"));
  source["scaleMode"] = std::string("\0", 1) + esc;
  const auto appId =
      mossgate::configrec::descriptorAppId(mossgate::testing::readText(fs::path(MOSSGATE_SOURCE_DIR) / "assets/application.xml"));
  const auto record = mossgate::configrec::writeRecord(mossgate::configrec::recordValues(source, config), appId);
  std::ofstream(work / "record.bin", std::ios::binary)
      .write(reinterpret_cast<const char*>(record.data()), static_cast<std::streamsize>(record.size()));
  std::ofstream(work / "run.replay") << "wait 6000\n";

  const fs::path err = work / "err.txt";
  const std::string command = std::string("timeout 120 '") + MOSSGATE_BINARY + "' --headless --replay '" +
                              (work / "run.replay").string() + "' --data-dir '" + (work / "data").string() +
                              "' --config-record '" + (work / "record.bin").string() + "' --remote-config '" +
                              server->url("/config/game_en.xml") + "' >/dev/null 2>'" + err.string() + "'";
  const int status = std::system(command.c_str());
  const std::string text = mossgate::testing::readText(err);
  fs::remove_all(work);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << text;

  EXPECT_NE(text.find("the configuration names the scale mode \"\\x00\\x1B[2J\", which the stage does not know"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("an unknown entity '&\\x1B[2J;'"), std::string::npos) << text;
  // Nothing but the line ends is a control character.
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    ASSERT_TRUE(c == '\n' || (b >= 0x20 && b != 0x7F)) << "byte " << int(b) << " in:\n" << text;
  }
}

}  // namespace

// The layers of the program and what each may include: the runtime knows no
// part of the system, the shell knows only the runtime, the game only the
// shell and the runtime; the program (app/) is where they all meet.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The project's own headers a source file includes ("folder/..." in quotes).
std::vector<std::string> projectIncludes(const fs::path& file) {
  static const std::regex include(R"re(^\s*#\s*include\s*"([^"]+)")re");
  std::vector<std::string> out;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) {
    std::smatch m;
    if (std::regex_search(line, m, include)) out.push_back(m[1]);
  }
  return out;
}

TEST(Layers, NoLayerIncludesOneBuiltOnIt) {
  struct Case {
    const char* folder;
    std::vector<std::string> above;
  } cases[] = {
      {"platform", {"shell/", "game/", "monetisation/", "modules/", "app/"}},
      {"shell", {"game/", "monetisation/", "modules/", "app/"}},
      {"game", {"monetisation/", "modules/", "app/"}},
  };
  const fs::path root = MOSSGATE_SOURCE_DIR;
  for (const auto& c : cases) {
    size_t files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(root / c.folder)) {
      const auto ext = entry.path().extension();
      if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp")) continue;
      ++files;
      for (const auto& header : projectIncludes(entry.path()))
        for (const auto& layer : c.above)
          EXPECT_NE(header.rfind(layer, 0), 0u)
              << fs::relative(entry.path(), root).string() << " includes " << header << " from a layer above "
              << c.folder << "/";
    }
    EXPECT_GT(files, 10u) << c.folder << "/ was not read";
  }
}

// The reader finds what it is meant to find.
TEST(Layers, IncludesAreReadAsWritten) {
  const fs::path file = fs::temp_directory_path() / ("layers-" + std::to_string(::getpid()) + ".cpp");
  std::ofstream(file) << "#include \"shell/A.h\"\n  #  include \"modules/B.h\"\n#include <vector>\n"
                         "// #include \"app/C.h\" is a comment\n";
  EXPECT_EQ(projectIncludes(file), (std::vector<std::string>{"shell/A.h", "modules/B.h"}));
  fs::remove(file);
}

}  // namespace

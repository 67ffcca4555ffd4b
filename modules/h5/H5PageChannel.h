#pragma once
// The places in the shell that can show an HTML5 page of the page list.

namespace quillhaven::modules::h5 {

struct H5PageChannel {
  static constexpr const char* BACK_KEY = "backKey";
  static constexpr const char* APP_WALL = "appWall";
  static constexpr const char* MORE_GAMES = "moreGames";
};

}  // namespace quillhaven::modules::h5

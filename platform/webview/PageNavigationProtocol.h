#pragma once
// How WebKit's web process (webprocess/PageNavigationGate.cpp) and the
// window's web view (GtkWebView) speak about the page's own loads.
//
// A load of another document in the page's top frame, before its request
// leaves, is a question on a private Unix socket of the game's (its path is
// the web process's initialisation data): the web process waits for the
// answer, so a load that goes on goes on exactly as the page made it
// (method, body, headers, Referer, history handling), and one that is
// stopped never reaches its server.
//
//   question  u32 serial, u64 page id, then three texts: the address, the
//             Referer of the request ("" when none), the method
//   answer    u32 serial, one byte: kGoOn or kStop
//
// Numbers are little-endian; a text is a u32 length and its bytes. A stopped
// load goes on to kHeldAddress, which loads nothing: it fails at once,
// leaving the page as it was, and the view takes that failure for no page
// at all. Where the socket cannot be used (it is gone, or no answer came in
// kAnswerWaitMs), the load is stopped the same way and the view is told by
// a WebKit message instead (kPageNavigationMessage, parameters (ss): the
// address and the Referer); it asks the game then, and loads the address
// itself when it may, without the page's method and body.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace flash::media {

inline constexpr const char* kPageNavigationMessage = "mossgate.page-navigation";
inline constexpr const char* kHeldAddress = "mossgate-held:";

inline constexpr char kGoOn = 'g';
inline constexpr char kStop = 's';
// How long the web process waits for an answer. The game answers on its
// next turn; this only bounds a game that is stuck.
inline constexpr int kAnswerWaitMs = 10000;
// The largest question the view reads; a longer one ends the connection.
inline constexpr uint32_t kMaxQuestion = 4u << 20;

struct NavigationQuestion {
  uint32_t serial = 0;
  uint64_t page = 0;
  std::string uri;
  std::string referrer;
  std::string method;
};

namespace navigation_protocol {

inline void putNumber(std::string& out, uint64_t n, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((n >> (8 * i)) & 0xff));
}

inline bool takeNumber(std::string_view& in, uint64_t& n, int bytes) {
  if (in.size() < static_cast<size_t>(bytes)) return false;
  n = 0;
  for (int i = 0; i < bytes; ++i) n |= static_cast<uint64_t>(static_cast<unsigned char>(in[i])) << (8 * i);
  in.remove_prefix(static_cast<size_t>(bytes));
  return true;
}

inline void putText(std::string& out, std::string_view text) {
  putNumber(out, text.size(), 4);
  out.append(text);
}

inline bool takeText(std::string_view& in, std::string& text) {
  uint64_t n = 0;
  if (!takeNumber(in, n, 4) || in.size() < n) return false;
  text.assign(in.substr(0, n));
  in.remove_prefix(n);
  return true;
}

}  // namespace navigation_protocol

// A question as it goes on the socket: its length (u32), then its body.
inline std::string encodeQuestion(const NavigationQuestion& q) {
  using namespace navigation_protocol;
  std::string body;
  putNumber(body, q.serial, 4);
  putNumber(body, q.page, 8);
  putText(body, q.uri);
  putText(body, q.referrer);
  putText(body, q.method);
  std::string out;
  putNumber(out, body.size(), 4);
  return out + body;
}

// The length of the question at the front of `in` (its length field
// included), 0 while more bytes are needed, nullopt for one longer than
// kMaxQuestion.
inline std::optional<size_t> questionLength(std::string_view in) {
  uint64_t n = 0;
  if (!navigation_protocol::takeNumber(in, n, 4)) return 0;
  if (n > kMaxQuestion) return std::nullopt;
  return in.size() >= n ? static_cast<size_t>(n) + 4 : 0;
}

// Reads a whole question (as questionLength measured it); nullopt when it
// is malformed.
inline std::optional<NavigationQuestion> decodeQuestion(std::string_view in) {
  using namespace navigation_protocol;
  uint64_t length = 0, serial = 0;
  NavigationQuestion q;
  if (!takeNumber(in, length, 4) || length != in.size() || !takeNumber(in, serial, 4) || !takeNumber(in, q.page, 8) ||
      !takeText(in, q.uri) || !takeText(in, q.referrer) || !takeText(in, q.method) || !in.empty())
    return std::nullopt;
  q.serial = static_cast<uint32_t>(serial);
  return q;
}

inline std::string encodeAnswer(uint32_t serial, char verdict) {
  std::string out;
  navigation_protocol::putNumber(out, serial, 4);
  out.push_back(verdict);
  return out;
}

inline constexpr size_t kAnswerLength = 5;

}  // namespace flash::media

// Web addresses and what the headless web view reads of a page.

#include <gtest/gtest.h>

#include <string>

#include "platform/net/WebAddress.h"
#include "platform/webview/PageSummary.h"

namespace {

using flash::media::PageSummary;
using flash::net::WebAddress;

TEST(WebAddress, SchemeHostAndLinksResolved) {
  // Three things happen to the authority here: the user part before the @ goes, the port goes, and
  // the host comes back in lower case.
  EXPECT_EQ(WebAddress::host("http://User@Pages.Example:8080/a?b#c"), "pages.example");
  // An IPv6 host keeps its brackets, and the colons inside them are not taken for the start of a
  // port.
  EXPECT_EQ(WebAddress::host("https://[::1]:8765/x"), "[::1]");
  EXPECT_EQ(WebAddress::host("javascript:alert(1)"), "");
  EXPECT_TRUE(WebAddress::isWeb("HTTPS://a.example"));
  for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "data:text/html,x", "http://", "//a.example/x",
                          "ftp://a.example/"})
    EXPECT_FALSE(WebAddress::isWeb(url)) << url;

  struct Case {
    const char* ref;
    const char* resolved;
  };
  // The base carries a port, a query and a fragment so that each row shows which of them survive
  // resolving.
  const char* base = "http://h.example:81/dir/page.html?q=1#top";
  const Case cases[] = {
      {"next.html", "http://h.example:81/dir/next.html"},
      {"../up.html", "http://h.example:81/up.html"},
      {"/root.html", "http://h.example:81/root.html"},
      {"#[cmd_close]", "http://h.example:81/dir/page.html?q=1#[cmd_close]"},
      {"?x=2", "http://h.example:81/dir/page.html?x=2"},
      {"//other.example/p", "http://other.example/p"},
      {"[cmd_tourl]https://s.example/", "http://h.example:81/dir/[cmd_tourl]https://s.example/"},
      {"https://s.example/a", "https://s.example/a"},
      {"javascript:void(0)", "javascript:void(0)"},
  };
  for (const auto& c : cases) EXPECT_EQ(WebAddress::resolve(base, c.ref), c.resolved) << c.ref;
}

// Which site an address is on, and the form a browser gives it: what tells a
// page's own frames from another site's, and a load from its rewritten address.
TEST(WebAddress, OriginPortAndNormalForm) {
  struct Case {
    const char* url;
    int port;
    const char* origin;
    const char* normalized;
  };
  // The origin spells out the port even when the address leaves it to the scheme. The normal form
  // drops it only when it is that scheme's default, so ":80" goes from http but stays on https. A
  // port that is out of range or not a number gives -1, an empty origin and the address unchanged.
  const Case cases[] = {
      {"http://127.0.0.1:18080/a", 18080, "http://127.0.0.1:18080", "http://127.0.0.1:18080/a"},
      {"http://127.0.0.1:18081/a", 18081, "http://127.0.0.1:18081", "http://127.0.0.1:18081/a"},
      {"HTTP://User:pw@Pages.Example", 80, "http://pages.example:80", "http://pages.example/"},
      {"http://a.example:80/x?q#f", 80, "http://a.example:80", "http://a.example/x?q#f"},
      {"https://a.example/x", 443, "https://a.example:443", "https://a.example/x"},
      {"https://a.example:80/x", 80, "https://a.example:80", "https://a.example:80/x"},
      {"http://a.example:/x", 80, "http://a.example:80", "http://a.example/x"},
      {"http://[::1]:8765?x", 8765, "http://[::1]:8765", "http://[::1]:8765/?x"},
      {"http://a.example:99999/", -1, "", "http://a.example:99999/"},
      {"http://a.example:8o/", -1, "", "http://a.example:8o/"},
      {"mailto:a@b.example", -1, "", "mailto:a@b.example"},
      {"[cmd_close]", -1, "", "[cmd_close]"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WebAddress::port(c.url), c.port) << c.url;
    EXPECT_EQ(WebAddress::origin(c.url), c.origin) << c.url;
    EXPECT_EQ(WebAddress::normalized(c.url), c.normalized) << c.url;
  }

  struct Same {
    const char* a;
    const char* b;
    bool same;
  };
  // Only the fragment may differ. Case, a default port and a missing root path are evened out
  // first, while a query, a trailing slash, a port or a scheme still separates two documents.
  const Same docs[] = {
      {"http://h.example:81/p.html", "http://h.example:81/p.html#[cmd_close]", true},
      {"http://h.example", "HTTP://H.example:80/#top", true},
      {"http://h.example/p?x=1#a", "http://h.example/p?x=1#b", true},
      {"http://h.example/p?x=1", "http://h.example/p?x=2", false},
      {"http://h.example/dir", "http://h.example/dir/", false},
      {"http://h.example:81/p", "http://h.example:82/p", false},
      {"http://h.example/p", "https://h.example/p", false},
  };
  for (const auto& d : docs) EXPECT_EQ(WebAddress::sameDocument(d.a, d.b), d.same) << d.a << " / " << d.b;
}

TEST(PageSummary, TitleTextAndLinksOfAPage) {
  // The links inside the script string and the HTML comment must not be counted, which is why
  // exactly three are expected below. The upper-case tag and single quotes check that neither
  // matters.
  const auto page = PageSummary::parse(
      "<html><head><title> Rooms &amp; Doors </title><style>p{color:red}</style>"
      "<script>document.write('<a href=x>no</a>')</script></head>"
      "<body><!-- <a href='hidden.html'>hidden</a> --><h1>Escape&#33;</h1><p>One &lt;two&gt;\n   three</p>"
      "<a href=\"next.html?a=1&amp;b=2\">Next  page</a><A HREF='#[cmd_close]'>Close</A><a>no href</a></body></html>");
  EXPECT_EQ(page.title, "Rooms & Doors");
  ASSERT_GE(page.lines.size(), 2u);
  EXPECT_EQ(page.lines[0], "Escape!");
  // Entities are decoded, and the line break with its spaces collapses to a single space.
  EXPECT_EQ(page.lines[1], "One <two> three");
  ASSERT_EQ(page.links.size(), 3u);
  EXPECT_EQ(page.links[0].href, "next.html?a=1&b=2");
  EXPECT_EQ(page.links[0].text, "Next page");
  EXPECT_EQ(page.links[1].href, "#[cmd_close]");
  // An anchor without an href is still listed, with an empty address.
  EXPECT_EQ(page.links[2].href, "");
}

TEST(PageSummary, ALargePageStaysWithinItsLimits) {
  std::string html = "<title>" + std::string(5000, 'T') + "</title>";
  for (int i = 0; i < 200; ++i) html += "<p>line " + std::to_string(i) + "</p><a href='l" + std::to_string(i) + "'>x</a>";
  // The input ends inside a quoted attribute, so the parser has to stop at the end of the text
  // without finding the closing quote.
  html += "<a href='unterminated";
  const auto page = PageSummary::parse(html);
  EXPECT_LE(page.title.size(), PageSummary::kMaxLineBytes);
  // Equality shows that the parser fills each list up to its limit and then stops adding. It needs
  // a page that offers at least that many entries, so a much higher limit needs a longer loop
  // above.
  EXPECT_EQ(page.lines.size(), PageSummary::kMaxLines);
  EXPECT_EQ(page.links.size(), PageSummary::kMaxLinks);
}

}  // namespace

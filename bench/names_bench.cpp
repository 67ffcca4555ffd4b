// Replies with very many names: URLVariables.decode of a form-encoded reply,
// and an XML reply read and turned into plain values. Each run also times a
// floor on the same bytes (copying the names and values into a list, which
// any reader must do), and reports the reader's time as a multiple of it:
// x_floor stays flat as the number of names grows when the reader is linear.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/net/URLVariables.h"
#include "shell/remote/XMLUtils.h"
#include "shell/remote/XmlDocument.h"

namespace {

using Clock = std::chrono::steady_clock;
using quillhaven::core::XMLUtils;
using quillhaven::core::remote::XmlDocument;
using quillhaven::core::remote::XmlNode;

// "n0=0&n1=1&...&nrs=999&...": distinct names in base 36; 400,000 of them make 3.9 MB.
std::string name(int i) {
  std::string digits;
  do {
    digits.insert(digits.begin(), "0123456789abcdefghijklmnopqrstuvwxyz"[i % 36]);
    i /= 36;
  } while (i);
  return "n" + digits;
}

std::string formReply(int names) {
  std::string s;
  for (int i = 0; i < names; ++i) {
    if (i) s += '&';
    s += name(i) + "=" + std::to_string(i % 1000);
  }
  return s;
}

// The floor: every name and value copied out of the text (between `pair`
// and `eq` separators) into a list of the kind an object keeps them in,
// without looking any name up.
size_t splitPairs(std::string_view s, char pair, char eq) {
  std::vector<std::pair<std::string, flash::Value>> out;
  size_t start = 0;
  while (start < s.size()) {
    size_t end = s.find(pair, start);
    if (end == std::string_view::npos) end = s.size();
    const std::string_view p = s.substr(start, end - start);
    const size_t at = p.find(eq);
    out.emplace_back(p.substr(0, at),
                     flash::Value(at == std::string_view::npos ? std::string_view() : p.substr(at + 1)));
    start = end + 1;
  }
  return out.size();
}

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Runs `work` under the benchmark's clock and `floor` beside it, untimed.
// The machine is shared: the ratio compares the quickest run of each.
template <class Floor, class Work>
void timeAgainstFloor(benchmark::State& state, size_t bytes, Floor floor, Work work) {
  double floorBest = 1e9, workBest = 1e9;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    benchmark::DoNotOptimize(floor());
    const auto t1 = Clock::now();
    benchmark::DoNotOptimize(work());
    const auto t2 = Clock::now();
    floorBest = std::min(floorBest, seconds(t1 - t0));
    workBest = std::min(workBest, seconds(t2 - t1));
    state.SetIterationTime(seconds(t2 - t1));
  }
  state.counters["names"] = static_cast<double>(state.range(0));
  state.counters["MB"] = static_cast<double>(bytes) / 1e6;
  state.counters["best_ms"] = 1000 * workBest;
  state.counters["floor_ms"] = 1000 * floorBest;
  state.counters["x_floor"] = workBest / floorBest;
}

void BM_URLVariablesDecode(benchmark::State& state) {
  const std::string reply = formReply(static_cast<int>(state.range(0)));
  timeAgainstFloor(
      state, reply.size(), [&] { return splitPairs(reply, '&', '='); },
      [&] {
        auto vars = flash::net::URLVariables::make();
        vars->decode(reply);
        return vars->dynamicProperties().size();
      });
}
BENCHMARK(BM_URLVariablesDecode)->Arg(100000)->Arg(400000)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1);

// An element with `names` attributes, as the reader allows at most.
std::string xmlReply(int names) {
  std::string s = "<config";
  for (int i = 0; i < names; ++i) s += " " + name(i) + "=\"" + std::to_string(i % 1000) + '"';
  return s + "/>";
}

void BM_XmlReplyToObject(benchmark::State& state) {
  const std::string reply = xmlReply(static_cast<int>(state.range(0)));
  timeAgainstFloor(
      state, reply.size(), [&] { return splitPairs(reply, ' ', '='); },
      [&] {
        auto root = XmlDocument::parse(reply);
        if (!root) state.SkipWithError("the reply does not parse");
        return root ? XMLUtils::toObject(*root).asObject()->dynamicProperties().size() : 0;
      });
}
BENCHMARK(BM_XmlReplyToObject)
    ->Arg(XmlDocument::kMaxNodes / 4)
    ->Arg(XmlDocument::kMaxNodes - 1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1);

// toObject alone on a tree past the reader's node limit: 400,000 child elements.
XmlNode wideTree(int names) {
  XmlNode root;
  root.name = "config";
  root.children.reserve(static_cast<size_t>(names));
  for (int i = 0; i < names; ++i) {
    XmlNode& child = root.children.emplace_back();
    child.name = name(i);
    XmlNode& text = child.children.emplace_back();
    text.kind = XmlNode::Kind::Text;
    text.text = std::to_string(i % 1000);
  }
  return root;
}

void BM_XmlTreeToObject(benchmark::State& state) {
  const int names = static_cast<int>(state.range(0));
  const XmlNode tree = wideTree(names);
  const std::string text = formReply(names);  // the same names and values, for the floor
  timeAgainstFloor(
      state, text.size(), [&] { return splitPairs(text, '&', '='); },
      [&] { return XMLUtils::toObject(tree).asObject()->dynamicProperties().size(); });
}
BENCHMARK(BM_XmlTreeToObject)->Arg(100000)->Arg(400000)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1);

}  // namespace

int main(int argc, char** argv) {
  // The heap keeps what it frees, so that page faults (slow and erratic on a
  // shared machine) do not weigh on one side of a comparison more than the other.
  mallopt(M_MMAP_THRESHOLD, 1 << 30);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

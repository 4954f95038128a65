// Downloads from folders and from the loopback pack server: the four failure texts, progress,
// redirects within a scheme, and what the transport refuses.
#include "engine/dsp/tamblo/library/fetch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "tests/engine/assets/fixtures.h"
#include "tests/support/pack_server.h"

namespace {

namespace lib = dsp::tamblo::library;
using R = PackServer::Reply;
using Calls = std::vector<std::pair<uint64_t, uint64_t>>;

std::string text(const lib::Bytes& b) { return {b.begin(), b.end()}; }

// The i / 7 term stops the bytes from simply repeating every 256. They repeat every 896 instead,
// and 65536 is not a multiple of that, so a lost or misplaced chunk of 65536 bytes shows up in the
// comparison.
std::string pattern(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131 + i / 7) & 0xFF);
  return s;
}

// Searching backwards from position 0 can match only at the start, so this is a prefix test that
// does not scan the rest.
bool starts(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

TEST(Fetch, ReadsAFileWithOneProgressCall) {
  fixtures::TempDir dir;
  fixtures::write_bytes(dir / "index.json", "[1,2,3]");
  Calls calls;
  // The callback gets the bytes received so far and the total. A file of 7 bytes is reported once,
  // as 7 of 7.
  auto r = lib::fetch("file://" + (dir / "index.json").string(), [&](uint64_t a, uint64_t b) { calls.emplace_back(a, b); });
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(text(*r), "[1,2,3]");
  EXPECT_EQ(calls, (Calls{{7, 7}}));

  const std::string missing = (dir / "none.json").string();
  // An empty callback is allowed, and the error for a file names its path and not the URL.
  r = lib::fetch("file://" + missing, {});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "cannot read " + missing + ": No such file or directory");
}

TEST(Fetch, RefusesOtherSchemesAndPlainHttpToOtherMachines) {
  for (const std::string a : {"ftp://x", "HTTPS://x", "Http://127.0.0.1/", "kits/index.json", ""}) {
    auto r = lib::fetch(a, {});
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "not a URL: " + a);
  }
  // Refused before any connection is made.
  for (const std::string a : {"http://example.com/index.json", "http://192.0.2.1/x", "http://127.example/x"}) {
    auto r = lib::fetch(a, {});
    ASSERT_FALSE(r.ok());
    EXPECT_TRUE(starts(r.error(), "download failed (" + a + "): ")) << r.error();
  }
}

TEST(Fetch, ContentLengthValues) {
  // One leading plus and surrounding whitespace are accepted. Anything else that is not a plain
  // number gives 0, the same result as a length of 0. The largest 64-bit value is read exactly,
  // and one more gives 0 instead of wrapping round.
  const std::vector<std::pair<std::string, uint64_t>> cases = {
      {"1234", 1234}, {" +17\r\n", 17}, {"0", 0}, {"", 0}, {"+", 0}, {"++5", 0}, {"-5", 0}, {"12a", 0},
      {"1 2", 0}, {"18446744073709551615", UINT64_MAX}, {"18446744073709551616", 0}, {"\xC2\xB5", 0},
  };
  for (const auto& [v, want] : cases) EXPECT_EQ(lib::parse_content_length(v), want) << v;
}

TEST(Fetch, BodiesFromTheTestServer) {
  PackServer server;
  const std::string big = pattern(300'000);
  server.serve("/a.zip", R::ok(big));
  server.serve("/chunked", R::ok(big).without_length());
  server.serve("/cut", R::ok(big).cut(1000));
  server.serve("/cut-chunked", R::ok(big).without_length().cut(70000));
  server.serve("/gone", R::with_status(404, "nope"));

  Calls calls;
  const auto record = [&](uint64_t a, uint64_t b) { calls.emplace_back(a, b); };
  auto r = lib::fetch(server.base() + "a.zip", record);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(text(*r), big);
  ASSERT_FALSE(calls.empty());
  uint64_t last = 0;
  for (const auto& [got, total] : calls) {
    EXPECT_EQ(total, big.size());
    // Each call must report progress, and by no more than 65536 bytes, so 300000 bytes take at
    // least five calls.
    EXPECT_GT(got, last);
    EXPECT_LE(got - last, 65536u);
    last = got;
  }
  EXPECT_EQ(last, big.size());

  calls.clear();
  r = lib::fetch(server.base() + "chunked", record);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(text(*r), big);
  ASSERT_FALSE(calls.empty());
  // Without a Content-Length the total is 0 in each call, so a progress display must take 0 as
  // unknown and not divide by it.
  for (const auto& [got, total] : calls) EXPECT_EQ(total, 0u);
  EXPECT_EQ(calls.back().first, big.size());

  // A body that ends early must be an error with or without an announced length; the partial bytes
  // are not handed back as a success.
  for (const std::string path : {"cut", "cut-chunked"}) {
    r = lib::fetch(server.base() + path, {});
    ASSERT_FALSE(r.ok());
    EXPECT_TRUE(starts(r.error(), "download interrupted: ")) << r.error();
  }

  const std::string gone = server.base() + "gone";
  r = lib::fetch(gone, {});
  ASSERT_FALSE(r.ok());
  EXPECT_TRUE(starts(r.error(), "download failed (" + gone + "): ")) << r.error();
  EXPECT_NE(r.error().find("404"), std::string::npos) << r.error();

  const auto lines = server.request_lines();
  // Five fetches made five requests, so neither the interrupted downloads nor the 404 were tried
  // again.
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], "GET /a.zip HTTP/1.1");
  EXPECT_EQ(lines[4], "GET /gone HTTP/1.1");
}

TEST(Fetch, RedirectsWithinTheSchemeAtMostTen) {
  PackServer server;
  server.serve("/r0", R::ok("arrived"));
  // Each address leads to the one numbered below it, so /rN needs N redirects and N + 1 requests
  // to arrive. That gives 4 requests for r3; r10 uses exactly the ten allowed and r11 is one too
  // many.
  for (int i = 1; i <= 11; ++i)
    server.serve("/r" + std::to_string(i), R::redirect(302, "/r" + std::to_string(i - 1)));
  server.serve("/to-file", R::redirect(302, "file:///etc/hostname"));
  server.serve("/to-https", R::redirect(301, "https://127.0.0.1:" + std::to_string(server.port()) + "/r0"));
  server.serve("/to-elsewhere", R::redirect(302, "http://192.0.2.1/r0"));

  auto r = lib::fetch(server.base() + "r3", {});
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(text(*r), "arrived");
  EXPECT_EQ(server.requests(), 4u);

  r = lib::fetch(server.base() + "r10", {});
  ASSERT_TRUE(r.ok()) << r.error();

  for (const std::string path : {"r11", "to-file", "to-https", "to-elsewhere"}) {
    const std::string a = server.base() + path;
    r = lib::fetch(a, {});
    ASSERT_FALSE(r.ok()) << path;
    // The message names the address that was asked for, not the one the redirect pointed to.
    EXPECT_TRUE(starts(r.error(), "download failed (" + a + "): ")) << r.error();
  }
  EXPECT_EQ(server.request_lines().back(), "GET /to-elsewhere HTTP/1.1");  // nothing reached 192.0.2.1
}

TEST(Fetch, LimitsOfSizeAndTime) {
  PackServer server;
  server.serve("/big", R::ok(pattern(200'000)));
  server.serve("/big-chunked", R::ok(pattern(200'000)).without_length());
  server.serve("/slow", R::ok(pattern(40'000)).slow(std::chrono::milliseconds(250)));

  lib::FetchLimits small;
  small.max_bytes = 100'000;
  small.too_large = "too large for the test";
  // The first body announces its 200000 bytes and the second does not, so the limit has to hold
  // for bytes counted on arrival too, with the same message.
  for (const std::string path : {"big", "big-chunked"}) {
    auto r = lib::fetch(server.base() + path, {}, small);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "download interrupted: too large for the test");
  }

  fixtures::TempDir dir;
  // One byte over the limit is enough. For a file the given text follows the "cannot read" wording
  // and not "download interrupted".
  fixtures::write_bytes(dir / "big.zip", pattern(100'001));
  auto r = lib::fetch("file://" + (dir / "big.zip").string(), {}, small);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "cannot read " + (dir / "big.zip").string() + ": too large for the test");

  // A body without end stops at the limit, and a failure to keep a chunk (here thrown by the
  // progress callback) ends the transfer with a reason instead of crossing libcurl's C frames.
  server.serve("/endless", R::ok(pattern(65536)).without_end());
  const auto t0 = std::chrono::steady_clock::now();
  uint64_t received = 0;
  r = lib::fetch(server.base() + "endless", [&](uint64_t a, uint64_t) { received = a; }, small);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "download interrupted: too large for the test");
  // The callback must not see a count beyond the limit, so the chunk that would cross it is
  // refused before it is reported. The time check then shows that the transfer stops there, as
  // this body would never end by itself.
  EXPECT_LE(received, small.max_bytes);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(1));
  r = lib::fetch(server.base() + "endless", [](uint64_t, uint64_t) { throw std::bad_alloc(); }, small);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "download interrupted: not enough memory for the download");

  lib::FetchLimits quick;
  // 1.5 s in all for a body that takes 2.5 s.
  quick.connect_timeout = std::chrono::milliseconds(1000);
  quick.body_timeout = std::chrono::milliseconds(500);
  uint64_t seen = 0;
  r = lib::fetch(server.base() + "slow", [&](uint64_t a, uint64_t) { seen = a; }, quick);
  ASSERT_FALSE(r.ok());
  EXPECT_TRUE(starts(r.error(), "download interrupted: ")) << r.error();
  // Fewer bytes than the whole body were reported, so the time limit ended the transfer and not
  // the end of the data.
  EXPECT_LT(seen, 40'000u);
}

}  // namespace

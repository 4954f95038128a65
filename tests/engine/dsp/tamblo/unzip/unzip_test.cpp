/*
 * Checks the zip reader on archives built in memory: a test writes entries with test_zip::Writer,
 * often patches header bytes, and compares the decoded entries or the exact error text. The reader
 * is entered three ways: entries collects names and data, names gives the names alone, and each
 * passes entries to a consumer that can end the walk. Patches rely on the offsets the writer holds
 * (central_at, local_at, end_at), so they come after finish, which can be called again for a fresh
 * copy.
 */
#include "engine/dsp/tamblo/unzip/unzip.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <random>

#include "tests/support/zip_writer.h"

namespace {

namespace unzip = dsp::tamblo::unzip;
using test_zip::Bytes;
using test_zip::put16;
using test_zip::put32;

// A fixed seed gives the same bytes on each run, and random bytes hardly compress, which keeps
// deflated entries close to their full size.
Bytes random_bytes(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes b(n);
  for (auto& x : b) x = uint8_t(rng());
  return b;
}

// The reader's answer as one comparable text: the names in order, or "error: <text>".
std::string read_names(const Bytes& zip) {
  auto r = unzip::entries(zip);
  if (!r) return "error: " + r.error();
  std::string out;
  for (const auto& e : *r) out += "[" + e.name + "]";
  return out;
}

TEST(Unzip, FindsTheEndRecordWithinTheCommentWindow) {
  // An end record takes at least 22 bytes, so 21 cannot hold one.
  const Bytes tiny(21, 0);
  EXPECT_EQ(unzip::entries(tiny).error(), "not a zip archive");
  EXPECT_EQ(unzip::entries(Bytes{}).error(), "not a zip archive");
  EXPECT_EQ(unzip::entries(Bytes(100000, 7)).error(), "not a zip archive");

  test_zip::Writer w;
  w.add("a.wav", test_zip::bytes("hello"));
  // The comment length is a 16-bit field, so 65535 is its maximum. With the 22-byte record that
  // makes the 65557 bytes the reader has to search.
  const Bytes longest = w.finish(65535);
  EXPECT_EQ(read_names(longest), "[a.wav]");
  // One byte more puts the record outside the last 65557 bytes.
  Bytes beyond = longest;
  beyond.push_back('c');
  EXPECT_EQ(read_names(beyond), "error: not a zip archive");

  // A second record near the end, counting no entries, is the one used.
  Bytes twice = w.finish(22);
  // The 22-byte comment is exactly the size of an end record. It is overwritten with a signature
  // and zeros, which reads as a complete record for an empty archive, and being nearest to the end
  // it wins.
  const size_t fake = twice.size() - 22;
  std::fill(twice.begin() + long(fake), twice.end(), 0);
  put32(twice, fake, 0x06054b50);
  EXPECT_EQ(read_names(twice), "");
  // A signature inside the last entry's bytes lies before the real record and is not used.
  test_zip::Writer w2;
  // Method 0 stores the bytes as they are, so the end record's signature really appears inside the
  // archive.
  w2.add("a.bin", Bytes{0x50, 0x4B, 0x05, 0x06, 1, 2, 3}, {.method = 0});
  EXPECT_EQ(read_names(w2.finish()), "[a.bin]");

  test_zip::Writer empty;
  auto none = unzip::entries(empty.finish());
  ASSERT_TRUE(none) << none.error();
  EXPECT_TRUE(none->empty());

  Bytes zip64 = w.finish();
  // An offset of all ones marks the 64-bit form, so it is refused by name rather than reported as
  // an offset past the end.
  put32(zip64, w.end_at + 16, 0xFFFFFFFFu);
  EXPECT_EQ(read_names(zip64), "error: zip64 archives are not supported");
}

TEST(Unzip, NamesAreDecodedAndFoldersSkipped) {
  // Two of the five entries are folders, by their trailing slash or backslash, and are left out.
  // An empty name is kept, backslashes become slashes, and the byte 0xFF, invalid in UTF-8,
  // becomes the replacement character.
  test_zip::Writer w;
  w.add("samples/", {});
  w.add("kit\\samples\\kick.wav", test_zip::bytes("k"));
  w.add("kit\\", {});
  w.add("", test_zip::bytes("e"));
  w.add(Bytes{0xFF, 0x41}, test_zip::bytes("x"));
  EXPECT_EQ(read_names(w.finish()), "[kit/samples/kick.wav][][\xEF\xBF\xBD" "A]");
}

TEST(Unzip, StoredDeflatedAndDescriptorEntriesDecodeExactly) {
  const Bytes data = random_bytes(100000, 5);
  Bytes wavy(300000);
  // A slow sine gives smooth data that deflate can shrink, beside the random bytes that it cannot.
  for (size_t i = 0; i < wavy.size(); ++i) wavy[i] = uint8_t(128 + 100 * std::sin(double(i) * 0.01));
  test_zip::Writer w;
  w.add("stored.bin", data, {.method = 0});
  w.add("deflated.bin", data, {.method = 8});
  // With a descriptor the sizes and checksum follow the data, so the reader cannot count on the
  // local header for them and needs the central directory.
  w.add("descriptor.wav", wavy, {.method = 8, .descriptor = true});
  w.add("descriptor-stored.bin", data, {.method = 0, .descriptor = true});
  w.add("empty.bin", {}, {.method = 8});
  auto r = unzip::entries(w.finish());
  ASSERT_TRUE(r) << r.error();
  ASSERT_EQ(r->size(), 5u);
  EXPECT_EQ((*r)[0], (unzip::Entry{"stored.bin", data}));
  EXPECT_EQ((*r)[1], (unzip::Entry{"deflated.bin", data}));
  EXPECT_EQ((*r)[2], (unzip::Entry{"descriptor.wav", wavy}));
  EXPECT_EQ((*r)[3], (unzip::Entry{"descriptor-stored.bin", data}));
  EXPECT_EQ((*r)[4], (unzip::Entry{"empty.bin", {}}));
}

TEST(Unzip, AThousandStoredAndDeflatedEntriesWithDescriptorsReadBackExactly) {
  test_zip::Writer w;
  std::vector<unzip::Entry> want;
  std::mt19937 rng(11);
  for (int i = 0; i < 1000; ++i) {
    // Sizes from empty to a few kB, half of them compressible.
    Bytes data = random_bytes(rng() % 4000, uint32_t(i));
    if (i % 2) for (size_t k = 0; k < data.size(); ++k) data[k] = uint8_t(k / 64 + i);
    const std::string name = "kit/" + std::to_string(i) + (i % 3 ? ".wav" : ".json");
    // i % 4 picks the method and i % 2 the kind of data, so random and compressible bytes each
    // occur both stored and deflated. Four entries in five carry a descriptor.
    w.add(name, data, {.method = i % 4 < 2 ? 0 : 8, .descriptor = i % 5 != 0});
    want.push_back({name, data});
  }
  const Bytes zip = w.finish();
  auto r = unzip::entries(zip);
  ASSERT_TRUE(r) << r.error();
  // Compared inside EXPECT_TRUE, so a mismatch does not print the bytes of a thousand entries.
  EXPECT_TRUE(*r == want);
  auto names = unzip::names(zip);
  ASSERT_TRUE(names) << names.error();
  ASSERT_EQ(names->size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ((*names)[i], want[i].name) << i;
}

// The 64-bit form keeps its real entry count, sizes and offsets in records the reader does not
// read. Wherever it shows, the archive is refused with a text naming that form, before any entry
// reaches the consumer, from `each` and `names` alike.
TEST(Unzip, TheSixtyFourBitFormIsRefusedWhereverItShows) {
  const std::string zip64 = "zip64 archives are not supported";
  // Builds an archive of n empty stored entries. With wrap set, the count is cut to 16 bits and no
  // 64-bit records are written.
  auto many = [](size_t n, bool wrap) {
    test_zip::Writer w;
    for (size_t i = 0; i < n; ++i) w.add("kit/" + std::to_string(i), {}, {.method = 0});
    w.wrap_count = wrap;
    return w.finish();
  };
  test_zip::Writer small;
  small.add("kit/a.wav", random_bytes(300, 1));
  small.add("kit/b.wav", random_bytes(300, 2), {.method = 0});
  const Bytes two = small.finish();
  // Spoils a copy, so the cases stay independent and the offsets taken from small remain valid for
  // each.
  auto patched = [&](std::function<void(Bytes&)> spoil) {
    Bytes b = two;
    spoil(b);
    return b;
  };
  // Where the end record starts. Its fields used below are the entry counts at +8 and +10, the
  // directory size at +12 and the directory offset at +16.
  const size_t end = small.end_at;
  const size_t first = small.central_at[0];
  struct Case {
    const char* what;
    Bytes zip;
  };
  // Each case shows the 64-bit form in one place. The last one counts one entry where the
  // directory holds two, which is how a wrapped count looks, so it gets the same text.
  const Case cases[] = {
      // 70,000 empty files: the end record counts 0xFFFF, the 64-bit records hold 70,000.
      {"70,000 entries as zipfile writes them", many(70000, false)},
      // No 64-bit records: the 16-bit count says 4,464, and 65,536 entries wrap to a count of 0.
      {"70,000 entries, the count wrapped", many(70000, true)},
      {"65,536 entries, the count wrapped to 0", many(65536, true)},
      {"a locator before the end record",
       patched([&](Bytes& b) {
         // The locator is 20 bytes long: signature, disk number, 64-bit offset and disk count. It
         // goes in after the central directory, so the directory's offset still holds, and its
         // presence alone must be enough for a refusal.
         Bytes loc;
         test_zip::add32(loc, 0x07064b50);
         test_zip::add32(loc, 0);
         test_zip::add64(loc, end);
         test_zip::add32(loc, 1);
         b.insert(b.begin() + long(end), loc.begin(), loc.end());
       })},
      {"entry count 0xFFFF", patched([&](Bytes& b) { put16(b, end + 10, 0xFFFF); })},
      {"entry count on this disk 0xFFFF", patched([&](Bytes& b) { put16(b, end + 8, 0xFFFF); })},
      {"directory size 0xFFFFFFFF", patched([&](Bytes& b) { put32(b, end + 12, 0xFFFFFFFFu); })},
      {"directory offset 0xFFFFFFFF", patched([&](Bytes& b) { put32(b, end + 16, 0xFFFFFFFFu); })},
      {"compressed size 0xFFFFFFFF", patched([&](Bytes& b) { put32(b, first + 20, 0xFFFFFFFFu); })},
      {"uncompressed size 0xFFFFFFFF", patched([&](Bytes& b) { put32(b, small.central_at[1] + 24, 0xFFFFFFFFu); })},
      {"local header offset 0xFFFFFFFF", patched([&](Bytes& b) { put32(b, first + 42, 0xFFFFFFFFu); })},
      {"one entry counted of two", patched([&](Bytes& b) { put16(b, end + 10, 1); })},
  };
  for (const Case& c : cases) {
    int consumed = 0;
    // Returning nullopt asks for the next entry, so a count of zero means the refusal came first
    // and not that the consumer stopped the walk.
    const auto r = unzip::each(c.zip, [&](std::string, std::vector<uint8_t>) -> std::optional<std::string> {
      ++consumed;
      return std::nullopt;
    });
    EXPECT_EQ(r, std::optional<std::string>(zip64)) << c.what;
    EXPECT_EQ(consumed, 0) << c.what;
    const auto names = unzip::names(c.zip);
    EXPECT_EQ(names ? std::string("no error") : names.error(), zip64) << c.what;
  }

  // The classic form's own limit, 65,534 entries (65,535 is the all-ones count), reads whole.
  auto most = unzip::names(many(65534, false));
  ASSERT_TRUE(most) << most.error();
  EXPECT_EQ(most->size(), 65534u);
  // Names are numbered from 0, so the last of 65,534 is 65533.
  EXPECT_EQ(most->back(), "kit/65533");
}

// Every refusal: how the archive is spoiled and the exact text that comes back.
TEST(Unzip, EveryBrokenArchiveGetsItsText) {
  const Bytes data = random_bytes(5000, 9);
  const Bytes packed = test_zip::deflate_raw(data);
  struct Case {
    const char* what;
    std::function<Bytes()> make;
    const char* text;
  };
  // Returns a maker that writes one entry, finishes the archive and then lets spoil patch it. The
  // maker copies what it captures, but Options::packed is a pointer, so shorter, bad_block and cut
  // must live until the loop at the end has run.
  auto one = [&](std::function<void(test_zip::Writer&, Bytes&)> spoil, test_zip::Options o = {}) {
    return [=] {
      test_zip::Writer w;
      w.add("kit/x.wav", data, o);
      Bytes b = w.finish();
      spoil(w, b);
      return b;
    };
  };
  // One byte less than the 5000 the entry declares; stored data has to match its declared size
  // exactly.
  const Bytes shorter(data.begin(), data.end() - 1);
  Bytes bad_block = packed;
  bad_block[0] = 0x07;  // final block of the reserved type
  const Bytes cut(packed.begin(), packed.begin() + long(packed.size() / 2));
  // The declared sizes 4999 and 5001 lie one byte to each side of the real 5000, so a size check
  // that covers one direction only would fail here. In the checksum case the data is intact and a
  // single bit of the recorded value is flipped.
  const Case cases[] = {
      {"stored sizes differ", one([](auto&, Bytes&) {}, {.method = 0, .packed = &shorter}),
       "kit/x.wav: size does not match the archive"},
      {"method 12", one([](auto&, Bytes&) {}, {.method = 12}),
       "kit/x.wav: zip compression method 12 is not supported"},
      {"corrupt stream", one([](auto&, Bytes&) {}, {.method = 8, .packed = &bad_block}),
       "cannot inflate kit/x.wav: invalid block type"},
      {"stream cut short", one([](auto&, Bytes&) {}, {.method = 8, .packed = &cut}),
       "cannot inflate kit/x.wav: unexpected end of data"},
      {"inflates past the declared size",
       one([](auto& w, Bytes& b) { put32(b, w.central_at[0] + 24, 4999); }),
       "kit/x.wav: size does not match the archive"},
      {"inflates short of the declared size",
       one([](auto& w, Bytes& b) { put32(b, w.central_at[0] + 24, 5001); }),
       "kit/x.wav: size does not match the archive"},
      {"central header cut short",
       [] {
         // 20 bytes of a header, then an end record that points at it.
         Bytes b{0x50, 0x4B, 0x01, 0x02};
         // A central header has 46 fixed bytes. These 20 and the 22 of the end record give an
         // archive of 42, so the header runs past the end wherever the reader takes its bytes
         // from.
         b.resize(20);
         const size_t end = b.size();
         test_zip::Writer none;
         Bytes tail = none.finish();
         b.insert(b.end(), tail.begin(), tail.end());
         // Both counts say one entry, and the offset 0 points at the cut header.
         put16(b, end + 8, 1);
         put16(b, end + 10, 1);
         put32(b, end + 16, 0);
         return b;
       },
       "zip is truncated"},
      {"central name past the end", one([](auto& w, Bytes& b) { put16(b, w.central_at[0] + 28, 60000); }),
       "zip is truncated"},
      {"fewer headers than counted", one([](auto& w, Bytes& b) { put16(b, w.end_at + 10, 2); }),
       "broken zip central directory"},
      {"central directory past the end", one([](auto& w, Bytes& b) { put32(b, w.end_at + 16, 0x7FFFFFF0); }),
       "zip is truncated"},
      {"wrong central signature", one([](auto& w, Bytes& b) { b[w.central_at[0] + 3] = 9; }),
       "broken zip central directory"},
      {"wrong local signature", one([](auto& w, Bytes& b) { b[w.local_at[0] + 2] = 9; }),
       "broken zip entry kit/x.wav"},
      {"local header past the end", one([](auto& w, Bytes& b) { put32(b, w.central_at[0] + 42, 0x7FFFFFF0); }),
       "zip is truncated"},
      {"data past the end", one([](auto& w, Bytes& b) { put32(b, w.central_at[0] + 20, 0x7FFFFFF0); }),
       "zip is truncated"},
      {"wrong checksum", one([](auto& w, Bytes& b) { b[w.central_at[0] + 16] ^= 1; }),
       "kit/x.wav: checksum does not match the archive"},
      {"encrypted", one([](auto& w, Bytes& b) { put16(b, w.central_at[0] + 8, 1); }),
       "kit/x.wav: encrypted entries are not supported"},
      {"over 1 GiB declared",
       one([](auto& w, Bytes& b) { put32(b, w.central_at[0] + 24, (1u << 30) + 1); }),
       "kit/x.wav: entry is larger than 1 GiB"},
  };
  // The text is compared whole, entry name included, so a change of wording in the reader has to
  // be made here as well.
  for (const auto& c : cases) EXPECT_EQ(read_names(c.make()), std::string("error: ") + c.text) << c.what;
}

TEST(Unzip, ArchivesThatMultiplyThemselvesAreRefusedBeforeDecoding) {
  const Bytes data = random_bytes(1000, 2);
  // Five entries declaring 1 GiB each.
  test_zip::Writer w;
  for (int i = 0; i < 5; ++i) w.add("e" + std::to_string(i), data);
  Bytes big = w.finish();
  // Each entry declares exactly 1 GiB, which the limit for a single entry still allows, so the
  // refusal comes from their sum: 5 GiB against a limit of 4.
  for (size_t at : w.central_at) put32(big, at + 24, 1u << 30);
  EXPECT_EQ(read_names(big), "error: the archive unpacks to more than 4 GiB");

  // A later header pointing at the first entry's local header.
  Bytes twin = w.finish();
  // Entry 3 now shares the data of entry 0. The text names e0, the entry that is run into, not the
  // header that was changed.
  put32(twin, w.central_at[3] + 42, uint32_t(w.local_at[0]));
  EXPECT_EQ(read_names(twin), "error: e0: overlaps another entry in the archive");
  // The first entry's data declared long enough to run over the second entry's header.
  Bytes over = w.finish();
  // The distance between the two local headers includes the first header itself, while data starts
  // after it. The declared data therefore ends one header length too far, inside the second entry.
  put32(over, w.central_at[0] + 20, uint32_t(w.local_at[1] - w.local_at[0]));
  EXPECT_EQ(read_names(over), "error: e0: overlaps another entry in the archive");
}

// 10 GB of zeros in about 10 MB of DEFLATE data, declared as 1 MiB: inflating stops one byte
// past the declared size.
TEST(Unzip, InflationBombIsStoppedWithBoundedMemory) {
  const Bytes zeros(size_t(1) << 20, 0);
  z_stream z{};
  // Negative window bits make zlib write raw DEFLATE without its own header and checksum, the form
  // a zip entry holds.
  ASSERT_EQ(deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY), Z_OK);
  auto run = [&](const Bytes& in, int flush) {
    // The extra 64 bytes leave room for what the flush adds, so one deflate call can take the
    // whole input.
    Bytes out(deflateBound(&z, uLong(in.size())) + 64);
    z.next_in = const_cast<Bytef*>(in.data());
    z.avail_in = uInt(in.size());
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    deflate(&z, flush);
    out.resize(out.size() - z.avail_out);
    return out;
  };
  Bytes stream = run(zeros, Z_FULL_FLUSH);
  // After a full flush the compressor starts afresh, so one more chunk's bytes decode on their
  // own wherever they are repeated.
  const Bytes chunk = run(zeros, Z_FULL_FLUSH);
  // Ends the stream with its final block. Without this the inflater would run out of data instead
  // of reaching a proper end.
  const Bytes tail = run({}, Z_FINISH);
  deflateEnd(&z);
  {
    // The construction itself: three chunks decode to 3 MiB of zeros.
    Bytes three = stream;
    // stream already holds the first chunk, so two more make three. This proves the repeated chunk
    // decodes correctly before the large case relies on it.
    for (int i = 0; i < 2; ++i) three.insert(three.end(), chunk.begin(), chunk.end());
    three.insert(three.end(), tail.begin(), tail.end());
    test_zip::Writer w;
    w.add("three.wav", Bytes(size_t(3) << 20, 0), {.method = 8, .packed = &three});
    auto r = unzip::entries(w.finish());
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->at(0).data.size(), size_t(3) << 20);
  }
  // 10,001 chunks of 1 MiB in all, from a stream the next check holds below 20 MiB.
  for (int i = 0; i < 10000; ++i) stream.insert(stream.end(), chunk.begin(), chunk.end());
  stream.insert(stream.end(), tail.begin(), tail.end());
  ASSERT_LT(stream.size(), size_t(20) << 20);

  test_zip::Writer w;
  // The writer is given the 1 MiB of zeros as the entry's content and the long stream as its
  // packed bytes, so the declared size is 1 MiB.
  w.add("bomb.wav", zeros, {.method = 8, .packed = &stream});
  const Bytes zip = w.finish();

  // ru_maxrss is the highest use so far, so the difference shows only growth beyond what building
  // the archive already took. The limit is 256 MiB, far below the 10 GB the stream would give.
  rusage before{}, after{};
  getrusage(RUSAGE_SELF, &before);
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(read_names(zip), "error: bomb.wav: size does not match the archive");
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  getrusage(RUSAGE_SELF, &after);
  EXPECT_LT(seconds, 5.0);  // inflating all of it takes far longer
  EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 256L * 1024);  // kB
}

TEST(Unzip, EntriesKeepsNothingWhenALaterEntryFails) {
  test_zip::Writer w;
  for (int i = 0; i < 5; ++i) w.add("e" + std::to_string(i), random_bytes(100, uint32_t(i)));
  Bytes b = w.finish();
  // Entries e0 and e1 are intact and come before the changed e2, yet the caller gets the error
  // alone and none of their data.
  put16(b, w.central_at[2] + 10, 12);
  EXPECT_EQ(read_names(b), "error: e2: zip compression method 12 is not supported");
}

TEST(Unzip, ConsumerErrorEndsTheWalkUnchanged) {
  test_zip::Writer w;
  for (int i = 0; i < 4; ++i) w.add("e" + std::to_string(i), random_bytes(100, uint32_t(i)));
  const Bytes b = w.finish();
  std::vector<std::string> seen;
  auto r = unzip::each(b, [&](std::string name, std::vector<uint8_t>) -> std::optional<std::string> {
    seen.push_back(name);
    // Stops at the second entry. The text must come back exactly as returned here, with no entry
    // name put in front, and e2 and e3 must not reach the consumer.
    if (seen.size() == 2) return "unsafe path in pack: '" + name + "'";
    return std::nullopt;
  });
  EXPECT_EQ(r, std::optional<std::string>("unsafe path in pack: 'e1'"));
  EXPECT_EQ(seen, (std::vector<std::string>{"e0", "e1"}));
}

TEST(Unzip, SafePathKeepsOnlyPlainComponents) {
  // Empty and "." components are dropped, while a ".." is refused anywhere, even in a/../b, which
  // would stay inside the folder. A drive letter counts only at the start, so kit/c:x passes.
  // Backslashes are left alone, since the reader has already turned those in entry names into
  // slashes. The name with a zero byte is given its length, or the string would end at that byte.
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"", std::nullopt},
      {".", std::nullopt},
      {"./", std::nullopt},
      {"/a", std::nullopt},
      {"/etc/x", std::nullopt},
      {"a/..", std::nullopt},
      {"../a", std::nullopt},
      {"a/../b", std::nullopt},
      {"./a/./b/", "a/b"},
      {"kit/./a.wav", "kit/a.wav"},
      {"./a.wav", "a.wav"},
      {"a//b/", "a/b"},
      {"a/.../b", "a/.../b"},
      {"kit\\a.wav", "kit\\a.wav"},
      {"k\xC3\xBCt/a.wav", "k\xC3\xBCt/a.wav"},
      {std::string("a\0b", 3), std::nullopt},
      {"a\nb", std::nullopt},
      {"kit/\x1F" "a", std::nullopt},
      {"a\x7F", std::nullopt},
      {"C:/windows", std::nullopt},
      {"c:x", std::nullopt},
      {"kit/c:x", "kit/c:x"},
  };
  for (const auto& [name, want] : cases) EXPECT_EQ(unzip::safe_path(name), want) << name;
}

}  // namespace

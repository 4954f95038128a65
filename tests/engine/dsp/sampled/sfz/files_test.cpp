// The small readers over files written by the test: tolerant sample paths, finding SFZ files,
// WAV loop and root data (with truncated and lying headers) and licence files.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <fmt/format.h>
#include <string>

#include "engine/dsp/sampled/sfz/license.h"
#include "engine/dsp/sampled/sfz/note.h"
#include "engine/dsp/sampled/sfz/resolve.h"
#include "engine/dsp/sampled/sfz/wav_info.h"
#include "tests/engine/assets/fixtures.h"

namespace sfz = dsp::sampled::sfz;
namespace fs = std::filesystem;
using fixtures::TempDir;
using fixtures::write_bytes;

namespace {

// Shifting the value, rather than copying its memory, puts the low byte first on any host, the
// order RIFF uses: 60 becomes 3C 00 00 00.
void put32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s += char((v >> (8 * i)) & 0xFF);
}

// Builds one RIFF chunk: four id characters without a terminator, the size, then the body. The
// zero that pads an odd body is not counted in the size. `claimed` lets a case write a size that
// disagrees with the body; UINT32_MAX is reserved to mean the real size.
std::string chunk(const char* id, const std::string& body, uint32_t claimed = UINT32_MAX) {
  std::string c(id, 4);
  put32(c, claimed == UINT32_MAX ? uint32_t(body.size()) : claimed);
  c += body;
  if (body.size() % 2) c += '\0';
  return c;
}

// A "smpl" body: unity note, and one loop (start, end inclusive) when `loops` is not 0.
std::string smpl(uint32_t unity, uint32_t loops, uint32_t start, uint32_t end) {
  std::string b;
  // Fifteen words: unity is at byte 12, the loop count at 28, start at 44 and end at 48. The loop
  // record begins at byte 36 and is written even when `loops` is 0, so a reader must go by the
  // count, not by the bytes present.
  for (uint32_t v : {0u, 0u, 22675u, unity, 0u, 0u, 0u, loops, 0u, 0u, 0u, start, end, 0u, 0u}) put32(b, v);
  return b;  // 60 bytes
}

std::string riff(const std::string& chunks) {
  std::string s = "RIFF";
  // The RIFF size covers "WAVE" and the chunks, but not the eight bytes of id and size before
  // them.
  put32(s, uint32_t(4 + chunks.size()));
  return s + "WAVE" + chunks;
}

// The length 16 must be given because the literal holds zero bytes, and a string built from the
// bare pointer would end at the first of them.
const std::string kFmt = chunk("fmt ", std::string("\x01\x00\x01\x00\x44\xAC\x00\x00\x88\x58\x01\x00\x02\x00\x10\x00", 16));

}  // namespace

TEST(SfzNote, NumbersAndNames) {
  struct Case {
    const char* text;
    std::optional<int32_t> note;
  };
  // With c4 at 60, a name gives (octave + 1) * 12 plus its semitone: f sharp 3 is 48 + 6 = 54. The
  // letter may have either case, but the flat sign is a small b only, so "Bb4" is 70 and "BB4" is
  // nothing. Results are not held to 0..127. An octave that fits 32 bits saturates the note, while
  // a number that does not fit is refused.
  const Case cases[] = {
      {"60", 60},           {"c4", 60},        {"C#4", 61},         {"db4", 61},        {"c-1", 0},
      {"B4", 71},           {"bb4", 70},       {"h4", std::nullopt}, {"c", std::nullopt}, {"200", 200},
      {" a4 ", 69},         {"f\u266F3", 54},  {"e\u266D3", 51},    {"Bb4", 70}, {"BB4", std::nullopt}, {"c#", std::nullopt},
      {"+5", 5},            {"-7", -7},        {"", std::nullopt},  {"c 4", 60},        {"cB4", std::nullopt},
      {"c2147483647", INT32_MAX}, {"c-2147483648", INT32_MIN}, {"99999999999", std::nullopt},
      {"c99999999999", std::nullopt}, {"4c", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(sfz::note(c.text), c.note) << c.text;
}

TEST(SfzResolvePath, SeparatorsCaseAbsolutePathsAndLevelsUp) {
  TempDir root;
  const fs::path inst = root / "inst";
  fs::create_directories(inst / "samples/piano");
  fs::create_directories(inst / "programs/sub");
  write_bytes(inst / "samples/piano/c4.wav", "x");
  write_bytes(inst / "programs/x.wav", "x");
  write_bytes(root / "outside.wav", "x");
  // The link sits inside the instrument folder but its target lies outside, so finding it under
  // its own name shows that the answer is the link's path, not the target's.
  fs::create_symlink(root / "outside.wav", inst / "link.wav");
  // Each text through resolve_path and through one Resolver shared by all of them (as by the
  // regions of one SFZ): the answers are the same.
  sfz::Resolver shared;
  // `shared` lives through every call below, so anything it remembers from an earlier folder or
  // text that altered a later answer would show up as a mismatch here.
  const auto resolve = [&](const fs::path& folder, const std::string& text) {
    const auto plain = sfz::resolve_path(folder, text);
    EXPECT_EQ(shared.resolve(folder, text), plain) << text;
    return plain;
  };

  EXPECT_EQ(resolve(inst, "Samples\\Piano\\C4.WAV"), inst / "samples/piano/c4.wav");
  EXPECT_EQ(resolve(inst, " \"samples/piano/c4.wav\" "), inst / "samples/piano/c4.wav");
  // Paths compare element by element without being normalised, so the spelling matters. Once its
  // separators are turned, this text names the file exactly and keeps its ".."; the next one needs
  // letter case matched and comes back with the ".." already climbed.
  EXPECT_EQ(resolve(inst / "programs/sub", "..\\x.wav"), inst / "programs/sub/../x.wav");
  EXPECT_EQ(resolve(inst / "programs", "./../SAMPLES/./piano//C4.wav"), inst / "samples/piano/c4.wav");
  EXPECT_EQ(resolve(inst, "samples/piano/d4.wav"), std::nullopt);
  // Removing the quotes leaves nothing, which must give no path rather than the folder itself.
  EXPECT_EQ(resolve(inst, "\"\""), std::nullopt);

  // A text starting with "/" is taken from the root, wherever it points; ".." climbs as far as the
  // text says, past the instrument's folder too, and the walk still matches letter case there.
  EXPECT_EQ(resolve(inst, (root / "outside.wav").string()), root / "outside.wav");
  // substr(1) drops the leading "/" so that a backslash can stand in its place; it must count as
  // the root too.
  EXPECT_EQ(resolve(inst, "\\" + (root / "OUTSIDE.WAV").string().substr(1)), root / "outside.wav");
  EXPECT_EQ(resolve(inst / "programs", "..\\..\\OUTSIDE.WAV"), root / "outside.wav");
  EXPECT_EQ(resolve(inst / "programs/sub", "../../../outside.wav"), inst / "programs/sub/../../../outside.wav");
  EXPECT_EQ(resolve(inst, (inst / "samples/piano/c4.wav").string()), inst / "samples/piano/c4.wav");
  EXPECT_EQ(resolve(inst, (root / "missing.wav").string()), std::nullopt);
  // A link is followed like any file.
  EXPECT_EQ(resolve(inst, "LINK.wav"), inst / "link.wav");
}

TEST(SfzFind, ThreeLevelsDownSortedByPath) {
  TempDir dir;
  fs::create_directories(dir / "b/l2/l3/l4");
  fs::create_directories(dir / "a");
  fs::create_directories(dir / "a.sfz.d");
  write_bytes(dir / "top.sfz", "");
  // To std::filesystem this name is all stem with no extension, and it is absent from the wanted
  // list.
  write_bytes(dir / ".sfz", "");
  write_bytes(dir / "a/x.Sfz", "");
  write_bytes(dir / "a/readme.txt", "");
  write_bytes(dir / "b/l2/l3/a.SFZ", "");
  // Four folders down, one past the limit; a.SFZ just above it is at the last level searched.
  write_bytes(dir / "b/l2/l3/l4/deeper.sfz", "");
  write_bytes(dir / "a.sfz.d/z.sfz", "");
  write_bytes(dir / "a-b.sfz", "");
  // Linked folders are entered, so x.Sfz is expected twice, once under each path.
  fs::create_directory_symlink(dir / "a", dir / "b/linked");
  // The order is that of fs::path, element by element: "a" comes before "a-b.sfz". Sorted as plain
  // strings, "a-b.sfz" would come first, because '-' is below '/'.
  const std::vector<fs::path> want = {dir / "a/x.Sfz", dir / "a-b.sfz", dir / "a.sfz.d/z.sfz",
                                      dir / "b/l2/l3/a.SFZ", dir / "b/linked/x.Sfz", dir / "top.sfz"};
  EXPECT_EQ(sfz::find_sfz(dir.path), want);
  EXPECT_TRUE(sfz::find_sfz(dir / "missing").empty());
}

TEST(SfzWavInfo, SmplChunksAndDamagedFiles) {
  TempDir dir;
  struct Case {
    const char* name;
    std::string bytes;
    std::optional<std::pair<uint64_t, uint64_t>> loop;
    std::optional<int> root;
  };
  const std::string data = chunk("data", std::string(101, '\0'));  // odd size: padded
  const std::string good = riff(kFmt + data + chunk("smpl", smpl(60, 1, 1000, 1999)));
  // The stored loop end is inclusive and the reported one exclusive: 1999 becomes 2000, and
  // 0xFFFFFFFF needs 64 bits. A unity note of 200 gives no root, and a loop with start equal to
  // end is dropped. A 36-byte body still yields the root; a 34-byte one is passed over for the
  // next smpl. A chunk claiming more bytes than the file holds gives nothing, even if its root
  // field is present.
  const Case cases[] = {
      {"loop", good, std::pair<uint64_t, uint64_t>(1000, 2000), 60},
      {"high unity", riff(kFmt + chunk("smpl", smpl(200, 1, 10, 20))), std::pair<uint64_t, uint64_t>(10, 21), std::nullopt},
      {"no loops", riff(kFmt + chunk("smpl", smpl(64, 0, 10, 20))), std::nullopt, 64},
      {"end before start", riff(chunk("smpl", smpl(64, 1, 20, 20))), std::nullopt, 64},
      {"end at the top", riff(chunk("smpl", smpl(1, 1, 0, 0xFFFFFFFFu))), std::pair<uint64_t, uint64_t>(0, 0x100000000ull), 1},
      {"short smpl", riff(chunk("smpl", smpl(61, 1, 1, 2).substr(0, 36))), std::nullopt, 61},
      {"too short smpl", riff(chunk("smpl", smpl(61, 1, 1, 2).substr(0, 34)) + chunk("smpl", smpl(62, 0, 0, 0))), std::nullopt, 62},
      {"only the first", riff(chunk("smpl", smpl(5, 0, 0, 0)) + chunk("smpl", smpl(6, 1, 1, 9))), std::nullopt, 5},
      {"not riff", "RIFX" + good.substr(4), std::nullopt, std::nullopt},
      {"not wave", good.substr(0, 8) + "AVI " + good.substr(12), std::nullopt, std::nullopt},
      {"empty", "", std::nullopt, std::nullopt},
      {"header only", good.substr(0, 11), std::nullopt, std::nullopt},
      {"truncated smpl", good.substr(0, good.size() - 20), std::nullopt, std::nullopt},
      {"lying data size", riff(chunk("data", "abcd", 0xFFFFFFF0u) + chunk("smpl", smpl(60, 1, 1, 2))), std::nullopt, std::nullopt},
      {"lying smpl size", riff(chunk("smpl", smpl(60, 1, 1, 2), 0x7FFFFFFFu)), std::nullopt, std::nullopt},
      {"huge smpl read in part", riff(chunk("smpl", smpl(60, 1, 1, 2) + std::string(5000, '\0'))), std::pair<uint64_t, uint64_t>(1, 3), 60},
  };
  for (const Case& c : cases) {
    fs::path p = dir / (std::string(c.name) + ".wav");
    write_bytes(p, c.bytes);
    sfz::WavInfo info = sfz::wav_info(p);
    EXPECT_EQ(info.loop_points, c.loop) << c.name;
    EXPECT_EQ(info.root_note, c.root) << c.name;
  }
  // More than 64 chunks before the smpl chunk: it is never reached.
  std::string many;
  // Each junk chunk takes 10 bytes, 8 of header and 2 of body. The smpl chunk is therefore the
  // 65th here, and substr(10) below removes exactly one junk chunk, making it the 64th, which is
  // still read.
  for (int i = 0; i < 64; ++i) many += chunk("junk", "ab");
  write_bytes(dir / "many.wav", riff(many + chunk("smpl", smpl(60, 0, 0, 0))));
  EXPECT_FALSE(sfz::wav_info(dir / "many.wav").root_note);
  write_bytes(dir / "63.wav", riff(many.substr(10) + chunk("smpl", smpl(60, 0, 0, 0))));
  EXPECT_EQ(sfz::wav_info(dir / "63.wav").root_note, 60);
  EXPECT_FALSE(sfz::wav_info(dir / "absent.wav").root_note);
  // A folder, like an absent file, gives empty info instead of an error.
  EXPECT_FALSE(sfz::wav_info(dir.path).root_note);
}

TEST(SfzLicense, ClassificationAndParentFolders) {
  const std::string by4 = "This work is licensed under the Creative Commons Attribution 4.0 International License.";
  const std::string cc0 = "These samples are released under a public domain dedication.";
  struct Case {
    std::vector<std::pair<const char*, std::string>> files;
    std::optional<std::string> id;
  };
  // The CC0 pair is written in both orders because the listing order of a folder is not fixed. In
  // the last case the CC0 text sits in notes.txt, a name that is not looked at, and the readme
  // alone names no licence.
  const Case cases[] = {
      {{{"LICENSE", by4}, {"README.md", cc0}}, "CC0-1.0"},
      {{{"README.md", cc0}, {"LICENSE", by4}}, "CC0-1.0"},
      {{{"Licence.txt", "cc by 3.0 applies"}}, "CC-BY-3.0"},
      {{{"license.txt", "CC BY 3.0"}, {"copying", "CC-BY 4.0"}}, "CC-BY-4.0"},
      {{{"readme", "hello"}, {"notes.txt", "CC0"}}, std::nullopt},
  };
  for (const Case& c : cases) {
    // A CC0 finding wins whichever file the folder lists first.
    TempDir dir;
    for (const auto& [name, text] : c.files) write_bytes(dir / name, text);
    EXPECT_EQ(sfz::detect_license(dir.path).id, c.id) << c.files[0].first;
  }

  TempDir lib;
  fs::create_directories(lib / "Programs/Sub");
  // A folder whose name looks like a licence file must not be counted; the size check below
  // expects LICENSE.txt alone.
  fs::create_directories(lib / "License.d");
  write_bytes(lib / "LICENSE.txt", by4);
  auto up = sfz::detect_license(lib / "Programs/Sub");
  EXPECT_EQ(up.id, "CC-BY-4.0");
  // ASSERT stops the test here, so files[0] is never read from an empty list.
  ASSERT_EQ(up.files.size(), 1u);
  EXPECT_EQ(up.files[0].filename(), "LICENSE.txt");
  // This readme is nearer to Sub than LICENSE.txt, so the climb ends here although its text names
  // no licence.
  write_bytes(lib / "Programs/readme.txt", "no licence here");
  auto near = sfz::detect_license(lib / "Programs/Sub");
  EXPECT_EQ(near.id, std::nullopt);  // the first folder with files wins
  EXPECT_EQ(near.files.size(), 1u);

  // Only the first 1 MiB of a file is read.
  TempDir big;
  // " CC0" begins right after the first 1 MiB and is not seen; with four fewer x's below, it ends
  // exactly at the limit and is found.
  write_bytes(big / "README", std::string(size_t(1) << 20, 'x') + " CC0");
  EXPECT_EQ(sfz::detect_license(big.path).id, std::nullopt);
  write_bytes(big / "README", std::string((size_t(1) << 20) - 4, 'x') + " CC0");
  EXPECT_EQ(sfz::detect_license(big.path).id, "CC0-1.0");
}

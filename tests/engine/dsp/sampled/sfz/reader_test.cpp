// SFZ texts written by the test: preprocessing (macros, includes and their limits), tokens and the
// section walk, control offsets.
#include "engine/dsp/sampled/sfz/reader.h"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <fmt/format.h>
#include <string>

#include "tests/engine/assets/fixtures.h"
#include "tests/support/fifo.h"
#include "tests/support/sanitizers.h"

namespace sfz = dsp::sampled::sfz;
namespace fs = std::filesystem;
using fixtures::TempDir;
using fixtures::write_bytes;

namespace {

// Parses one SFZ text written into its own folder.
util::Result<sfz::Parsed> parse_text(const TempDir& dir, const std::string& text) {
  // The name is fixed, so a second call in the same folder replaces the first text. Results are
  // still compared after that, so they must not depend on the file.
  write_bytes(dir / "i.sfz", text);
  return sfz::parse(dir / "i.sfz");
}

// Uses EXPECT because ASSERT macros need a function returning void. The region comes back by
// value, so it outlives the temporary result that callers such as the macro table pass in; with no
// region, at(0) throws and the test fails.
sfz::Region only_region(const util::Result<sfz::Parsed>& r) {
  EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error());
  EXPECT_EQ(r->regions.size(), 1u);
  return r->regions.at(0);
}

}  // namespace

TEST(SfzPreprocess, IncludeDepthMissingFilesAndUnreadableTop) {
  TempDir dir;
  // A file that includes itself is stopped by the depth limit alone, and the error names the file
  // that was refused.
  write_bytes(dir / "self.sfz", "#include \"self.sfz\"\n");
  auto self = sfz::parse(dir / "self.sfz");
  ASSERT_FALSE(self.ok());
  EXPECT_EQ(self.error(), "#include nests too deep at " + (dir / "self.sfz").string());

  // The top file and 16 nested includes below it: the deepest one holds the region.
  for (int i = 0; i < 16; ++i)
    write_bytes(dir / fmt::format("c{}.sfz", i), fmt::format("#include \"c{}.sfz\"\n", i + 1));
  // c0 is the top file at depth 0, c1 is at depth 1, and so on, which puts c16 at depth 16, the
  // last level allowed.
  write_bytes(dir / "c16.sfz", "<region> sample=deep.wav\n");
  auto chain = sfz::parse(dir / "c0.sfz");
  ASSERT_TRUE(chain.ok()) << chain.error();
  ASSERT_EQ(chain->regions.size(), 1u);
  EXPECT_EQ(chain->regions[0].opcodes().at("sample"), "deep.wav");
  // One more level fails.
  write_bytes(dir / "c16.sfz", "#include \"c17.sfz\"\n");
  // c17 would be at depth 17. It exists and is well formed, so depth is the only reason to refuse
  // it, and the error names c17 rather than c16, which includes it.
  write_bytes(dir / "c17.sfz", "<region> sample=deep.wav\n");
  auto too_deep = sfz::parse(dir / "c0.sfz");
  ASSERT_FALSE(too_deep.ok());
  EXPECT_EQ(too_deep.error(), "#include nests too deep at " + (dir / "c17.sfz").string());

  // A missing include is only a note: the parse succeeds and goes on with the region on the next
  // line.
  auto missing = parse_text(dir, "#include \"nope.sfz\"\n<region> sample=a.wav\n");
  ASSERT_TRUE(missing.ok());
  EXPECT_EQ(missing->notes, std::vector<std::string>{"#include \"nope.sfz\" not found"});
  EXPECT_EQ(missing->regions.size(), 1u);

  // A top file that cannot be read is an error, unlike a missing include. The message ends with
  // the system's own reason, so a folder gives a different text from an absent file.
  auto unreadable = sfz::parse(dir / "absent.sfz");
  ASSERT_FALSE(unreadable.ok());
  EXPECT_EQ(unreadable.error(), "cannot read " + (dir / "absent.sfz").string() + ": No such file or directory");
  auto folder = sfz::parse(dir.path);
  ASSERT_FALSE(folder.ok());
  EXPECT_EQ(folder.error(), "cannot read " + dir.path.string() + ": Is a directory");
}

TEST(SfzPreprocess, IncludesFromTheRootThenTheFilesFolder) {
  TempDir dir;
  fs::create_directories(dir / "Programs");
  fs::create_directories(dir / "Programs/parts");
  write_bytes(dir / "Programs/parts/b.sfz", "<region> sample=from_b.wav\n");
  // Programs/b.sfz does not exist, so the lookup from the root misses and only the folder of a.sfz
  // can supply the file.
  write_bytes(dir / "Programs/parts/a.sfz", "#include \"b.sfz\"\n");  // found in its own folder
  // The backslash has to count as a folder separator, or parts/a.sfz would not be found on a
  // system that separates with slashes.
  write_bytes(dir / "Programs/top.sfz", "#include \"parts\\a.sfz\"\n");  // found from the root
  auto r = sfz::parse(dir / "Programs/top.sfz");
  ASSERT_TRUE(r.ok()) << r.error();
  ASSERT_EQ(r->regions.size(), 1u);
  EXPECT_EQ(r->regions[0].opcodes().at("sample"), "from_b.wav");
  // The directory reported is that of the top file, even though the only region came from
  // Programs/parts.
  EXPECT_EQ(r->dir, (dir / "Programs").string());
}

TEST(SfzPreprocess, MacroTable) {
  struct Case {
    const char* text;
    const char* sample;
  };
  // The longest defined name wins whatever the order of the defines: $ROOTX gives rx, while $ROOTY
  // matches only $ROOT and keeps its Y. Unknown names stay as written. A value is expanded when it
  // is defined, so $B keeps the 1 that $A had then, and $A$B gives 21 after $A becomes 2.
  const Case cases[] = {
      {"#define $ROOT samples/\n<region> sample=$ROOT/a.wav\n", "samples//a.wav"},
      {"#define $ROOT r\n#define $ROOTX rx\n<region> sample=$ROOTX.wav\n", "rx.wav"},
      {"#define $ROOTX rx\n#define $ROOT r\n<region> sample=$ROOTY.wav\n", "rY.wav"},
      {"#define $ROOT r\n<region> sample=$NOPE/a.wav\n", "$NOPE/a.wav"},
      {"#define $ x\n<region> sample=$x.wav\n", "$x.wav"},
      {"#define $A one\n#define $B $A-two\n<region> sample=$B\n", "one-two"},
      {"#define $A 1\n#define $B $A\n#define $A 2\n<region> sample=$A$B\n", "21"},
      {"#define $$DOUBLE d\n<region> sample=$DOUBLE\n", "d"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    EXPECT_EQ(only_region(parse_text(dir, c.text)).opcodes().at("sample"), c.sample) << c.text;
  }

  sfz::Defines defines;
  std::string out;
  std::vector<std::string> notes;
  sfz::Bounds bounds;
  TempDir dir;
  write_bytes(dir / "d.sfz", "#define $V 1\n#define $W w\n#define $V 2\n#define $ x\n#define $U $V$W\n");
  // A false result means success here, the reverse of ok() on a parse result. The table, the
  // output and the notes are filled through the arguments.
  ASSERT_FALSE(sfz::preprocess(dir / "d.sfz", dir.path, defines, out, 0, notes, bounds));
  // $V holds its later value, the define with an empty name adds no entry, and $U was expanded
  // after the second $V, hence 2w.
  EXPECT_EQ(defines, (sfz::Defines{{"W", "w"}, {"V", "2"}, {"U", "2w"}}));
  // Define lines leave nothing behind, not even their line breaks.
  EXPECT_EQ(out, "");
  // Read left to right: a, $W gives w, $V gives 2, a lone $ stays, $V gives 2 again, z stays, and
  // the closing $ has no name after it and stays too.
  EXPECT_EQ(sfz::substitute("a$W$V$$Vz$", defines), "aw2$2z$");
  EXPECT_EQ(sfz::substitute("$W", {}), "$W");
}

TEST(SfzParse, TokensSectionsAndLineStructure) {
  TempDir dir;
  // Header and opcode names are lowercased but values keep their case. A value may hold blanks:
  // the sample name runs on until the next name followed by an equals sign.
  const auto piano =
      only_region(parse_text(dir, "<Region> LoKey=c4 SAMPLE=My Piano C4.wav pitch_keycenter=60\n"));
  EXPECT_EQ(piano.opcodes(), (std::map<std::string, std::string>{
                               {"lokey", "c4"}, {"sample", "My Piano C4.wav"}, {"pitch_keycenter", "60"}}));

  // Alternative spellings are stored under one name each, so a lookup of loop_start or group also
  // finds loopstart or polyphony_group.
  const auto aliases = only_region(
      parse_text(dir, "<region> loopstart=100 LoopEnd=200 loopmode=loop_continuous polyphony_group=2\n"));
  EXPECT_EQ(aliases.opcodes(), (std::map<std::string, std::string>{
                                 {"loop_start", "100"}, {"loop_end", "200"}, {"loop_mode", "loop_continuous"},
                                 {"group", "2"}}));

  // The innermost level that sets an opcode wins. The first region sets no volume and takes -3
  // from the group rather than -6 from the global; the second one's own 0 beats both. Several
  // headers may share a line.
  auto levels = parse_text(dir, "<global> volume=-6 <group> volume=-3 <region> sample=a.wav <region> sample=b.wav volume=0");
  ASSERT_TRUE(levels.ok());
  ASSERT_EQ(levels->regions.size(), 2u);
  EXPECT_EQ(levels->regions[0].opcodes().at("volume"), "-3");
  EXPECT_EQ(levels->regions[1].opcodes().at("volume"), "0");

  // A new global section starts afresh: it drops the earlier global opcodes and also the master
  // and group below it, so the second region inherits b and nothing else.
  auto cleared = parse_text(dir,
                            "<global> a=1\n<master> m=1\n<group> g=1\n<region> sample=x\n"
                            "<global> b=2\n<region> sample=y\n");
  ASSERT_TRUE(cleared.ok());
  ASSERT_EQ(cleared->regions.size(), 2u);
  EXPECT_EQ(cleared->regions[0].opcodes(),
            (std::map<std::string, std::string>{{"a", "1"}, {"m", "1"}, {"g", "1"}, {"sample", "x"}}));
  EXPECT_EQ(cleared->regions[1].opcodes(), (std::map<std::string, std::string>{{"b", "2"}, {"sample", "y"}}));

  // Opcodes ahead of the first header reach later regions, and words without an equals sign are
  // ignored. Opcodes under a skipped header are dropped, also on the next line, as hicc64 is.
  // Header names are trimmed and lowercased before counting, so "<Curve >" is the third curve.
  auto loose = parse_text(dir,
                          "volume=4\njunk words\n<curve> v000=0 <region> sample=a.wav <curve> v127=1\n"
                          "<effect> type=x <midi> <Curve >\nhicc64=3");
  ASSERT_TRUE(loose.ok());
  ASSERT_EQ(loose->regions.size(), 1u);
  EXPECT_EQ(loose->regions[0].opcodes(), (std::map<std::string, std::string>{{"volume", "4"}, {"sample", "a.wav"}}));
  EXPECT_EQ(loose->skipped_headers, (std::map<std::string, int>{{"curve", 3}, {"effect", 1}, {"midi", 1}}));

  // A block comment over three lines, a line comment, a byte-order mark and CRLF line ends.
  const std::string plain = "<region> sample=a.wav\n#define $N 5\n<region> lokey=$N\n";
  const std::string noisy =
      "\xEF\xBB\xBF<region> sample=a.wav /* one\r\ntwo\r\nthree */ // trailing\r\n#define $N 5\r\n<region> lokey=$N\r\n";
  auto a = parse_text(dir, plain);
  auto b = parse_text(dir, noisy);
  ASSERT_TRUE(a.ok() && b.ok());
  ASSERT_EQ(b->regions.size(), 2u);
  EXPECT_EQ(a->regions[0].opcodes(), b->regions[0].opcodes());
  EXPECT_EQ(b->regions[1].opcodes().at("lokey"), "5");
  // A comment keeps its line breaks: the region after it is no longer part of the define line.
  auto lines = parse_text(dir, "#define $N 7 /*\n*/ <region> lokey=$N\n");
  EXPECT_EQ(only_region(lines).opcodes().at("lokey"), "7");
  sfz::Defines defines;
  std::string out;
  std::vector<std::string> notes;
  sfz::Bounds bounds;
  write_bytes(dir / "c.sfz", "a\n/* x\ny\nz */b\n/* open\nc\n");
  ASSERT_FALSE(sfz::preprocess(dir / "c.sfz", dir.path, defines, out, 0, notes, bounds));
  // The closed comment gives way to its two line breaks, which puts b on the fourth line. The
  // unclosed one swallows the rest of the file, line breaks included.
  EXPECT_EQ(out, "a\n\n\nb\n");

  // Malformed text never fails: an unterminated header takes the rest of its line.
  auto open_header = parse_text(dir, "<region sample=a.wav\n<region> <group\nx=1");
  // The first line becomes one unknown header whose name is all the text after the bracket. The
  // unclosed group at the end is still recognised as a group, so it is not counted as skipped, and
  // x=1 goes to it and not to the region.
  ASSERT_TRUE(open_header.ok());
  EXPECT_EQ(open_header->regions.size(), 1u);
  EXPECT_EQ(open_header->skipped_headers, (std::map<std::string, int>{{"region sample=a.wav", 1}}));
}

TEST(SfzParse, ControlOffsetsAndPathPrefix) {
  TempDir dir;
  auto r = parse_text(dir,
                      "<region> sample=before.wav\n"
                      "<control> default_path=Samples\\Piano\\ octave_offset=1 note_offset=-2\n"
                      "<region> sample=c4.wav\n<control> octave_offset=x\n<region> sample=d4.wav\n");
  ASSERT_TRUE(r.ok());
  ASSERT_EQ(r->regions.size(), 3u);
  EXPECT_EQ(r->regions[0].path_prefix, "");
  EXPECT_EQ(r->regions[0].key_offset, 0);
  // Backslashes become slashes in the prefix, while the control map checked below keeps the text
  // as written.
  EXPECT_EQ(r->regions[1].path_prefix, "Samples/Piano/");
  // One octave of 12 keys less 2 gives 10. Control values apply to the regions after them, so the
  // first region keeps 0 and an empty prefix.
  EXPECT_EQ(r->regions[1].key_offset, 10);
  // The second control section sets only octave_offset; note_offset keeps its -2 from the first,
  // giving 0 * 12 - 2.
  EXPECT_EQ(r->regions[2].key_offset, -2);  // the bad octave counts 0
  EXPECT_EQ(r->control, (std::map<std::string, std::string>{
                            {"default_path", "Samples\\Piano\\"}, {"octave_offset", "x"}, {"note_offset", "-2"}}));

  struct Case {
    const char* control;
    int32_t key_offset;
  };
  // The sum must be formed in a type wider than 32 bits, or limited at each step, because octaves
  // times 12 can overflow. In the third row the total is 2147483648, one past the largest value,
  // and is held at INT32_MAX.
  const Case saturating[] = {
      {"octave_offset=2147483647", INT32_MAX},
      {"octave_offset=-2147483648 note_offset=-5", INT32_MIN},
      {"octave_offset=178956970 note_offset=8", INT32_MAX},  // 2147483640 + 8
      {"octave_offset=2147483648", 0},                         // not an i32: counts 0
  };
  for (const Case& c : saturating) {
    auto s = parse_text(dir, std::string("<control> ") + c.control + "\n<region> sample=a.wav\n");
    EXPECT_EQ(only_region(s).key_offset, c.key_offset) << c.control;
  }
}

TEST(SfzParse, IncludesResolveFromTheRootOrTheFolderWhereverTheyPoint) {
  TempDir elsewhere;
  TempDir root;
  const fs::path inst = root / "inst";
  fs::create_directories(inst / "a/b/c");
  write_bytes(elsewhere / "shared.sfz", "<region> sample=shared.wav\n");
  write_bytes(root / "x.sfz", "<region> sample=above.wav\n");
  const std::string abs = (elsewhere / "shared.sfz").string();
  write_bytes(inst / "top.sfz", "#include \"" + abs + "\"\n#include \"../x.sfz\"\n#include \"../../gone.sfz\"\n"
                                "<region> sample=ok.wav\n");
  // Included regions land where their include line stands, so the order is shared, above, ok. The
  // missing file between them leaves a note and stops nothing.
  auto r = sfz::parse(inst / "top.sfz");
  ASSERT_TRUE(r.ok()) << r.error();
  ASSERT_EQ(r->regions.size(), 3u);
  EXPECT_EQ(r->regions[0].opcodes().at("sample"), "shared.wav");
  EXPECT_EQ(r->regions[1].opcodes().at("sample"), "above.wav");
  EXPECT_EQ(r->regions[2].opcodes().at("sample"), "ok.wav");
  EXPECT_EQ(r->notes, std::vector<std::string>{"#include \"../../gone.sfz\" not found"});

  // An include below the top file is looked up from the top file's folder first, then from its own.
  write_bytes(inst / "a/b/c/deep.sfz", "#include \"..\\..\\..\\..\\x.sfz\"\n#include \"here.sfz\"\n");
  // The root here is inst/a, since top2.sfz lies there. Four steps up from it leave the temporary
  // folder, but four steps up from inst/a/b/c reach the folder with x.sfz. here.sfz likewise
  // exists only beside deep.sfz.
  write_bytes(inst / "a/b/c/here.sfz", "<region> sample=here.wav\n");
  write_bytes(inst / "a/top2.sfz", "#include \"b/c/deep.sfz\"\n");
  auto d = sfz::parse(inst / "a/top2.sfz");
  ASSERT_TRUE(d.ok()) << d.error();
  ASSERT_EQ(d->regions.size(), 2u);
  EXPECT_EQ(d->regions[0].opcodes().at("sample"), "above.wav");
  EXPECT_EQ(d->regions[1].opcodes().at("sample"), "here.wav");
  EXPECT_TRUE(d->notes.empty());

  // A linked folder is followed.
  TempDir linked;
  fs::create_directory_symlink(elsewhere.path, linked / "elsewhere");
  // The include spells the folder with a capital E and the link does not, so on a case-sensitive
  // file system the lookup must ignore case as well as follow the link.
  write_bytes(linked / "top.sfz", "#include \"Elsewhere/shared.sfz\"\n");
  auto l = sfz::parse(linked / "top.sfz");
  ASSERT_TRUE(l.ok());
  ASSERT_EQ(l->regions.size(), 1u);
  EXPECT_TRUE(l->notes.empty());
}

TEST(SfzParse, IncludeAndMacroGrowthIsBounded) {
  using clock = std::chrono::steady_clock;
  TempDir dir;
  // 17 files, each including the next twice: 2^16 reads unless capped.
  for (int i = 0; i < 16; ++i)
    write_bytes(dir / fmt::format("g{}.sfz", i),
                fmt::format("#include \"g{0}.sfz\"\n#include \"g{0}.sfz\"\n", i + 1));
  // g16 is at depth 16, which is still allowed, so the depth limit cannot end this parse; only the
  // cap on the number of includes can.
  write_bytes(dir / "g16.sfz", "<region> sample=a.wav\n");
  auto start = clock::now();
  auto fan = sfz::parse(dir / "g0.sfz");
  ASSERT_FALSE(fan.ok());
  EXPECT_TRUE(fan.error().starts_with("more than 1024 #include files at ")) << fan.error();
  EXPECT_LT(clock::now() - start, std::chrono::seconds(5));

  std::string doubling = "#define $V0 0123456789abcdef\n";
  // $V0 has 16 characters and each step doubles that, so $V22 would already be 64 MiB and $V40 16
  // TiB. Define lines produce no output, so the bound has to cover the values as they are
  // expanded, before they are built in full.
  for (int i = 1; i <= 40; ++i) doubling += fmt::format("#define $V{} $V{}$V{}\n", i, i - 1, i - 1);
  doubling += "<region> sample=$V40\n";
  start = clock::now();
  write_bytes(dir / "m.sfz", doubling);
  auto macro = sfz::parse(dir / "m.sfz");
  ASSERT_FALSE(macro.ok());
  EXPECT_EQ(macro.error(), "the SFZ text grows past 64 MiB at " + (dir / "m.sfz").string());
  EXPECT_LT(clock::now() - start, std::chrono::seconds(5));

  // One macro repeated on many lines grows the output instead.
  std::string lines = "#define $V " + std::string(1 << 20, 'x') + "\n";
  // Each line expands to 1 MiB plus three bytes, so the 64th line crosses the bound, though the
  // file and its one macro are small.
  for (int i = 0; i < 80; ++i) lines += "a=$V\n";
  write_bytes(dir / "o.sfz", lines);
  auto out = sfz::parse(dir / "o.sfz");
  ASSERT_FALSE(out.ok());
  EXPECT_EQ(out.error(), "the SFZ text grows past 64 MiB at " + (dir / "o.sfz").string());
}

// Files whose cost would grow faster than their size: each answers at once, as an import or a
// refusal, and the regions share what they inherit.
TEST(SfzParse, InheritedOpcodesManyDefinesAndLargeIncludesCostTheirText) {
  using clock = std::chrono::steady_clock;
  // Two seconds of a plain build; a sanitizer build checks every access and takes longer.
  const auto bound = testing_support::kSlowdown * std::chrono::seconds(2);
  TempDir dir;
  // Distinct names of letters only, so that each is a class of its own.
  const auto name = [](int i) {
    // Writes i in base 26 with the lowest digit first: 27 becomes "obb". The last digit written is
    // not zero, so no two numbers share a name.
    std::string n = "o";
    for (; i > 0; i /= 26) n += char('a' + i % 26);
    return n;
  };
  std::string inherited = "<global>";
  for (int i = 0; i < 4000; ++i) inherited += fmt::format(" {}=1", name(i));
  inherited += "\n";
  std::string shared = inherited, fresh_groups = inherited;
  // The first text hangs all regions under the same levels. The second opens a new group for each
  // region, which must not copy the 4000 global opcodes each time: that would be 16 million
  // entries.
  for (int i = 0; i < 4000; ++i) {
    shared += "<region>sample=a.wav\n";
    fresh_groups += "<group><region>sample=a.wav\n";
  }
  for (const std::string* text : {&shared, &fresh_groups}) {
    const auto start = clock::now();
    auto r = parse_text(dir, *text);
    ASSERT_TRUE(r.ok());
    EXPECT_LT(clock::now() - start, bound);
    ASSERT_EQ(r->regions.size(), 4000u);
    const sfz::Region& first = r->regions.front();
    const sfz::Region& last = r->regions.back();
    // One global level, held by every region, with all 4000 opcodes.
    ASSERT_TRUE(first.inherited && last.inherited);
    // Compares pointers, not contents. From the group a region inherits, two steps outward pass
    // the master and reach the global level.
    EXPECT_EQ(first.inherited->outer->outer, last.inherited->outer->outer);
    EXPECT_EQ(first.inherited->outer->outer->opcodes.size(), 4000u);
    // The 4000 inherited opcodes and the region's own sample, merged into one map.
    EXPECT_EQ(last.opcodes().size(), 4001u);
    ASSERT_TRUE(last.find(name(3999)));
    EXPECT_EQ(*last.find(name(3999)), "1");
  }

  // 60,000 defines, the last one used.
  std::string defines;
  for (int i = 0; i < 60000; ++i) defines += fmt::format("#define $d{} v{}\n", i, i);
  defines += "<region> sample=$d59999.wav lokey=$d7x\n";
  auto start = clock::now();
  const auto many = only_region(parse_text(dir, defines));
  EXPECT_LT(clock::now() - start, bound);
  // $d5, $d59, $d599 and $d5999 are defined too, and the longest name must still win. In $d7x the
  // x belongs to no defined name and stays as text.
  EXPECT_EQ(*many.find("sample"), "v59999.wav");
  EXPECT_EQ(*many.find("lokey"), "v7x");

  // An 8 MB file included 1024 times, and a 32 MB file including itself: what one parse reads
  // in all is held to 64 MiB.
  const std::string big = "// " + std::string(8'000'000, 'x') + "\n";
  write_bytes(dir / "big.sfz", big);
  std::string includes;
  for (int i = 0; i < 1024; ++i) includes += "#include \"big.sfz\"\n";
  write_bytes(dir / "many.sfz", includes);
  start = clock::now();
  // Eight reads come to about 64.0 million bytes, under the bound of 67,108,864, and the ninth
  // passes it. The file is one long comment that adds next to no output, so the bytes read must be
  // counted as well. The 1024 includes are within their own cap.
  auto many_includes = sfz::parse(dir / "many.sfz");
  ASSERT_FALSE(many_includes.ok());
  EXPECT_EQ(many_includes.error(), "the SFZ and its #include files pass 64 MiB in all at " + (dir / "big.sfz").string());
  EXPECT_LT(clock::now() - start, bound);

  // Two reads make about 64 million bytes and the third passes the bound, long before the depth
  // limit would answer.
  write_bytes(dir / "self.sfz", "#include \"self.sfz\"\n// " + std::string(32'000'000, 'x'));
  start = clock::now();
  auto self = sfz::parse(dir / "self.sfz");
  ASSERT_FALSE(self.ok());
  EXPECT_EQ(self.error(), "the SFZ and its #include files pass 64 MiB in all at " + (dir / "self.sfz").string());
  EXPECT_LT(clock::now() - start, bound);

  // A few includes of a small file are all read.
  write_bytes(dir / "one.sfz", "<region> sample=a.wav\n");
  // Repeated includes are not merged: each one contributes its region again.
  write_bytes(dir / "three.sfz", "#include \"one.sfz\"\n#include \"one.sfz\"\n#include \"one.sfz\"\n");
  auto three = sfz::parse(dir / "three.sfz");
  ASSERT_TRUE(three.ok()) << three.error();
  EXPECT_EQ(three->regions.size(), 3u);
}

TEST(SfzParse, APipeNamedAsAnIncludeIsNotOpened) {
  TempDir dir;
  // Opening a pipe for reading normally blocks until a writer appears, so the file type has to be
  // checked first. Unlike a missing include, one that exists but is not a regular file fails the
  // parse.
  const Fifo fifo(dir / "pipe.sfz");
  write_bytes(dir / "top.sfz", "#include \"pipe.sfz\"\n<region> sample=a.wav\n");
  const auto start = std::chrono::steady_clock::now();
  auto r = sfz::parse(dir / "top.sfz");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "cannot read " + fifo.path.string() + ": not a regular file");
}

// The preprocessor's bounds at their edges: exactly 1024 #include lines are read, the 1025th is
// refused; a text of exactly 64 MiB, its line breaks counted, is read, one byte more is refused.
TEST(SfzParse, TheIncludeCapAndTheSizeBoundHoldExactlyAtTheirLimits) {
  TempDir dir;
  write_bytes(dir / "one.sfz", "<region> sample=a.wav\n");
  for (const int n : {sfz::Bounds::kMaxIncludes, sfz::Bounds::kMaxIncludes + 1}) {
    std::string top;
    for (int i = 0; i < n; ++i) top += "#include \"one.sfz\"\n";
    write_bytes(dir / "top.sfz", top);
    const auto r = sfz::parse(dir / "top.sfz");
    if (n == sfz::Bounds::kMaxIncludes) {
      ASSERT_TRUE(r.ok()) << r.error();
      EXPECT_EQ(r->regions.size(), size_t(n));
    } else {
      ASSERT_FALSE(r.ok());
      // This error names the file holding the include line that was one too many, whereas the
      // depth error names the file that was not entered.
      EXPECT_EQ(r.error(), fmt::format("more than 1024 #include files at {}", (dir / "top.sfz").string()));
    }
  }

  // Lines of blanks after one region; the preprocessed text ends every line with a line break,
  // the last one too.
  const size_t limit = sfz::Bounds::kMaxBytes;
  const std::string head = "<region> sample=a.wav\n";
  const auto text_of = [&](size_t bytes, bool final_break) {
    std::string t = head;
    t.reserve(bytes);
    const std::string line = std::string(1023, ' ') + "\n";
    while (t.size() + line.size() <= bytes) t += line;
    // After the 22 bytes of the head and the full lines of 1024, about a thousand bytes remain for
    // each size used below, so there is a blank at the end for the final break to replace. The
    // length stays exactly as asked.
    t.append(bytes - t.size(), ' ');
    if (final_break) t.back() = '\n';
    return t;
  };
  struct Case {
    size_t bytes;
    bool final_break;
    bool read;
  };
  const Case cases[] = {
      {limit, true, true},        // exactly at the bound
      {limit - 1, false, true},   // the added final break brings it to the bound
      {limit, false, false},      // the added final break is one byte past it
      {limit + 1, true, false},   // the file itself is one byte past it
  };
  for (const Case& c : cases) {
    write_bytes(dir / "big.sfz", text_of(c.bytes, c.final_break));
    const auto r = sfz::parse(dir / "big.sfz");
    if (c.read) {
      ASSERT_TRUE(r.ok()) << c.bytes << ": " << r.error();
      EXPECT_EQ(r->regions.size(), 1u) << c.bytes;
    } else {
      ASSERT_FALSE(r.ok()) << c.bytes << " " << c.final_break;
      // A lone file one byte too long gets this message too, not the one about the SFZ and its
      // includes in all.
      EXPECT_EQ(r.error(), "the SFZ text grows past 64 MiB at " + (dir / "big.sfz").string());
    }
  }
}

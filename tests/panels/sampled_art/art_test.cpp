// The sample instrument's artwork: family defaults, the look derived from a manifest, the
// texture cache with its loader threads (one loader per key, limits, failures kept, no waiting on
// the GUI thread), the serif face added at run time, and what the painters record. One frame of
// heroes, thumbnails and gradients is rendered offscreen into build/artefacts/sampled_art.png.
#include <gtest/gtest.h>

#include <imgui.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "panels/sampled_art/art.h"
#include "panels/sampled_art/builtin.h"
#include "panels/theme/theme.h"
#include "panels/ui/fonts.h"
#include "panels/ui/headless.h"
#include "panels/ui/offscreen.h"
#include "panels/ui/recorder.h"
#include "tests/panels/png_fixture.h"

namespace {

namespace fs = std::filesystem;
namespace art = panels::sampled::art;
using dsp::sampled::format::Manifest;
using ui::Color;

// The base colour handed to Look::of when looks are derived; the shades expected below are stated
// for this base, so changing it means restating them.
const Color kBase = Color::hex(0x151619);

// One scratch folder per test, removed with everything in it when the object goes. Tests declare
// it before their ArtCache, so the cache is destroyed first and the files outlast its loaders.
struct TempDir {
  fs::path dir;
  TempDir() {
    static int n = 0;
    // The process id separates test binaries running at the same time, and the counter separates
    // several folders within one process.
    dir = fs::temp_directory_path() / ("kst-art-" + std::to_string(::getpid()) + "-" + std::to_string(n++));
    fs::create_directories(dir);
  }
  ~TempDir() { fs::remove_all(dir); }
  // `name` may hold subfolders, as in "inst/art/hero.jpg", so the parents are created first. The
  // stream is a temporary and closes at the end of its statement, so the bytes are in the file
  // before the path is returned.
  fs::path write(const std::string& name, std::span<const uint8_t> bytes) const {
    const fs::path p = dir / name;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return p;
  }
};

// A flat grey PNG of w × h.
png_fixture::Bytes flat_png(uint32_t w, uint32_t h) {
  png_fixture::Spec s;
  s.width = w;
  s.height = h;
  // PNG colour type 0 is greyscale without alpha, so a row needs just one byte per pixel here: w
  // bytes of 0x80, h times over.
  s.colour = 0;
  s.rows.assign(h, png_fixture::Bytes(size_t(w), 0x80));
  return png_fixture::encode(s);
}

// The 3000 × 1500 one, encoded once.
const png_fixture::Bytes& big_png() {
  static const png_fixture::Bytes b = flat_png(3000, 1500);
  return b;
}

// A 1 × 1 PNG whose header claims w × h: refused on its header, before any decoding.
png_fixture::Bytes claimed_png(uint32_t w, uint32_t h) {
  png_fixture::Bytes b = flat_png(1, 1);
  // A PNG starts with an 8-byte signature, then the header chunk's 4-byte length and 4-byte type,
  // which puts the width at offset 16 and the height at 20, both big-endian. For h = 9000 (0x2328)
  // the bytes 20 to 23 become 00 00 23 28. The chunk's checksum is not recomputed.
  for (int i = 0; i < 4; ++i) {
    b[size_t(16 + i)] = uint8_t(w >> (24 - 8 * i));
    b[size_t(20 + i)] = uint8_t(h >> (24 - 8 * i));
  }
  return b;
}

// A drawing context for the GUI thread's calls: a recorder (with fonts when given), headless
// textures and a font adder that queues what the loader hands it.
struct Gui : ui::FontAdder {
  // The recorder refers to the given font set rather than a snapshot of it: families added to the
  // set later become visible through this Gui, which the serif test relies on. The set must
  // therefore outlive the Gui.
  explicit Gui(const ui::FontSet* fonts = nullptr) : rec(fonts) {}
  ui::Recorder rec;
  ui::Memory memory;
  ui::Input input;
  bool repaint = false;
  ui::HeadlessTextures textures;
  // Each call builds a fresh Ui, like the start of a new frame, while the memory, input, repaint
  // flag and textures live in the Gui and carry over between calls.
  ui::Ui ui() {
    ui::Ui u(rec, memory, input, repaint);
    u.set_textures(&textures);
    u.set_font_adder(this);
    return u;
  }
  void add_family(std::string family, std::vector<uint8_t> bytes) override {
    // The font loader may call this from its own thread, hence the lock. Tests read `added`
    // without it, but only after wait_font() has returned.
    std::lock_guard lock(mutex);
    added.emplace_back(std::move(family), std::move(bytes));
  }
  std::mutex mutex;
  std::vector<std::pair<std::string, std::vector<uint8_t>>> added;
};

// Asks for `key` until it is decided (the loaders run meanwhile); answers the texture, if any.
std::optional<ui::Texture> settle(art::ArtCache& cache, Gui& g, const std::string& key, const art::ArtSource& src,
                                  uint32_t limit) {
  // The first request only registers the key and starts the loading; its answer is ignored. After
  // wait_idle() the second request, made on the calling thread, uploads the finished pixels and
  // returns the texture, or nothing if the load failed.
  cache.get(g.ui(), key, [&] { return src; }, limit);
  cache.wait_idle();
  return cache.get(g.ui(), key, [&] { return src; }, limit);
}

TEST(SampledArt, FamilyTextsPickTheirDefaultWhole) {
  // Letter case is ignored, but the text must match as a whole: "ORGAN" finds keys, while a
  // doubled inner space or a trailing space already falls back to generic, as do unknown and empty
  // texts.
  const std::pair<const char*, const char*> cases[] = {
      {"Electric Piano", "keys"}, {"electric  piano", "generic"}, {"bass ", "generic"}, {"Upright Bass", "bass"},
      {"", "generic"},           {"ORGAN", "keys"},               {"grand piano", "piano"}, {"Guitar", "guitar"},
      {"banjo", "generic"},
  };
  for (auto [text, name] : cases) EXPECT_EQ(art::default_for(text).name, name) << '"' << text << '"';
  // Every family name must itself lead to a default that has both pictures, so a fallback look
  // never lacks its bytes.
  for (const auto& f : art::kFamilyColors) {
    const art::FamilyArt& d = art::default_for(f.name);
    EXPECT_FALSE(d.hero.empty()) << f.name;
    EXPECT_FALSE(d.thumb.empty()) << f.name;
  }
}

TEST(SampledArt, TheBuiltInImagesAreJpegsOfTheirSizes) {
  for (const auto& f : art::kFamilyColors) {
    const std::string n(f.name);
    for (auto [kind, w, h] : {std::tuple{"-hero", art::kHeroWidth, art::kHeroHeight},
                              std::tuple{"-thumb", art::kThumbSide, art::kThumbSide}}) {
      std::span<const uint8_t> b = art::builtin_image(n + kind);
      // ASSERT rather than EXPECT, because the next lines index the first two bytes.
      ASSERT_GT(b.size(), 2u) << n << kind;
      EXPECT_EQ(b[0], 0xFF);  // JPEG start of image
      EXPECT_EQ(b[1], 0xD8);
      // A width limit of 0 leaves the picture unscaled, so the decoded size can be compared with
      // the stored one.
      auto img = art::load_picture(b, 0);
      ASSERT_TRUE(img) << img.error();
      EXPECT_EQ(img->width, w);
      EXPECT_EQ(img->height, h);
    }
  }
  // An unknown name is answered with an empty span, not with another picture or an error.
  EXPECT_TRUE(art::builtin_image("keys-backdrop").empty());
}

TEST(SampledArt, TheDefaultLooksKeepTheirAccentsAndGiveTheirShades) {
  const std::pair<const char*, uint32_t> shades[] = {
      {"bass", 0x181315}, {"guitar", 0x191615}, {"piano", 0x181616}, {"keys", 0x191514}, {"generic", 0x181819}};
  for (auto [name, shade] : shades) {
    Manifest m;
    m.family = name;
    // The manifest has no art section and the folder does not exist, so key, bytes, accent and
    // shade can only come from the family default.
    const art::Look look = art::Look::of("/nowhere", m, kBase);
    EXPECT_EQ(look.hero_key, std::string("bundled:") + name + "-hero");
    EXPECT_FALSE(look.hero_file);
    // Comparing the data pointers shows that the look points at the built-in bytes themselves
    // instead of holding a copy.
    EXPECT_EQ(look.hero_bytes.data(), art::default_for(name).hero.data());
    EXPECT_EQ(look.accent, theme::hex(art::default_for(name).accent)) << name;
    EXPECT_EQ(look.shade, Color::hex(shade)) << name;
  }
  // This accent already reads well enough, so it must come back bit for bit rather than slightly
  // lightened.
  EXPECT_EQ(art::contrast_accent(Color::hex(0x5E8AB2)), Color::hex(0x5E8AB2));
}

TEST(SampledArt, DarkAccentsAreLightenedInStepsUntilTheyRead) {
  struct Case {
    uint32_t in, out;
    int steps;
  };
  for (const Case& c : {Case{0x000000, 0x858585, 13}, Case{0x202020, 0x8B8B8B, 12}, Case{0x404040, 0x858585, 9},
                        Case{0x5B8DEF, 0x5B8DEF, 0}}) {
    // Starts at -1 so that a call which never writes the count cannot pass for the 0 steps
    // expected of 0x5B8DEF.
    int steps = -1;
    EXPECT_EQ(art::contrast_accent(Color::hex(c.in), &steps), Color::hex(c.out)) << std::hex << c.in;
    EXPECT_EQ(steps, c.steps) << std::hex << c.in;
  }
  // A malformed accent text reads as the hex fallback, which passes unchanged.
  Manifest m;
  m.art.emplace();
  m.art->accent = "#12";
  EXPECT_EQ(art::Look::of("/nowhere", m, kBase).accent, Color::hex(0x5B8DEF));
  // Black is well formed, so no fallback applies. It goes through the same lightening as the
  // direct call above and ends at the same 0x858585.
  m.art->accent = "#000000";
  EXPECT_EQ(art::Look::of("/nowhere", m, kBase).accent, Color::hex(0x858585));
}

TEST(SampledArt, TheDeepColourIsThePalettesDarkestFirstOnTies) {
  Manifest m;
  m.art.emplace();
  m.art->palette = {"#101010"};
  // One-colour palettes give the reference shades: with a single entry there is nothing to choose.
  const Color dark = art::Look::of("/nowhere", m, kBase).shade;
  m.art->palette = {"#404040"};
  const Color light = art::Look::of("/nowhere", m, kBase).shade;
  // If both references were equal, the comparisons that follow would hold whichever entry was
  // picked.
  ASSERT_NE(dark, light);
  // The darkest colour is not the first entry, so simply taking the front of the palette would
  // give `light` and fail.
  m.art->palette = {"#404040", "#101010", "#101010"};
  EXPECT_EQ(art::Look::of("/nowhere", m, kBase).shade, dark);
  // Equal luma, different colours: the first one wins.
  m.art->palette = {"#404040", "#000000", "#000000", "#101010"};
  const Color black = art::Look::of("/nowhere", m, kBase).shade;
  m.art->palette = {"#000000"};
  EXPECT_EQ(art::Look::of("/nowhere", m, kBase).shade, black);
}

TEST(SampledArt, AHeroFileCountsOnlyInsideTheInstrumentFolder) {
  TempDir t;
  const fs::path inst = t.dir / "inst";
  const fs::path own = t.write("inst/art/hero.jpg", art::builtin_image("bass-hero"));
  const fs::path outside = t.write("elsewhere.jpg", art::builtin_image("bass-hero"));
  // A folder with a picture's name: it exists inside the instrument folder, yet it is not a file
  // and must not count as a hero.
  fs::create_directories(inst / "art" / "folder.jpg");
  Manifest m;
  m.family = "Bass";
  m.art.emplace();
  // Both outside paths name a file that really exists, so they are refused for where they lie and
  // not for being missing. "art/../art/hero.jpg" contains a parent step but still resolves inside
  // the folder, so it counts.
  const std::pair<std::string, bool> cases[] = {
      {"art/hero.jpg", true},      {"art/missing.jpg", false}, {outside.string(), false},
      {"../elsewhere.jpg", false}, {"art/folder.jpg", false},  {"art/../art/hero.jpg", true},
  };
  for (const auto& [text, found] : cases) {
    m.art->hero = text;
    const art::Look look = art::Look::of(inst, m, kBase);
    EXPECT_EQ(look.hero_file.has_value(), found) << text;
    // A found file is cached under its own path, so instruments with different heroes get separate
    // slots. Everything else shares the family's "bundled:" key.
    EXPECT_EQ(look.hero_key, found ? look.hero_file->string() : "bundled:bass-hero") << text;
    // The built-in bytes are filled in even when a file was found.
    EXPECT_FALSE(look.hero_bytes.empty());
  }
  // A hero that does not exist draws the built-in one, not a failed slot.
  m.art->hero = "art/missing.jpg";
  const art::Look look = art::Look::of(inst, m, kBase);
  art::ArtCache cache;
  Gui g;
  EXPECT_TRUE(settle(cache, g, look.hero_key, look.hero_source(), art::kHeroLimit));
  EXPECT_EQ(cache.state("bundled:bass-hero"), art::Slot::State::Ready);
  (void)own;
}

TEST(SampledArt, ThumbSourcesAreTheFileOrTheBuiltInThumbnail) {
  // "organ" is looked up like a manifest family, so the key carries the resolved name keys, not
  // the text passed in.
  auto [key, src] = art::thumb_src(std::nullopt, "organ");
  EXPECT_EQ(key, "bundled:keys-thumb");
  EXPECT_EQ(std::get<std::span<const uint8_t>>(src).data(), art::builtin_image("keys-thumb").data());
  // No such file is created here: the path is taken over as it stands, and whether it can be read
  // only shows when the cache loads it.
  auto [fkey, fsrc] = art::thumb_src(fs::path("/lib/inst/thumb.png"), "organ");
  EXPECT_EQ(fkey, "/lib/inst/thumb.png");
  EXPECT_EQ(std::get<fs::path>(fsrc), fs::path("/lib/inst/thumb.png"));
}

TEST(SampledArt, OneLoaderPerKeyAndNothingAnsweredUntilItFinished) {
  art::ArtCache cache;
  Gui g;
  int asked = 0;
  // Counts how often the cache asks for a source. That should happen only for a key it does not
  // know yet, so the count shows whether a request was a fresh miss.
  auto src = [&] {
    ++asked;
    return art::ArtSource{art::builtin_image("piano-hero")};
  };
  // Two requests in one frame: one source asked, one job; neither answers a texture.
  EXPECT_FALSE(cache.get(g.ui(), "bundled:piano-hero", src, art::kHeroLimit));
  EXPECT_FALSE(cache.get(g.ui(), "bundled:piano-hero", src, art::kHeroLimit));
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(cache.loaders_started(), 1);
  cache.wait_idle();
  EXPECT_EQ(g.textures.made(), 0) << "the upload happens on the GUI thread's next request";
  auto t = cache.get(g.ui(), "bundled:piano-hero", src, art::kHeroLimit);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->name, "bundled:piano-hero");
  // Written as numbers: the hero keeps its full 1280 × 426, so kHeroLimit does not shrink the
  // built-in pictures.
  EXPECT_EQ(t->width, 1280);
  EXPECT_EQ(t->height, 426);
  EXPECT_TRUE(g.repaint) << "a finished loader asks for a frame";
  // A second instrument of the same family default is served by key, without reloading.
  EXPECT_TRUE(cache.get(g.ui(), "bundled:piano-hero", src, art::kHeroLimit));
  EXPECT_EQ(asked, 1);
  // The upload happened once; the later request reused the same texture.
  EXPECT_EQ(g.textures.made(), 1);
}

TEST(SampledArt, WideImagesAreScaledToTheWidthLimitNarrowOnesKept) {
  TempDir t;
  const fs::path big = t.write("big.png", big_png());
  const fs::path small = t.write("small.png", flat_png(100, 100));
  const fs::path thin = t.write("thin.png", flat_png(3000, 2));
  art::ArtCache cache;
  Gui g;
  struct Case {
    fs::path file;
    int w, h;
  };
  // The height follows the width: 3000 × 1500 becomes 192 wide and 1500 · 192 / 3000 = 96 high.
  // For the thin image 2 · 192 / 3000 is about 0.13, which must end as 1 and not as an empty
  // picture. The 100-wide one is under the limit and is not enlarged.
  for (const Case& c : {Case{big, 192, 96}, Case{small, 100, 100}, Case{thin, 192, 1}}) {
    auto tex = settle(cache, g, c.file.string(), c.file, art::kThumbLimit);
    ASSERT_TRUE(tex) << c.file;
    EXPECT_EQ(tex->width, c.w) << c.file;
    EXPECT_EQ(tex->height, c.h) << c.file;
  }
  // The scaled flat grey stays that grey.
  auto img = art::load_picture(big, art::kThumbLimit);
  ASSERT_TRUE(img);
  EXPECT_EQ(img->rgba[0], 0x80);
  // The source has no alpha channel, so decoding must fill it in as fully opaque.
  EXPECT_EQ(img->rgba[3], 0xFF);
}

TEST(SampledArt, BadImagesEndFailedAndAreNeverTriedAgain) {
  TempDir t;
  std::span<const uint8_t> jpg = art::builtin_image("guitar-hero");
  std::vector<uint8_t> corrupt(jpg.begin(), jpg.begin() + 600);  // the header, then the data cut off
  std::vector<uint8_t> garbage(jpg.begin(), jpg.end());
  // The first two bytes stay, so the file still starts like a JPEG and fails further in. Byte 2,
  // for example, becomes 74 (0x4A) where a marker would need 0xFF.
  for (size_t i = 2; i < 200; ++i) garbage[i] = uint8_t(i * 37);  // markers scrambled
  const fs::path cut = t.write("cut.jpg", corrupt);
  const fs::path scrambled = t.write("scrambled.jpg", garbage);
  const fs::path text = t.write("text.jpg", std::vector<uint8_t>{'h', 'e', 'l', 'l', 'o'});
  const fs::path empty = t.write("empty.png", {});
  fs::create_directories(t.dir / "folder.jpg");
  // An image beyond 8192 pixels on a side, and one beyond 64 MiB of pixels.
  const fs::path tall = t.write("tall.png", claimed_png(1, 9000));
  // Both sides are under 8192, but 8000 · 2200 · 4 is 70,400,000 bytes, above the 67,108,864 of 64
  // MiB, so only the total can refuse it.
  const fs::path huge = t.write("huge.png", claimed_png(8000, 2200));
  const fs::path files[] = {cut, scrambled, text, empty, t.dir / "folder.jpg", t.dir / "missing.jpg", tall, huge};
  art::ArtCache cache;
  Gui g;
  for (const fs::path& f : files) {
    int asked = 0;
    auto src = [&] {
      ++asked;
      return art::ArtSource{f};
    };
    cache.get(g.ui(), f.string(), src, art::kThumbLimit);
    cache.wait_idle();
    // Three more frames ask for the same key. The failed slot stays in the cache and answers
    // nothing, so `asked` remains 1 and a broken file costs one load instead of one per frame.
    for (int frame = 0; frame < 3; ++frame) EXPECT_FALSE(cache.get(g.ui(), f.string(), src, art::kThumbLimit)) << f;
    EXPECT_EQ(cache.state(f.string()), art::Slot::State::Failed) << f;
    EXPECT_EQ(asked, 1) << f;
  }
  // A failure is settled before any upload, so not one of the eight files reached the texture
  // maker.
  EXPECT_EQ(g.textures.made(), 0);
  // The reasons are clear texts.
  EXPECT_NE(art::load_picture(t.dir / "missing.jpg", 192).error().find("cannot read"), std::string::npos);
  // The text gives the size claimed in the header, although the file holds a single pixel.
  EXPECT_EQ(art::load_picture(tall, 192).error(), "image is 1x9000");
  EXPECT_EQ(art::load_picture(huge, 192).error(), "image is 8000x2200");
}

TEST(SampledArt, MissesNeverWaitOnTheDecodeAndAtMostFourLoadersRun) {
  TempDir t;
  const fs::path big = t.write("big.png", big_png());
  art::ArtCache cache;
  Gui g;
  // Eight misses of a large image: the GUI thread spends far less of its own CPU time on all of
  // them than one decode costs, so none of them decoded there (CPU time, not wall time, so a
  // loaded machine does not change the verdict).
  auto cpu = [] {
    // This clock counts the calling thread only, so the work of the loader threads does not enter
    // the measurement.
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
  };
  double t0 = cpu();
  // load_picture decodes on the calling thread, which gives the cost of one decode on this machine
  // as the yardstick.
  ASSERT_TRUE(art::load_picture(big, 192));
  const double one_decode = cpu() - t0;
  t0 = cpu();
  // Eight different keys for one file, because equal keys would share a slot and leave a single
  // job.
  for (int i = 0; i < 8; ++i)
    EXPECT_FALSE(cache.get(g.ui(), "big" + std::to_string(i), [&] { return art::ArtSource{big}; }, 192));
  // All eight requests together must stay under a quarter of one decode, so even one decode
  // slipping onto this thread would break the bound.
  EXPECT_LT(cpu() - t0, one_decode / 4);
  EXPECT_LE(cache.loaders_started(), 4);
  // Has to cover jobs still queued behind the running loaders too: with at most four loaders for
  // eight keys, the requests below expect every texture.
  cache.wait_idle();
  for (int i = 0; i < 8; ++i)
    EXPECT_TRUE(cache.get(g.ui(), "big" + std::to_string(i), [&] { return art::ArtSource{big}; }, 192)) << i;
}

TEST(SampledArt, TwentyMissesAnsweredWhileFramesDraw) {
  // The shape the thread sanitizer run checks: loaders store results while the GUI thread keeps
  // asking, uploading and painting.
  art::ArtCache cache;
  Gui g;
  std::vector<std::string> keys;
  for (int i = 0; i < 20; ++i) keys.push_back("k" + std::to_string(i));
  int ready = 0;
  // The frame count bounds the test: with at least 1 ms of sleep per frame, a load that never
  // finishes ends in a failed check instead of a hang.
  for (int frame = 0; frame < 2000 && ready < 20; ++frame) {
    // Counted anew in each frame, so 20 means that all keys were answered within the same frame,
    // not that each was answered at some time.
    ready = 0;
    g.rec.clear();
    for (size_t i = 0; i < keys.size(); ++i) {
      // Twenty keys over five families: each thumbnail is loaded under four keys, since the cache
      // goes by key and not by content.
      const auto& f = art::kFamilyColors[i % 5];
      auto tex = cache.get(g.ui(), keys[i], [&] { return art::ArtSource{art::default_for(f.name).thumb}; }, 192);
      // The pointer refers to the local optional and is valid only during this call. A key that is
      // not ready is painted as the placeholder, so no frame waits for it.
      art::thumb(g.rec, {{0, 0}, {40, 40}}, tex ? &*tex : nullptr);
      ready += tex ? 1 : 0;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(ready, 20);
}

TEST(SampledArt, WithoutSerifFilesNothingIsAnsweredAndTheLoaderRunsOnce) {
  art::ArtCache cache({"/nonexistent/NewYork.ttf", "/nonexistent/Georgia.ttf", "/nonexistent/DejaVuSerif.ttf"});
  Gui g;
  for (int i = 0; i < 5; ++i) {
    EXPECT_FALSE(cache.serif(g.ui()));
    EXPECT_TRUE(cache.font_loading());
  }
  // Without this wait the checks below could run before the loader had tried all three paths.
  cache.wait_font();
  EXPECT_FALSE(cache.serif(g.ui()));
  // When no path can be read, the adder is never called, so no empty family gets queued.
  EXPECT_TRUE(g.added.empty());
}

TEST(SampledArt, TheSerifFamilyIsAnsweredFromAFollowingFrame) {
  ImFontAtlas atlas;
  ui::FontSet fonts = ui::FontSet::build(atlas, std::array<float, 1>{14.0f});
  Gui g(&fonts);
  art::ArtCache cache;  // the system's paths: DejaVu Serif here
  EXPECT_FALSE(cache.serif(g.ui()));
  cache.wait_font();
  EXPECT_FALSE(cache.serif(g.ui())) << "not before the toolkit applied the font";
  // ASSERT, since the next lines index the first entry.
  ASSERT_EQ(g.added.size(), 1u);
  EXPECT_EQ(g.added[0].first, "sampler-serif");
  // The sizes match only if the whole font file was read and handed over.
  EXPECT_EQ(g.added[0].second.size(), fs::file_size(ui::kSerifFallback));
  // The toolkit applies added fonts between frames.
  fonts.add_family(atlas, g.added[0].first, g.added[0].second, std::array<float, 1>{14.0f});
  ui::FontSet::rebuild(atlas);
  EXPECT_EQ(cache.serif(g.ui()), std::optional<std::string>("sampler-serif"));
  // Asking again after the family is available must not queue the font a second time.
  EXPECT_EQ(g.added.size(), 1u);
}

TEST(SampledArt, TheHeroIsCroppedToTheRectAndFadedIntoTheBase) {
  ui::HeadlessTextures maker;
  const ui::Texture tex = *maker.make("h", ui::Image{1280, 426, std::vector<uint8_t>(1280 * 426 * 4, 255)});
  const float ia = 1280.0f / 426.0f;
  ui::Recorder rec;
  // Twice as wide as the image: the middle half of its height.
  art::hero(rec, {{0, 0}, {2 * ia * 100, 100}}, tex, Color::hex(0x0E0D0C), 0.5f);
  const auto& s = rec.shapes();
  ASSERT_EQ(s.size(), 5u);
  ASSERT_EQ(s[0].kind, ui::Shape::Kind::Image);
  EXPECT_NEAR(s[0].uv.min.x, 0.0f, 1e-6);
  EXPECT_NEAR(s[0].uv.min.y, 0.25f, 1e-6);
  EXPECT_NEAR(s[0].uv.max.x, 1.0f, 1e-6);
  EXPECT_NEAR(s[0].uv.max.y, 0.75f, 1e-6);
  // A white tint leaves the picture's own colours unchanged.
  EXPECT_EQ(s[0].color, Color::hex(0xFFFFFF));
  // Left fade: the base at 94 % on the left corners, transparent on the right ones.
  ASSERT_EQ(s[1].kind, ui::Shape::Kind::Mesh);
  // Colours are premultiplied by alpha and truncated: 0x0E0D0C is 14, 13, 12, and times 0.94 that
  // gives 13, 12, 11 with alpha 239. Corners run clockwise from the top left, so 0 and 3 are the
  // left edge.
  EXPECT_EQ(s[1].colors[0], (Color{13, 12, 11, 239}));
  EXPECT_EQ(s[1].colors[3], (Color{13, 12, 11, 239}));
  EXPECT_EQ(s[1].colors[1], Color{});
  // The fade ends at 62 % of the width; right of that it leaves the picture alone.
  EXPECT_NEAR(s[1].points[1].x, 0.62f * 2 * ia * 100, 1e-3);
  // The wash, the bottom fade into the base itself, the top fade at 50 %.
  EXPECT_EQ(s[2].kind, ui::Shape::Kind::RectFilled);
  // Premultiplied as well: at alpha 30 of 255 the base's 14, 13, 12 all truncate to 1.
  EXPECT_EQ(s[2].color, (Color{1, 1, 1, 30}));
  EXPECT_EQ(s[3].colors[2], Color::hex(0x0E0D0C));
  EXPECT_EQ(s[3].colors[0], Color{});
  // The rect is 100 high, so y values read as percentages: the bottom fade starts at 42 %, and the
  // top fade below ends at 18 %.
  EXPECT_NEAR(s[3].points[0].y, 42.0f, 1e-4);
  EXPECT_EQ(s[4].colors[0], (Color{7, 6, 6, 127}));
  EXPECT_EQ(s[4].colors[3], Color{});
  EXPECT_NEAR(s[4].points[2].y, 18.0f, 1e-4);
  // Narrower than the image: its full height and its right part.
  rec.clear();
  art::hero(rec, {{0, 0}, {150, 100}}, tex, Color::hex(0x0E0D0C), 0.5f);
  // The rect's aspect is 1.5 and the picture's about 3.005, so some 0.499 of the width is visible.
  // The crop keeps the right end, giving u from about 0.501 to 1.
  const float u = 1.5f / ia;
  EXPECT_NEAR(rec.shapes()[0].uv.min.x, 1.0f - u, 1e-6);
  EXPECT_NEAR(rec.shapes()[0].uv.min.y, 0.0f, 1e-6);
  EXPECT_NEAR(rec.shapes()[0].uv.max.x, 1.0f, 1e-6);
  EXPECT_NEAR(rec.shapes()[0].uv.max.y, 1.0f, 1e-6);
}

TEST(SampledArt, ThumbnailsAndGradientsRecordTheirShapes) {
  ui::Recorder rec;
  // A null texture is a valid argument: the thumbnail is then a plain fill under the same border
  // that a picture gets.
  art::thumb(rec, {{10, 10}, {50, 50}}, nullptr);
  ASSERT_EQ(rec.shapes().size(), 2u);
  EXPECT_EQ(rec.shapes()[0].kind, ui::Shape::Kind::RectFilled);
  EXPECT_EQ(rec.shapes()[0].color, Color::hex(0x2A2E33));
  EXPECT_EQ(rec.shapes()[0].radius, 2.0f);
  EXPECT_EQ(rec.shapes()[1].kind, ui::Shape::Kind::Rect);
  // Premultiplied white: all four channels equal the alpha of 28, about 11 %.
  EXPECT_EQ(rec.shapes()[1].color, (Color{28, 28, 28, 28}));
  EXPECT_EQ(rec.shapes()[1].width, 1.0f);
  EXPECT_EQ(rec.shapes()[1].radius, 2.0f);
  ui::HeadlessTextures maker;
  const ui::Texture tex = *maker.make("t", ui::Image{2, 2, std::vector<uint8_t>(16, 255)});
  rec.clear();
  art::thumb(rec, {{10, 10}, {50, 50}}, &tex);
  EXPECT_EQ(rec.shapes()[0].kind, ui::Shape::Kind::Image);
  EXPECT_EQ(rec.shapes()[0].uv, (ui::Rect{{0, 0}, {1, 1}}));
  EXPECT_EQ(rec.shapes()[1].kind, ui::Shape::Kind::Rect);

  rec.clear();
  // Four different colours, so that swapped corners would show in the recorded mesh.
  const Color a = Color::hex(0x111111), b = Color::hex(0x222222), c = Color::hex(0x333333), d = Color::hex(0x444444);
  art::gradient(rec, {{0, 0}, {10, 20}}, a, b, c, d);
  ASSERT_EQ(rec.shapes().size(), 1u);
  const ui::Shape& m = rec.shapes()[0];
  EXPECT_EQ(m.kind, ui::Shape::Kind::Mesh);
  EXPECT_EQ(m.points, (std::vector<ui::Vec2>{{0, 0}, {10, 0}, {10, 20}, {0, 20}}));
  EXPECT_EQ(m.colors, (std::vector<Color>{a, b, c, d}));
  // Two triangles that share the diagonal from the top left to the bottom right corner.
  EXPECT_EQ(m.indices, (std::vector<uint32_t>{0, 1, 2, 0, 2, 3}));
}

TEST(SampledArt, HeroesThumbnailsAndGradientsRenderOffscreen) {
  const int W = 900, H = 520;
  ui::Headless h({float(W), float(H)});
  std::string error;
  auto off = ui::Offscreen::create(h.context(), W, H, error);
  // A machine without an OpenGL context skips the test instead of failing it; the recorder tests
  // above need no graphics.
  if (!off) GTEST_SKIP() << "no offscreen OpenGL here: " << error;
  // The cache must upload through the offscreen renderer, because the headless textures used
  // elsewhere would give it nothing to draw.
  h.set_textures(&off->textures());
  art::ArtCache cache;
  const Color base = Color::hex(0x0E0D0C);
  auto draw = [&](const ui::Ui& u) {
    ui::Painter& p = u.painter();
    p.rect_filled({{0, 0}, {float(W), float(H)}}, 0, base);
    // The five heroes in bands, each with its look's accent as a bar.
    for (size_t i = 0; i < art::kFamilyColors.size(); ++i) {
      const auto& f = art::kFamilyColors[i];
      Manifest m;
      m.family = f.name;
      const art::Look look = art::Look::of("/nowhere", m, Color::hex(0x151619));
      // Bands repeat every 80 pixels and are 78 high, leaving a 2-pixel strip of the base between
      // them.
      const ui::Rect r{{0, float(i) * 80}, {700, float(i) * 80 + 78}};
      if (auto t = cache.get(u, look.hero_key, [&] { return look.hero_source(); }, art::kHeroLimit))
        art::hero(p, r, *t, base, 0.5f);
      p.rect_filled({{20, r.min.y + 30}, {120, r.min.y + 34}}, 0, look.accent);
      p.rect_filled({{130, r.min.y + 30}, {230, r.min.y + 34}}, 0, look.shade);
      auto [key, src] = art::thumb_src(std::nullopt, f.name);
      auto t = cache.get(u, key, [&] { return src; }, art::kThumbLimit);
      art::thumb(p, {{720, float(i) * 80 + 5}, {788, float(i) * 80 + 73}}, t ? &*t : nullptr);
    }
    art::thumb(p, {{800, 5}, {868, 73}}, nullptr);
    art::gradient(p, {{0, 410}, {900, 520}}, Color::hex(0xFF6A13), Color::hex(0x5E8AB2), base, Color::hex(0x2F1114));
  };
  // Warm-up frames: the first one registers the misses, wait_idle() lets the loaders finish, and a
  // following frame uploads the results. The frame drawn after the loop then has all its textures.
  for (int frame = 0; frame < 3; ++frame) {
    draw(h.begin_frame({}));
    h.end_frame();
    cache.wait_idle();
  }
  draw(h.begin_frame({}));
  ui::Pixels px = off->render(h.end_frame(), 0x000000);
  auto at = [&](int x, int y) {
    // Rows are stored from the top, four bytes per pixel, so (x, y) starts at (y · 900 + x) · 4.
    const uint8_t* c = &px.rgba[(size_t(y) * size_t(W) + size_t(x)) * 4];
    return Color{c[0], c[1], c[2], c[3]};
  };
  // The left of each hero fades into the base; its right shows the picture.
  const Color left = at(5, 20), right = at(690, 20);
  EXPECT_LE(std::abs(int(left.r) - 0x0E), 4);
  EXPECT_GT(int(right.r) + right.g + right.b, int(left.r) + left.g + left.b + 30);
  // Near the middle of the first thumbnail, which spans 720 to 788 by 5 to 73; the next sample
  // sits at the same height in the placeholder, from 800 to 868.
  EXPECT_NE(at(754, 40), Color::hex(0x2A2E33)) << "the bass thumbnail was drawn";
  EXPECT_EQ(at(834, 40), Color::hex(0x2A2E33)) << "the placeholder";
  fs::path dir = fs::path(KST_BUILD_DIR) / "artefacts";
  fs::create_directories(dir);
  EXPECT_TRUE(ui::write_png((dir / "sampled_art.png").string(), px));
}

}  // namespace

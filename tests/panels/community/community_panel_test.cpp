// The community plug-in panel: loading, colours, PNG decoding, the texture cache, and what a frame
// draws and sends for each widget kind.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cmath>
#include <filesystem>

#include "tests/panels/fake_panel_host.h"
#include "tests/panels/panel_rig.h"
#include "tests/panels/png_fixture.h"
#include "panels/community/color.h"
#include "panels/community/panel.h"
#include "panels/community/png.h"
#include "panels/kit/fmt.h"
#include "panels/ui/offscreen.h"

namespace {

using community::Panel;
using testing_host::Event;
using testing_host::FakeHost;
using testing_host::Rig;
using ui::Color;
using ui::Shape;

// A fallback unlike the colours written in the table, so a result equal to it shows that the text
// was refused.
const Color kDefault{1, 2, 3, 4};

TEST(PanelColor, TheColourTable) {
  // Colours are premultiplied: "#ff000080" has alpha 128, so red 255 is scaled to 128. Unreadable
  // alpha digits mean opaque, but a wrong length or bad colour digits give the fallback. The
  // accented text is seven bytes long, like "#rrggbb", so counting bytes alone would let it
  // through.
  const std::pair<std::optional<std::string>, Color> cases[] = {
      {"#0c2a2a", Color::rgb(12, 42, 42)},
      {"#FFFFFF", Color::rgb(255, 255, 255)},
      {"#ff000080", Color{128, 0, 0, 128}},
      {"#ff000000", Color{0, 0, 0, 0}},
      {"#ff0000zz", Color::rgb(255, 0, 0)},
      {"#ff0000FF", Color::rgb(255, 0, 0)},
      {"#ff00", kDefault},
      {"ff0000", kDefault},
      {"#gg0000", kDefault},
      {std::nullopt, kDefault},
      {"", kDefault},
      {"#ff0000f", kDefault},
      {"#\xC3\xA9\xC3\xA9\xC3\xA9", kDefault},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(community::color(text, kDefault), want) << text.value_or("<none>");
}

// For JSON that is meant to load. ASSERT cannot be used in a function that returns a value, so a
// failed load is only reported here and the result is unwrapped all the same.
Panel panel_of(const std::string& json, community::Assets assets = {}) {
  auto p = Panel::from_json(json, std::move(assets));
  EXPECT_TRUE(p.ok()) << (p.ok() ? "" : p.error());
  return std::move(p).value();
}

TEST(PanelLoading, TheCanvasIsClampedSeparatelyOnEachSide) {
  // Width is held to 200..2400 and height to 120..1600, each without regard to the other, so
  // clamping can change the proportions of the canvas.
  auto a = panel_of(R"({"size":[100,5000]})").size();
  EXPECT_EQ(a[0], 200.0f);
  EXPECT_EQ(a[1], 1600.0f);
  auto b = panel_of(R"({"size":[3000,50]})").size();
  EXPECT_EQ(b[0], 2400.0f);
  EXPECT_EQ(b[1], 120.0f);
}

// Builds a document with n identical labels. The comma goes before each label but the first, so n
// = 0 would still give a valid empty list.
std::string labels_doc(size_t n) {
  std::string w;
  for (size_t i = 0; i < n; ++i) w += fmt::format("{}{{\"type\":\"label\",\"text\":\"t\",\"x\":0,\"y\":0}}", i ? "," : "");
  return "{\"size\":[960,540],\"widgets\":[" + w + "]}";
}

TEST(PanelLoading, ExactlyTheWidgetLimitLoadsOneMoreIsRefused) {
  // Both sides of the limit are tried: 256 widgets load, and 257 fail the whole document instead
  // of being cut down.
  EXPECT_TRUE(Panel::from_json(labels_doc(256), {}).ok());
  auto r = Panel::from_json(labels_doc(257), {});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "panel.json: more than 256 widgets");
  auto bad = Panel::from_json("{}", {});
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error(), "panel.json: missing field `size` at line 1 column 2");
}

// ---- PNG decoding ----

TEST(PanelPng, GreyWithAlphaBecomesGreyChannelsWithItsAlpha) {
  png_fixture::Spec s;
  // Colour type 4 in a PNG is grey plus alpha, so the row holds one pixel of two samples. Grey is
  // copied into red, green and blue.
  s.colour = 4;
  s.rows = {{200, 100}};
  auto img = community::decode_png(png_fixture::encode(s));
  ASSERT_TRUE(img.ok()) << img.error();
  EXPECT_EQ(img->rgba, (std::vector<uint8_t>{200, 200, 200, 100}));
}

TEST(PanelPng, APaletteWithATransparencyChunkDecodesToItsAlphas) {
  png_fixture::Spec s;
  s.width = 8;
  s.colour = 3;
  // Entry i is (30i, 255 - 30i, 7), so each entry can be recognised from its decoded colour.
  for (int i = 0; i < 8; ++i) s.palette.insert(s.palette.end(), {uint8_t(i * 30), uint8_t(255 - i * 30), 7});
  s.trns = {0, 40, 80, 120, 160};  // the last three entries stay opaque
  // The indexes run backwards, so a decoder that confused a pixel's position with its palette
  // index would give wrong colours.
  s.rows = {{7, 6, 5, 4, 3, 2, 1, 0}};
  auto img = community::decode_png(png_fixture::encode(s));
  ASSERT_TRUE(img.ok()) << img.error();
  ASSERT_EQ(img->rgba.size(), 32u);
  for (int x = 0; x < 8; ++x) {
    const int i = 7 - x;
    const uint8_t* p = &img->rgba[size_t(x) * 4];
    EXPECT_EQ(p[0], i * 30) << x;
    EXPECT_EQ(p[1], 255 - i * 30) << x;
    EXPECT_EQ(p[2], 7) << x;
    EXPECT_EQ(p[3], i < 5 ? i * 40 : 255) << x;
  }
}

TEST(PanelPng, SixteenBitChannelsKeepTheirHighByteAndGreyAndRgbAreOpaque) {
  png_fixture::Spec rgb16;
  rgb16.depth = 16;
  rgb16.colour = 2;
  // Samples are stored high byte first: 0x1234 becomes 0x12, 0xABCD becomes 0xAB and 0xFF00
  // becomes 0xFF. With no alpha in the file, the fourth output byte is 255.
  rgb16.rows = {{0x12, 0x34, 0xAB, 0xCD, 0xFF, 0x00}};
  auto a = community::decode_png(png_fixture::encode(rgb16));
  ASSERT_TRUE(a.ok()) << a.error();
  EXPECT_EQ(a->rgba, (std::vector<uint8_t>{0x12, 0xAB, 0xFF, 255}));

  png_fixture::Spec grey;
  grey.colour = 0;
  grey.rows = {{77}};
  auto g = community::decode_png(png_fixture::encode(grey));
  ASSERT_TRUE(g.ok()) << g.error();
  EXPECT_EQ(g->rgba, (std::vector<uint8_t>{77, 77, 77, 255}));
}

TEST(PanelPng, SizesOutsideTheLimitsAreNamed) {
  png_fixture::Spec wide;
  // One more than the widest picture allowed. The error gives the size as width x height.
  wide.width = 4097;
  wide.colour = 0;
  wide.rows = {png_fixture::Bytes(4097, 0)};
  auto w = community::decode_png(png_fixture::encode(wide));
  ASSERT_FALSE(w.ok());
  EXPECT_EQ(w.error(), "image is 4097x1");

  png_fixture::Spec flat;
  flat.height = 0;
  flat.colour = 0;
  auto f = community::decode_png(png_fixture::encode(flat));
  ASSERT_FALSE(f.ok());
  EXPECT_EQ(f.error(), "image is 1x0");

  // The largest size passes the size check; it then fails inside the decoder, not on the check.
  png_fixture::Spec tall;
  tall.width = 4096;
  tall.height = 262144;
  tall.colour = 0;
  // A single row is supplied for 262144 declared ones. The full picture would be 2^30 pixels, or 4
  // GiB as RGBA, so decoding must fail, but with some other message than the size check's.
  tall.rows = {png_fixture::Bytes(4096, 0)};
  auto t = community::decode_png(png_fixture::encode(tall));
  ASSERT_FALSE(t.ok());
  EXPECT_EQ(t.error().find("image is"), std::string::npos) << t.error();
}

TEST(PanelPng, TruncatedOrForeignBytesGiveAnErrorNeverACrash) {
  const png_fixture::Bytes good = png_fixture::solid(16, 16, 10, 20, 30, 255);
  ASSERT_TRUE(community::decode_png(good).ok());
  // Every cut before the end chunk (the last 12 bytes) loses image data.
  for (size_t n = 0; n + 12 < good.size(); n += 3) {
    // The first cut, n = 0, is an empty file.
    png_fixture::Bytes cut(good.begin(), good.begin() + long(n));
    EXPECT_FALSE(community::decode_png(cut).ok()) << n;
  }
  const png_fixture::Bytes foreign{'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0};
  auto r = community::decode_png(foreign);
  ASSERT_FALSE(r.ok());
  // The wording is left open; the caller only needs some text to show.
  EXPECT_FALSE(r.error().empty());
}

// A good 2 x 2 picture cut into its chunks, to be put together again in malformed ways.
struct Chunks {
  png_fixture::Bytes sig, ihdr, idat, iend;  // each chunk whole (length, type, data, CRC)
  png_fixture::Bytes idat_data;              // the compressed stream alone
};

// Expects a well-formed picture with a single IDAT, since a later chunk of the same type would
// replace the earlier one. After the 8-byte signature each chunk takes 12 bytes plus its data:
// length, type and CRC are four bytes each.
Chunks cut_into_chunks(const png_fixture::Bytes& png) {
  Chunks c;
  c.sig.assign(png.begin(), png.begin() + 8);
  for (size_t pos = 8; pos + 12 <= png.size();) {
    // Chunk lengths are big-endian. The casts come before the shifts because a byte would
    // otherwise be promoted to a signed int, which a shift by 24 can overflow.
    const uint32_t len = uint32_t(png[pos]) << 24 | uint32_t(png[pos + 1]) << 16 | uint32_t(png[pos + 2]) << 8 | png[pos + 3];
    png_fixture::Bytes whole(png.begin() + long(pos), png.begin() + long(pos + 12 + len));
    const std::string type(png.begin() + long(pos + 4), png.begin() + long(pos + 8));
    if (type == "IHDR") c.ihdr = whole;
    if (type == "IDAT") {
      c.idat = whole;
      // Drops the length and type in front and the CRC behind.
      c.idat_data.assign(whole.begin() + 8, whole.end() - 4);
    }
    if (type == "IEND") c.iend = whole;
    pos += 12 + len;
  }
  return c;
}

png_fixture::Bytes join(std::initializer_list<png_fixture::Bytes> parts) {
  png_fixture::Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Wraps raw bytes as a chunk of their own, so the compressed stream can be split over several
// chunks or replaced by nothing.
png_fixture::Bytes idat(const png_fixture::Bytes& data) {
  png_fixture::Bytes out;
  png_fixture::chunk(out, "IDAT", data);
  return out;
}

// Malformed files a fuzzer found or that sit next to them. Under the sanitizer build any undefined
// step of the decoder aborts the test, so each case is decoded there too.
TEST(PanelPng, MalformedDataChunksDecodeOrFailWithoutUndefinedSteps) {
  const png_fixture::Bytes good = png_fixture::solid(2, 2, 10, 20, 30, 255);
  const auto want = community::decode_png(good);
  ASSERT_TRUE(want.ok()) << want.error();
  const Chunks c = cut_into_chunks(good);
  ASSERT_FALSE(c.idat_data.empty());
  const png_fixture::Bytes empty = idat({});
  // Three bytes are the two-byte zlib header and the first byte of compressed data. PNG lets the
  // stream continue in the next IDAT at any byte, so the halves must decode like the whole.
  const png_fixture::Bytes head(c.idat_data.begin(), c.idat_data.begin() + 3);
  const png_fixture::Bytes rest(c.idat_data.begin() + 3, c.idat_data.end());
  png_fixture::Bytes overlong = c.idat;  // a length running past the end of the file
  // The first byte is the highest of the big-endian length, which now claims at least 0x7f000000
  // bytes, about two thousand million.
  overlong[0] = 0x7f;
  struct Case {
    const char* name;
    png_fixture::Bytes file;
    bool decodes;
  };
  // Empty chunks add nothing to the joined stream, so the first three files carry the same data as
  // the good picture. The others have no complete stream to decode.
  const Case cases[] = {
      {"empty first IDAT", join({c.sig, c.ihdr, empty, c.idat, c.iend}), true},
      {"empty IDAT between the halves", join({c.sig, c.ihdr, idat(head), empty, idat(rest), c.iend}), true},
      {"empty IDAT after the data", join({c.sig, c.ihdr, c.idat, empty, c.iend}), true},
      {"only an empty IDAT", join({c.sig, c.ihdr, empty, c.iend}), false},
      {"two empty IDATs", join({c.sig, c.ihdr, empty, empty, c.iend}), false},
      {"no IDAT", join({c.sig, c.ihdr, c.iend}), false},
      {"empty IDAT then a cut file", join({c.sig, c.ihdr, empty, idat(head)}), false},
      {"IDAT longer than the file", join({c.sig, c.ihdr, empty, overlong}), false},
      {"IDAT of foreign bytes", join({c.sig, c.ihdr, empty, idat({1, 2, 3, 4, 5, 6}), c.iend}), false},
  };
  for (const Case& k : cases) {
    const auto r = community::decode_png(k.file);
    EXPECT_EQ(r.ok(), k.decodes) << k.name << (r.ok() ? "" : ": " + r.error());
    // Decoding is not enough: the pixels must equal those of the undamaged picture.
    if (r.ok() && k.decodes) EXPECT_EQ(r->rgba, want->rgba) << k.name;
  }
}

TEST(PanelPng, APictureNeedingMoreThan64MiBIsRefusedByTheDecoder) {
  // 4096 × 4096 RGBA of zeros compresses to a few tens of kilobytes and would inflate to 64 MiB.
  png_fixture::Spec s;
  s.width = 4096;
  s.height = 4096;
  // The pixels alone take 4096 × 4096 × 4 = 67108864 bytes, exactly 64 MiB, and PNG puts a filter
  // byte before each row, which takes the total over the limit.
  s.rows.assign(4096, png_fixture::Bytes(4096 * 4, 0));
  auto r = community::decode_png(png_fixture::encode(s));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "image needs more than the decoder's 64 MiB");
}

// ---- the texture cache ----

TEST(PanelTextures, APictureIsDecodedOnceAndAFailureIsRemembered) {
  community::Assets assets{{"ok.png", png_fixture::solid(4, 4, 1, 2, 3, 255)},
                           {"big.png", png_fixture::solid(100, 10, 1, 2, 3, 255)},
                           {"junk.png", {1, 2, 3}}};
  community::Spec spec;
  spec.size = {960, 540};
  Panel panel(spec, std::move(assets));
  // This maker accepts pictures up to 64 pixels a side, so the 4 x 4 one fits and the 100 x 10 one
  // does not.
  ui::HeadlessTextures gpu(64);
  auto a = panel.texture(&gpu, "ok.png");
  auto b = panel.texture(&gpu, "ok.png");
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->id(), b->id());
  EXPECT_EQ(a->name, "kst-panel-ok.png");
  EXPECT_EQ(gpu.made(), 1);

  // Three ways to fail: no such asset, a picture that decodes but is too large for the texture
  // maker, and bytes that are no PNG.
  for (const char* name : {"missing.png", "big.png", "junk.png"}) {
    EXPECT_FALSE(panel.texture(&gpu, name)) << name;
    EXPECT_FALSE(panel.texture(&gpu, name)) << name;
    // The name is kept in the cache with an empty texture. That entry is what lets later frames
    // skip the decoding instead of repeating it each time.
    ASSERT_EQ(panel.textures().count(name), 1u) << name;
    EXPECT_FALSE(panel.textures().at(name)) << name;
  }
  EXPECT_EQ(gpu.made(), 1);  // the 100-wide picture is beyond this maker's 64: a failed texture
}

TEST(PanelTextures, AnAssetOverTheSizeCapIsNotDecoded) {
  // A valid picture padded past 16 MiB (bytes after the end chunk are ignored by decoders).
  png_fixture::Bytes big = png_fixture::solid(2, 2, 1, 2, 3, 255);
  // Shows that the picture itself is good, so the refusal below can only come from its padded
  // size.
  ASSERT_TRUE(community::decode_png(big).ok());
  // One byte over the cap, the smallest size that is refused.
  big.resize(community::kMaxImageBytes + 1, 0);
  community::Spec spec;
  spec.size = {960, 540};
  Panel panel(spec, {{"big.png", big}});
  ui::HeadlessTextures gpu;
  EXPECT_FALSE(panel.texture(&gpu, "big.png"));
  // Nothing reached the texture maker.
  EXPECT_EQ(gpu.made(), 0);
}

TEST(PanelTextures, ThePanelJsonAssetIsNeverAnImage) {
  auto p = Panel::from_json(R"({"size":[960,540]})", {});
  ASSERT_TRUE(p.ok());
  ui::HeadlessTextures gpu;
  EXPECT_FALSE(p->texture(&gpu, "panel.json"));
}

// ---- drawing ----

TEST(PanelFrame, TheCanvasScalesUniformlyAndIsCentred) {
  const std::optional<std::string> none;
  // The scale is the smaller of the two ratios, here 480 / 960 and 270 / 540, both 0.5.
  auto half = community::frame_of({960, 540}, {{0, 0}, {480, 270}}, none);
  EXPECT_FLOAT_EQ(half.s, 0.5f);
  EXPECT_FLOAT_EQ(half.gap, 7.2f);
  // The ratios are 1.25 and 1, so the height decides. The 240 spare pixels are split evenly, and
  // the canvas runs from 120 to 1080.
  auto wide = community::frame_of({960, 540}, {{0, 0}, {1200, 540}}, none);
  EXPECT_FLOAT_EQ(wide.s, 1.0f);
  EXPECT_FLOAT_EQ(wide.origin.x, 120.0f);
  EXPECT_FLOAT_EQ(wide.canvas.max.x, 1080.0f);
  // 20 / 960 is about 0.02, so the scale stops at its lower bound of 0.05. The canvas is then 48 x
  // 27, larger than its area but still centred on it.
  auto tiny = community::frame_of({960, 540}, {{0, 0}, {20, 20}}, none);
  EXPECT_FLOAT_EQ(tiny.s, 0.05f);
  EXPECT_FLOAT_EQ(tiny.canvas.width(), 48.0f);
  EXPECT_FLOAT_EQ(tiny.canvas.height(), 27.0f);
  EXPECT_FLOAT_EQ(tiny.canvas.centre().x, 10.0f);
  EXPECT_EQ(wide.accent, Color::hex(0xe3a545));
}

TEST(PanelFrame, StagesCrossFadeBetweenTheirStations) {
  // Three pictures have their stations at 0, 0.5 and 1. A value of 0.75 lies at 0.75 × 2 = 1.5,
  // halfway from picture 1 to picture 2, and the alpha 127.5 is cut to 127.
  auto m = community::stage_mix(3, 0.75);
  EXPECT_EQ(m.under, 1u);
  ASSERT_TRUE(m.over);
  EXPECT_EQ(*m.over, 2u);
  EXPECT_EQ(m.alpha, 127);
  // At the top there is no next picture to blend in, so the index must not run past the last one.
  auto top = community::stage_mix(3, 1.0);
  EXPECT_EQ(top.under, 2u);
  EXPECT_FALSE(top.over);
  // Exactly on a station nothing is blended, which saves drawing a picture with alpha 0.
  auto mid = community::stage_mix(3, 0.5);
  EXPECT_EQ(mid.under, 1u);
  EXPECT_FALSE(mid.over);
}

const dsp::ParamSpec kZap{"zap", "", "Zap amount", 0.0, 1.0, 0.5};
// The last number is the default; the read-out and the double-click on this parameter both expect
// 0.5.
const dsp::ParamSpec kRate{"rate", "Hz", "Sweep rate", 0.05, 10.0, 0.5};
const dsp::ParamSpec kMode{"mode", "enum", "Mode", 0.0, 9.0, 0.0};

// A panel with a fake host, recorded drawing and a texture maker. The rig points at gpu inside the
// same object, so a Scene must stay where it was built. The panel is declared last and is
// therefore destroyed before the maker of its textures.
struct Scene {
  FakeHost host{{kZap, kRate, kMode}};
  ui::HeadlessTextures gpu;
  Rig rig{{960, 540}};
  Panel panel;

  Scene(const std::string& widgets, community::Assets assets)
      : panel(panel_of(R"({"size":[960,540],"widgets":[)" + widgets + "]}", std::move(assets))) {
    rig.textures = &gpu;
    rig.record = true;
  }
  // The area equals the canvas size, so the scale is 1 and coordinates in the JSON are also screen
  // coordinates. Press and release are told apart by the change between frames, so a click takes
  // several calls.
  void frame(std::optional<ui::Vec2> pointer = std::nullopt, bool down = false) {
    rig.frame(pointer, down, [&](const ui::Ui& u) { panel.draw(host, u, {{0, 0}, {960, 540}}); });
  }
  // Returns copies, which stay valid when the next frame records new shapes.
  std::vector<Shape> images() const {
    std::vector<Shape> out;
    for (const Shape& s : rig.rec.shapes())
      if (s.kind == Shape::Kind::Image) out.push_back(s);
    return out;
  }
};

TEST(PanelDraw, AFilmStripOf64FramesShowsFrame32AtTheMiddle) {
  // The strip is 8 x 512, with 64 square frames stacked downwards. No value is set, so zap stands
  // at its default 0.5.
  Scene sc(R"({"type":"knob","param":"zap","x":100,"y":100,"size":64,"image":"strip.png","frames":64})",
           {{"strip.png", png_fixture::solid(8, 64 * 8, 9, 9, 9, 255)}});
  sc.frame();
  auto img = sc.images();
  ASSERT_EQ(img.size(), 1u);
  // Frame 32 covers one sixty-fourth of the height, starting halfway down; the full width is used.
  EXPECT_FLOAT_EQ(img[0].uv.min.y, 32.0f / 64);
  EXPECT_FLOAT_EQ(img[0].uv.max.y, 33.0f / 64);
  EXPECT_FLOAT_EQ(img[0].uv.min.x, 0.0f);
  EXPECT_FLOAT_EQ(img[0].uv.max.x, 1.0f);
  EXPECT_EQ(img[0].points[0], (ui::Vec2{100, 100}));
  EXPECT_EQ(img[0].points[1], (ui::Vec2{164, 164}));
}

TEST(PanelDraw, AOnePictureKnobTurnsThreeQuartersOfPiEachWay) {
  Scene sc(R"({"type":"knob","param":"zap","x":100,"y":100,"size":64,"image":"k.png","frames":1})",
           {{"k.png", png_fixture::solid(8, 8, 9, 9, 9, 255)}});
  // The angle is (v - 0.5) × 1.5 pi: v = 0 gives -0.75 pi, about -2.356, and the middle leaves the
  // picture upright.
  for (auto [v, angle] : {std::pair{0.0, -2.3561945f}, {0.5, 0.0f}, {1.0, 2.3561945f}}) {
    sc.host.values["zap"] = v;
    sc.frame();
    auto img = sc.images();
    ASSERT_EQ(img.size(), 1u);
    EXPECT_NEAR(img[0].angle, angle, 1e-5) << v;
    int shadows = 0;
    // Faint black discs are taken to be the shadow. Each pass draws a new frame, so the count
    // starts from zero.
    for (const Shape& s : sc.rig.rec.shapes()) shadows += s.kind == Shape::Kind::CircleFilled && s.color.r == 0 && s.color.a < 50;
    EXPECT_EQ(shadows, 3);
  }
}

TEST(PanelDraw, StagesDrawThePictureUnderAndTheNextTintedOverIt) {
  Scene sc(R"({"type":"stages","param":"zap","images":["s0.png","s1.png","s2.png"],"x":0,"y":0,"w":100,"h":50})",
           {{"s0.png", png_fixture::solid(2, 2, 1, 1, 1, 255)},
            {"s1.png", png_fixture::solid(2, 2, 2, 2, 2, 255)},
            {"s2.png", png_fixture::solid(2, 2, 3, 3, 3, 255)}});
  sc.host.values["zap"] = 0.75;
  sc.frame();
  auto img = sc.images();
  ASSERT_EQ(img.size(), 2u);
  EXPECT_EQ(img[0].text, "kst-panel-s1.png");
  EXPECT_EQ(img[0].color, Color::rgb(255, 255, 255));
  EXPECT_EQ(img[1].text, "kst-panel-s2.png");
  // White at alpha 127 in premultiplied form, so all four channels are 127.
  EXPECT_EQ(img[1].color, (Color{127, 127, 127, 127}));
}

TEST(PanelDraw, AKnobWhosePictureIsMissingIsDrawnInItsColour) {
  Scene sc(R"({"type":"knob","param":"zap","x":100,"y":100,"size":64,"image":"none.png","color":"#336699"},)"
           R"({"type":"knob","param":"ghost","x":300,"y":100,"size":64})",
           {});
  sc.host.values["zap"] = 1.0;
  sc.frame();
  EXPECT_TRUE(sc.images().empty());
  int arcs = 0, texts = 0;
  for (const Shape& s : sc.rig.rec.shapes()) {
    // Only lines in the knob's own colour count; lines of other colours do not affect the result.
    arcs += s.kind == Shape::Kind::Polyline && s.color == Color::hex(0x336699);
    texts += s.kind == Shape::Kind::Text;
  }
  EXPECT_EQ(arcs, 1);   // the value arc in the knob's colour; the knob on "ghost" is skipped
  EXPECT_EQ(texts, 0);  // no label
}

TEST(PanelDraw, AReadOutOfANameTheDeviceLacksShowsZero) {
  Scene sc(R"({"type":"value","param":"ghost","x":10,"y":10,"size":12,"align":"center"},)"
           R"({"type":"value","param":"rate","x":10,"y":40,"size":12})",
           {});
  sc.frame();
  // The expected texts come from the panel kit's own formatter, so a change of number format does
  // not break this test. What is checked is the value and unit: nothing and 0 for the unknown
  // name, Hz and the default for rate.
  std::vector<std::string> texts;
  for (const Shape& s : sc.rig.rec.shapes())
    if (s.kind == Shape::Kind::Text) texts.push_back(s.text);
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0], kit::fmt_param("", 0.0));
  EXPECT_EQ(texts[1], kit::fmt_param("Hz", 0.5));
}

TEST(PanelDraw, NothingOfThePanelReachesOutsideTheCanvas) {
  Scene sc(R"({"type":"label","text":"hello","x":10,"y":10})", {});
  sc.rig.rec.clear();
  // Drawn directly instead of through frame(), because the area has to be wider than the canvas.
  // The canvas is centred between x = 120 and 1080, and each shape must carry exactly that clip.
  sc.rig.frame(std::nullopt, false, [&](const ui::Ui& u) { sc.panel.draw(sc.host, u, {{0, 0}, {1200, 540}}); });
  for (const Shape& s : sc.rig.rec.shapes()) {
    ASSERT_TRUE(s.clip);
    EXPECT_EQ(*s.clip, (ui::Rect{{120, 0}, {1080, 540}}));
  }
  // The background fill comes first, since later shapes are painted over it.
  EXPECT_EQ(sc.rig.rec.shapes().front().kind, Shape::Kind::RectFilled);
  EXPECT_EQ(sc.rig.rec.shapes().front().color, Color::hex(0x191b1e));
}

TEST(PanelPlay, DraggingAKnobSendsBeginValuesAndEndForItsParameter) {
  Scene sc(R"({"type":"knob","param":"zap","x":100,"y":100,"size":64,"label":"ZAP"})", {});
  // The centre of the knob: 100 + 64 / 2 on both axes.
  const ui::Vec2 c{132, 132};
  sc.frame(c);
  sc.frame(c, true);
  // Upwards is negative y. The pointer moves in steps of 5 over several frames, as a real drag
  // would.
  for (int dy = 10; dy <= 95; dy += 5) sc.frame(ui::Vec2{c.x, c.y - float(dy)}, true);
  sc.frame(ui::Vec2{c.x, c.y - 95}, false);
  // Begin, at least one value, and End. The number of values in between is left open.
  ASSERT_GE(sc.host.log.size(), 3u);
  EXPECT_EQ(sc.host.log.front(), (Event{Event::Begin, "zap"}));
  EXPECT_EQ(sc.host.log.back(), (Event{Event::End, "zap"}));
  EXPECT_DOUBLE_EQ(sc.host.model("zap"), 1.0);  // 0.5 + 95 / 190, clamped
}

TEST(PanelPlay, AToggleAtExactlyHalfSendsOneAndASliderDoubleClickSendsTheDefault) {
  Scene sc(R"({"type":"toggle","param":"zap","x":10,"y":10,"w":60,"h":20,"label":"ON"},)"
           R"({"type":"slider","param":"rate","x":200,"y":10,"w":20,"h":120})",
           {});
  // Exactly half counts as off, so the click switches on and sends 1.
  sc.host.values["zap"] = 0.5;
  sc.frame(ui::Vec2{40, 20});
  sc.frame(ui::Vec2{40, 20}, true);
  sc.frame(ui::Vec2{40, 20});
  const std::vector<Event> want{{Event::Begin, "zap"}, {Event::Value, "zap", 1.0}, {Event::End, "zap"}};
  EXPECT_EQ(sc.host.log, want);

  // Cleared so that the comparison below sees the slider's events alone.
  sc.host.log.clear();
  const ui::Vec2 s{210, 70};
  sc.frame(s);
  sc.frame(s, true);
  sc.frame(s);
  sc.frame(s, true);
  sc.frame(s);
  // The whole log is compared, so the two presses must add up to one gesture: the first click
  // leaves no events. The default is sent even though rate already has that value.
  const std::vector<Event> reset{{Event::Begin, "rate"}, {Event::Value, "rate", 0.5}, {Event::End, "rate"}};
  EXPECT_EQ(sc.host.log, reset);
}

TEST(PanelPlay, AChoiceClickSendsTheSegmentIndex) {
  Scene sc(R"({"type":"choice","param":"mode","x":0,"y":0,"w":300,"h":20,"options":["A","B","C"]})", {});
  // A value beyond the three options, which the panel has to draw without a matching segment.
  sc.host.values["mode"] = 7;
  // Each of the three segments is 100 wide, so x = 250 falls in the one with index 2. The index is
  // sent as it is, not scaled to the parameter's range of 0 to 9.
  const ui::Vec2 seg2{250, 10};
  sc.frame(seg2);
  sc.frame(seg2, true);
  sc.frame(seg2);
  ASSERT_EQ(sc.host.log.size(), 3u);
  EXPECT_EQ(sc.host.log[1], (Event{Event::Value, "mode", 2.0}));
}

TEST(PanelArtefact, ATestPanelRendersIntoAPng) {
  const int w = 480, h = 270;
  ui::Headless hl({float(w), float(h)});
  std::string error;
  auto off = ui::Offscreen::create(hl.context(), w, h, error);
  // A machine without a usable OpenGL context skips this test instead of failing it.
  if (!off) GTEST_SKIP() << "no offscreen OpenGL here: " << error;
  png_fixture::Spec bg;
  bg.width = 2;
  bg.height = 2;
  bg.rows = {{30, 60, 90, 255, 60, 30, 90, 255}, {20, 40, 60, 255, 40, 20, 60, 255}};
  community::Assets assets{{"bg.png", png_fixture::encode(bg)}};
  Panel panel = panel_of(
      R"({"size":[960,540],"background":"bg.png","accent":"#5cd6ff","widgets":[
        {"type":"label","text":"TEST PANEL","x":480,"y":30,"size":28,"align":"center"},
        {"type":"knob","param":"zap","x":180,"y":180,"size":120,"label":"ZAP"},
        {"type":"knob","param":"rate","x":420,"y":180,"size":120,"label":"RATE"},
        {"type":"value","param":"rate","x":480,"y":340,"size":16,"align":"center"},
        {"type":"slider","param":"zap","x":680,"y":150,"w":30,"h":220},
        {"type":"toggle","param":"zap","x":760,"y":150,"w":120,"h":36,"label":"BYPASS"},
        {"type":"choice","param":"zap","x":100,"y":440,"w":400,"h":36,"options":["LOW","MID","HIGH"]}]})",
      std::move(assets));
  FakeHost host({kZap, kRate});
  host.values["zap"] = 0.7;
  // Must come before the panel is drawn: its pictures have to be created by the renderer that will
  // later draw them.
  hl.set_textures(&off->textures());
  ui::Ui u = hl.begin_frame({});
  panel.draw(host, u, {{0, 0}, {float(w), float(h)}});
  ui::Pixels px = off->render(hl.end_frame(), 0x070a12);
  // Stops here on a wrong size, because the pixel check below indexes into this buffer.
  ASSERT_EQ(px.rgba.size(), size_t(w * h * 4));
  const std::filesystem::path dir = std::filesystem::path(KST_BUILD_DIR) / "artefacts";
  std::filesystem::create_directories(dir);
  EXPECT_TRUE(ui::write_png((dir / "community_test_panel.png").string(), px));
  // The background picture shows in a corner (its top-left pixel, stretched).
  const uint8_t* p = &px.rgba[(size_t(2) * size_t(w) + 2) * 4];
  // Red and blue together single out the top-left pixel: its right neighbour has red 60, and both
  // lower ones have blue 60, all further off than the margin of 12.
  EXPECT_NEAR(p[0], 30, 12);
  EXPECT_NEAR(p[2], 90, 12);
}

}  // namespace

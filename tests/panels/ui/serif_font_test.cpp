// A serif face added at run time: where its file comes from on this system (DejaVu Serif when the
// panel's own files are missing) and that it joins an atlas next to the built-in families.
#include <gtest/gtest.h>

#include <imgui.h>
#include <unistd.h>


#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "panels/ui/fonts.h"

namespace {

namespace fs = std::filesystem;

struct TempDir {
  fs::path dir = fs::temp_directory_path() / ("kst-serif-" + std::to_string(::getpid()));
  TempDir() { fs::create_directories(dir); }
  ~TempDir() { fs::remove_all(dir); }
};

TEST(SerifFace, MissingPanelFontsFallBackToDejaVuSerif) {
  const std::vector<std::string> paths = {"/System/Library/Fonts/NewYork.ttf",
                                          "/System/Library/Fonts/Supplemental/Georgia.ttf"};
  auto f = ui::read_serif_face(paths);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->path, ui::kSerifFallback);
  EXPECT_EQ(f->bytes.size(), fs::file_size(ui::kSerifFallback));
}

TEST(SerifFace, TheFirstReadableNonEmptyFileWins) {
  TempDir t;
  const fs::path empty = t.dir / "NewYork.ttf", georgia = t.dir / "Georgia.ttf";
  std::ofstream(empty).close();
  fs::copy_file(ui::kSerifFallback, georgia);
  const std::vector<std::string> paths = {(t.dir / "absent.ttf").string(), empty.string(), georgia.string()};
  auto f = ui::read_serif_face(paths);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->path, georgia.string());
}

TEST(SerifFace, AnAddedFamilyIsDrawnFromTheSameAtlasAfterARebuild) {
  ImFontAtlas atlas;
  ui::FontSet set = ui::FontSet::build(atlas, ui::FontSet::default_sizes(), 2.0f);
  ImFont* inter = set.pick(ui::Family::Ui, 13);
  ASSERT_NE(inter, nullptr);
  const size_t fonts_before = size_t(atlas.Fonts.Size);

  auto f = ui::read_serif_face({});
  ASSERT_TRUE(f);
  EXPECT_EQ(set.pick_family("sampler-serif", 20), nullptr);
  set.add_family(atlas, "sampler-serif", f->bytes, ui::FontSet::default_sizes());
  set.add_family(atlas, "sampler-serif", f->bytes, ui::FontSet::default_sizes());  // kept once
  EXPECT_EQ(size_t(atlas.Fonts.Size), fonts_before + ui::FontSet::default_sizes().size());
  ui::FontSet::rebuild(atlas);

  ImFont* serif = set.pick_family("sampler-serif", 20);
  ASSERT_NE(serif, nullptr);
  EXPECT_EQ(serif->FontSize, 22.0f * 2.0f) << "the nearest baked size at or above, at the set's scale";
  const ImFontGlyph* a = serif->FindGlyphNoFallback('A');
  ASSERT_NE(a, nullptr);
  EXPECT_GT(a->AdvanceX, 0.0f);
  EXPECT_EQ(set.pick_family("other", 20), nullptr);
  // The built-in faces are the same objects and still have their glyphs after the rebuild.
  EXPECT_EQ(set.pick(ui::Family::Ui, 13), inter);
  EXPECT_NE(inter->FindGlyphNoFallback('A'), nullptr);
  EXPECT_TRUE(atlas.IsBuilt());
}

}  // namespace

#pragma once
// The sample instrument panel's artwork and fonts: the five family defaults with their built-in
// images, the instrument's look (hero, accent, shade) derived from its manifest, the texture cache
// whose loader threads decode and scale images off the GUI thread, the serif display face added
// at run time, and the painters of hero, thumbnail and corner gradient.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <variant>
#include <vector>

#include "engine/dsp/sampled/format/manifest.h"
#include "panels/sampled_art/families.h"
#include "panels/ui/context.h"
#include "panels/ui/painter.h"
#include "panels/ui/texture.h"

namespace panels::sampled::art {

using ui::Color;

// A family default: its name, built-in hero and thumbnail (JPEG bytes), accent and deep colour.
struct FamilyArt {
  std::string_view name;
  std::span<const uint8_t> hero;
  std::span<const uint8_t> thumb;
  std::string_view accent;
  std::string_view deep;
};

// The default of a family text: ASCII letters lower-cased, no trimming, compared whole with the
// table's texts; generic for every other text, the empty one included.
const FamilyArt& default_for(std::string_view family);

// Where an image comes from: a file, or built-in bytes.
using ArtSource = std::variant<std::filesystem::path, std::span<const uint8_t>>;

// The thumbnail's texture key and source: the thumb path (already resolved inside its instrument
// folder, as the library lists it) when there is one, else "bundled:{default}-thumb" with the
// family default's built-in thumbnail.
std::pair<std::string, ArtSource> thumb_src(const std::optional<std::filesystem::path>& thumb, std::string_view family);

// The accent lightened toward white in steps of 0.04 until it reads 4.5:1 against the editor
// background (or is white); `steps` (optional) tells how many steps it took.
Color contrast_accent(Color accent0, int* steps = nullptr);

// The look of the loaded instrument.
struct Look {
  std::string hero_key;
  std::optional<std::filesystem::path> hero_file;  // the instrument's own hero, inside its folder
  std::span<const uint8_t> hero_bytes;             // the family default's built-in hero
  Color accent;
  Color shade;

  // The source of the hero: its file when there is one, else the built-in bytes.
  ArtSource hero_source() const;

  static Look of(const std::filesystem::path& folder, const dsp::sampled::format::Manifest& m, Color base);
};

// The state of one texture key. `Loading` until its loader stores the result once.
struct Slot {
  enum class State : uint8_t { Loading, Ready, Failed };
  std::mutex mutex;
  State state = State::Loading;
  std::optional<ui::Texture> texture;  // when Ready
  std::optional<ui::Image> decoded;    // a loader's picture waiting for its upload
};

// The limits of a picture the cache decodes: 8192 pixels on a side and 64 MiB of pixels (and of
// decoder memory); larger images end Failed.
inline constexpr int kMaxArtSide = 8192;
inline constexpr size_t kMaxArtBytes = size_t(64) << 20;
// The width limits of heroes and thumbnails.
inline constexpr uint32_t kHeroLimit = 1600, kThumbLimit = 192;

// Decodes an image (PNG or JPEG, told by its content) within the limits above and scales it down
// with a triangle filter to `limit` pixels wide when it is wider (height max(1, round(h × limit /
// w))). The loader's work, callable from any thread; an error text when reading or decoding fails.
util::Result<ui::Image> load_picture(const ArtSource& source, uint32_t limit);

class Loaders;

// The texture cache of one panel state: slots by key, the loader pool, the serif face.
class ArtCache {
 public:
  // `font_paths`: the serif face files tried in order (empty: the system's, see serif()).
  explicit ArtCache(std::vector<std::string> font_paths = {});
  ~ArtCache();
  ArtCache(const ArtCache&) = delete;
  ArtCache& operator=(const ArtCache&) = delete;

  // The texture of `key` when its image is ready, else nothing. A miss inserts a Loading slot,
  // asks `source` once and queues the loader; a key is never loaded twice and a failure never
  // retried while the cache exists. GUI thread only.
  std::optional<ui::Texture> get(const ui::Ui& ui, const std::string& key, const std::function<ArtSource()>& source,
                                 uint32_t limit);

  // The family "sampler-serif" once the toolkit's fonts define it, else nothing; the first call
  // starts the one "sampler-font" loader of this cache. GUI thread only.
  std::optional<std::string> serif(const ui::Ui& ui);

  // The state of a key (none when it was never asked for), for tests and the panel's status.
  std::optional<Slot::State> state(const std::string& key) const;
  // Loader threads started so far, and whether the font loader was started.
  int loaders_started() const;
  bool font_loading() const { return font_loading_; }
  // Blocks until every queued image is decoded (tests and benchmarks only).
  void wait_idle() const;
  // Blocks until the font loader finished (tests only).
  void wait_font();

  static constexpr std::string_view kSerifFamily = "sampler-serif";
  static std::vector<std::string> system_font_paths();

 private:
  std::optional<std::string> serif_family_;
  std::unordered_map<std::string, std::shared_ptr<Slot>> slots_;
  bool font_loading_ = false;
  uint64_t textures_serial_ = 0;
  std::vector<std::string> font_paths_;
  std::unique_ptr<Loaders> loaders_;
  std::thread font_thread_;
};

// The hero image over `rect`, cropped to the rect's aspect (full width and a band around `focus`
// of its height, or full height and its right part), then the left, wash, bottom and top fades in
// the base colour.
void hero(ui::Painter& p, ui::Rect rect, const ui::Texture& texture, Color base, float focus);
// A thumbnail stretched over the square, or the placeholder fill; then the thin inside stroke.
void thumb(ui::Painter& p, ui::Rect rect, const ui::Texture* texture);
// One mesh of four coloured corners: top-left, top-right, bottom-right, bottom-left.
void gradient(ui::Painter& p, ui::Rect rect, Color tl, Color tr, Color br, Color bl);

}  // namespace panels::sampled::art

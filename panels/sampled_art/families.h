#pragma once
// The five family defaults of the sample instrument's artwork: the family texts each one matches
// and its two colours as hex colour texts. Plain data, shared by the panel code and by the build
// tool that draws the built-in hero and thumbnail of each default.
#include <array>
#include <string_view>

namespace panels::sampled::art {

struct FamilyColors {
  std::string_view name;
  std::array<std::string_view, 5> texts;  // lower-case family texts that choose this default
  std::string_view accent;
  std::string_view deep;
};

// In table order; generic (no texts) is the last and the default for every other text.
inline constexpr std::array<FamilyColors, 5> kFamilyColors{{
    {"bass", {"bass", "upright bass", "electric bass"}, "#5e8ab2", "#2f1114"},
    {"guitar", {"guitar", "acoustic guitar", "electric guitar"}, "#ba7740", "#362014"},
    {"piano", {"piano", "grand piano", "upright piano"}, "#a77b50", "#2e2215"},
    {"keys", {"keys", "organ", "epiano", "keyboard", "electric piano"}, "#ba7738", "#351a0c"},
    {"generic", {}, "#b6834d", "#302b27"},
}};

// The sizes of the built-in images.
inline constexpr int kHeroWidth = 1280, kHeroHeight = 426, kThumbSide = 160;

}  // namespace panels::sampled::art

// The library's static tables: the twenty rhythms with their hits, the sixteen producer voicings
// and the voicing style names, with their lookups.
#include "engine/lumare/library.h"

namespace lumare::library {

namespace {

// Hits as (start beat, length in beats, velocity); the triplet pickups sit at 0.667 exactly as
// written, not at two thirds.
constexpr Hit k_whole[] = {{0.0f, 4.0f, 1.0f}};
// Each length stops 0.05 beats short of the next start (0 + 1.95 = 1.95, 2 + 1.95 = 3.95), so a
// chord has ended before it is struck again.
constexpr Hit k_half[] = {{0.0f, 1.95f, 1.0f}, {2.0f, 1.95f, 0.9f}};
constexpr Hit k_quarters[] = {{0.0f, 0.9f, 1.0f}, {1.0f, 0.9f, 0.8f}, {2.0f, 0.9f, 0.92f}, {3.0f, 0.9f, 0.8f}};
constexpr Hit k_eighths[] = {{0.0f, 0.45f, 1.0f}, {0.5f, 0.45f, 0.78f}, {1.0f, 0.45f, 0.9f}, {1.5f, 0.45f, 0.78f}, {2.0f, 0.45f, 0.95f}, {2.5f, 0.45f, 0.78f}, {3.0f, 0.45f, 0.9f}, {3.5f, 0.45f, 0.78f}};
// The eight starts match k_eighths; the length of 0.32 beats instead of 0.45 widens the rest
// before the next hit from 0.05 to 0.18 beats.
constexpr Hit k_pulse[] = {{0.0f, 0.32f, 1.0f}, {0.5f, 0.32f, 0.8f}, {1.0f, 0.32f, 0.92f}, {1.5f, 0.32f, 0.8f}, {2.0f, 0.32f, 0.96f}, {2.5f, 0.32f, 0.8f}, {3.0f, 0.32f, 0.92f}, {3.5f, 0.32f, 0.8f}};
constexpr Hit k_offbeat[] = {{0.5f, 0.3f, 1.0f}, {1.5f, 0.3f, 0.9f}, {2.5f, 0.3f, 1.0f}, {3.5f, 0.3f, 0.9f}};
// The hits at 0.75 and 3.25 need a step of 0.25 beats to keep their place. With steps of 0.5,
// arp_step hands them to the steps at 1.0 and 3.5.
constexpr Hit k_stab[] = {{0.0f, 0.3f, 1.0f}, {0.75f, 0.22f, 0.82f}, {1.5f, 0.3f, 0.9f}, {2.5f, 0.22f, 0.85f}, {3.25f, 0.3f, 0.92f}};
constexpr Hit k_garage[] = {{0.0f, 0.4f, 1.0f}, {0.75f, 0.22f, 0.8f}, {1.75f, 0.22f, 0.85f}, {2.5f, 0.4f, 0.95f}, {3.25f, 0.22f, 0.8f}};
constexpr Hit k_gospel[] = {{0.0f, 1.4f, 1.0f}, {1.5f, 0.45f, 0.8f}, {2.0f, 1.9f, 0.95f}};
constexpr Hit k_lazy[] = {{0.06f, 3.8f, 0.9f}};
constexpr Hit k_comp[] = {{0.0f, 0.9f, 1.0f}, {1.5f, 0.9f, 0.85f}, {3.0f, 0.6f, 0.75f}};
// The starts lie 1.5, 1.5 and, into the next bar, 1 beat apart: 3, 3 and 2 eighths. k_comp and
// k_bossa use the same starts, so only lengths and velocities set the three apart.
constexpr Hit k_afro[] = {{0.0f, 1.2f, 1.0f}, {1.5f, 1.2f, 0.85f}, {3.0f, 0.9f, 0.9f}};
constexpr Hit k_piano[] = {{0.0f, 0.5f, 1.0f}, {0.75f, 0.45f, 0.8f}, {1.5f, 0.7f, 0.9f}, {2.5f, 0.45f, 0.85f}, {3.25f, 0.6f, 0.85f}};
constexpr Hit k_funk[] = {{0.0f, 0.18f, 1.0f}, {0.75f, 0.18f, 0.8f}, {1.5f, 0.18f, 0.9f}, {2.0f, 0.18f, 0.85f}, {2.75f, 0.18f, 0.8f}, {3.5f, 0.18f, 0.9f}};
constexpr Hit k_twofour[] = {{1.0f, 0.45f, 1.0f}, {3.0f, 0.45f, 0.95f}};
constexpr Hit k_bossa[] = {{0.0f, 1.0f, 1.0f}, {1.5f, 1.0f, 0.85f}, {3.0f, 0.9f, 0.9f}};
// The accent comes from velocity alone: the hits at 0, 1.5 and 3.0 have 0.93 or more, the five
// between them 0.62 to 0.72. Velocities scale a base, so 0.62 on a base of 100 plays 62.
constexpr Hit k_anthem[] = {{0.0f, 0.45f, 1.0f}, {0.5f, 0.4f, 0.62f}, {1.0f, 0.4f, 0.7f}, {1.5f, 0.45f, 0.95f}, {2.0f, 0.4f, 0.66f}, {2.5f, 0.4f, 0.72f}, {3.0f, 0.45f, 0.93f}, {3.5f, 0.4f, 0.66f}};
constexpr Hit k_neo[] = {{0.0f, 0.7f, 1.0f}, {0.75f, 0.2f, 0.55f}, {1.5f, 0.4f, 0.8f}, {2.0f, 0.7f, 0.95f}, {2.75f, 0.2f, 0.55f}, {3.5f, 0.4f, 0.8f}};
constexpr Hit k_push[] = {{0.5f, 0.28f, 1.0f}, {1.5f, 0.28f, 0.85f}, {2.25f, 0.18f, 0.7f}, {2.5f, 0.28f, 0.95f}, {3.5f, 0.28f, 0.85f}};
// Both lengths end short of the next hit: 0.62 stops before the pickup at 0.667, and 0.667 + 0.3 =
// 0.967 stops before the next beat.
constexpr Hit k_church[] = {{0.0f, 0.62f, 1.0f}, {0.667f, 0.3f, 0.55f}, {1.0f, 0.62f, 0.82f}, {1.667f, 0.3f, 0.6f}, {2.0f, 0.62f, 0.95f}, {2.667f, 0.3f, 0.55f}, {3.0f, 0.62f, 0.82f}, {3.667f, 0.3f, 0.6f}};

}  // namespace

// Row order is part of the parameter's meaning: arp_step picks a row by the arp pattern number, 0
// to 19, so 6 plays "stab". Inserting or moving a row changes what an existing number plays, and a
// new row also needs the limit of 19 raised in build and arp_step.
const std::array<Rhythm, 20> RHYTHMS = {{
    {"whole", "Held", "each chord held for its full length: pads, ballads, trap, cinematic", k_whole},
    {"half", "Half notes", "struck on beats 1 and 3", k_half},
    {"quarters", "Quarters", "struck on every beat", k_quarters},
    {"eighths", "Driving eighths", "eighth notes, rock and synth drive", k_eighths},
    {"pulse", "Pulse", "tight eighths for supersaws and plucks", k_pulse},
    {"offbeat", "Offbeat", "on the 'and' of every beat: classic house piano", k_offbeat},
    {"stab", "Deep stab", "syncopated short stabs: deep house, techno", k_stab},
    {"garage", "Two-step", "skippy 2-step garage chords", k_garage},
    {"gospel", "Gospel push", "long-short-long with a push into beat 3", k_gospel},
    {"lazy", "Lazy hold", "held, played a touch behind the beat: lo-fi", k_lazy},
    {"comp", "Jazz comp", "Charleston-style comping on 1 and the 'and' of 2", k_comp},
    {"afro", "Afro 3-3-2", "the 3-3-2 bounce of afrobeats", k_afro},
    {"piano", "Log-drum keys", "amapiano piano groove around the log drum", k_piano},
    {"funk", "Funk 16ths", "short 16th-note stabs", k_funk},
    {"twofour", "Two and four", "chords on the backbeat: country, reggae", k_twofour},
    {"bossa", "Bossa", "bossa nova comping", k_bossa},
    {"anthem", "Anthem eighths", "driving eighths accented 3-3-2: pop and rock choruses", k_anthem},
    {"neo", "Neo-soul comp", "a long chord, a ghosted sixteenth and a push on every half bar: neo-soul and R&B keys", k_neo},
    {"push", "Offbeat push", "short stabs on the offbeats with a sixteenth push into the 'and' of three: deep house", k_push},
    {"church", "Church triplets", "12/8 ballad: each beat struck with a triplet pickup into the next: gospel and soul ballads", k_church},
}};

// Styles: 0 close, 1 open, 2 spread, 3 drop2, 4 drop3, 5 shell, 6 quartal.
const std::array<ProducerVoicing, 16> PRODUCER_VOICINGS = {{
    {"stab", "four-note close stabs, rootless over the bass, up where they cut", 4, 67, 57, 86, 1, 0, 1},  // close
    {"piano", "two-hand piano: close chord with its root, bass an octave down", 4, 64, 52, 84, 1, 0, 0},  // close
    {"organ", "close organ chords in the middle register", 4, 63, 53, 80, 1, 0, 1},  // close
    {"neo", "drop-2 rootless voicings with the tensions on top", 5, 64, 52, 86, 1, 3, 1},  // drop2
    {"gospel", "tight five-note upper structures over the bass", 5, 68, 57, 88, 1, 0, 1},  // close
    {"pop", "open triads and add9s, root in the bass", 4, 62, 50, 84, 1, 1, 0},  // open
    {"rock", "low, full triads like a rhythm guitar", 3, 57, 47, 74, 1, 0, 0},  // close
    {"guitar", "open guitar-like shapes", 4, 60, 48, 80, 1, 1, 0},  // open
    {"trap", "dark close chords in the low-mid register, no bass (the 808 has it)", 4, 60, 50, 76, 0, 0, 0},  // close
    {"keys", "drop-2 electric piano voicings", 4, 62, 52, 82, 1, 3, 1},  // drop2
    {"jazz", "drop-2 rootless piano voicings", 4, 62, 52, 82, 1, 3, 1},  // drop2
    {"lush", "wide spread voicings for pads and supersaws", 5, 62, 48, 88, 1, 2, 0},  // spread
    {"anthem", "big spread triads and add9s", 4, 62, 48, 86, 1, 2, 0},  // spread
    {"strings", "orchestral spread with the root low", 4, 60, 45, 84, 1, 2, 0},  // spread
    {"funk", "high, tight stabs", 4, 70, 60, 88, 1, 0, 1},  // close
    {"quartal", "chords stacked in fourths", 4, 64, 52, 88, 1, 6, 0},  // quartal
}};

// Shifted by one against the style numbers used in the voicing rows, because "producer" takes
// index 0: "close" is style 0 but index 1, "quartal" style 6 but index 7.
const std::array<std::string_view, 8> STYLE_NAMES = {"producer", "close", "open", "spread", "drop2", "drop3", "shell", "quartal"};

// Finds a row by its id or by its label, the label being slugged first so that both sides have the
// same form. The first matching row wins, and callers must be ready for null.
const Rhythm* rhythm(std::string_view name) {
  // The length is checked before slug builds a string, so an overlong name costs no work.
  if (name.size() > MAX_QUERY_BYTES) return nullptr;
  const std::string s = slug(name);
  // Iterates by reference because the address of the element is returned; a copy would leave a
  // dangling pointer.
  for (const Rhythm& r : RHYTHMS)
    if (r.id == s || slug(r.label) == s) return &r;
  return nullptr;
}

// Compares the name exactly, without the slugging that rhythm does, and has no failure result: an
// unknown name gets the fallback row.
const ProducerVoicing& producer(std::string_view name) {
  for (const ProducerVoicing& p : PRODUCER_VOICINGS)
    if (p.name == name) return p;
  // Row 1 is "piano"; reordering the table would change this fallback.
  return PRODUCER_VOICINGS[1];
}

}  // namespace lumare::library

// The 45 built-in plug-in rows. Data only: a row is added or removed here by one line, and
// only rows whose device exists in the device table at run time can be selected.
#include <array>

#include "clap-plugins/desc/def.h"

namespace desc {

namespace {

using F = const char* const;
constexpr F eq_f[] = {"equalizer", "stereo"};
constexpr F comp_f[] = {"compressor", "stereo"};
constexpr F comp_mix_f[] = {"compressor", "mixing", "stereo"};
constexpr F comp_master_f[] = {"compressor", "mastering", "stereo"};
constexpr F gate_f[] = {"gate", "stereo"};
constexpr F deess_f[] = {"de-esser", "stereo"};
constexpr F limit_f[] = {"limiter", "mastering", "stereo"};
constexpr F clip_f[] = {"limiter", "distortion", "stereo"};
constexpr F trans_f[] = {"transient-shaper", "stereo"};
constexpr F imager_f[] = {"utility", "mixing", "stereo"};
constexpr F dist_f[] = {"distortion", "stereo"};
constexpr F chorus_f[] = {"chorus", "stereo"};
constexpr F gater_f[] = {"gate", "glitch", "stereo"};
constexpr F reverb_f[] = {"reverb", "stereo"};
constexpr F fshift_f[] = {"frequency-shifter", "stereo"};
constexpr F filter_f[] = {"filter", "stereo"};
constexpr F phaser_f[] = {"phaser", "stereo"};
constexpr F flanger_f[] = {"flanger", "stereo"};
constexpr F tremolo_f[] = {"tremolo", "stereo"};
constexpr F delay_f[] = {"delay", "stereo"};
constexpr F satu_f[] = {"distortion", "stereo"};
constexpr F retro_f[] = {"distortion", "lo-fi", "stereo"};
constexpr F tubeeq_f[] = {"equalizer", "mixing", "stereo"};
constexpr F bassenh_f[] = {"mixing", "stereo"};
constexpr F synth_f[] = {"synthesizer", "stereo"};
constexpr F drums_f[] = {"drum-machine", "drum", "stereo"};
constexpr F tamblo_f[] = {"drum-machine", "sampler", "drum", "stereo"};
constexpr F sampler_f[] = {"sampler", "stereo"};
constexpr F tune_f[] = {"pitch-correction", "pitch-shifter", "stereo"};
constexpr F vocoder_f[] = {"vocoder", "filter", "stereo"};
constexpr F glitch_f[] = {"glitch", "stereo"};
constexpr F rider_f[] = {"mixing", "utility", "stereo"};
constexpr F voice_f[] = {"pitch-shifter", "stereo"};
constexpr F lumare_f[] = {"chords", "utility"};

constexpr Kind I = Kind::Instrument;
constexpr Kind E = Kind::AudioEffect;
constexpr Kind N = Kind::NoteEffect;

constexpr std::array kRows = {
    Def{"eq", "Eq24", eq_f, "Fx|EQ", E},
    Def{"compressor", "Comp", comp_f, "Fx|Dynamics", E, true},
    Def{"gate", "Gate", gate_f, "Fx|Dynamics", E, true},
    Def{"deesser", "DeEs", deess_f, "Fx|Dynamics", E},
    Def{"limiter", "Limt", limit_f, "Fx|Dynamics", E},
    Def{"opto", "Opto", comp_f, "Fx|Dynamics", E},
    Def{"fet", "Fetc", comp_f, "Fx|Dynamics", E},
    Def{"buscomp", "BusC", comp_mix_f, "Fx|Dynamics", E, true},
    Def{"clipper", "Clip", clip_f, "Fx|Dynamics", E},
    Def{"multiband", "MBnd", comp_master_f, "Fx|Dynamics", E, true},
    Def{"transient", "Trns", trans_f, "Fx|Dynamics", E},
    Def{"imager", "Imgr", imager_f, "Fx|Tools", E},
    Def{"amp", "Ampl", dist_f, "Fx|Distortion", E},
    Def{"chorus", "Chrs", chorus_f, "Fx|Modulation", E},
    Def{"ott", "Ott1", comp_f, "Fx|Dynamics", E},
    Def{"pump", "Pump", comp_f, "Fx|Dynamics", E, true},
    Def{"gater", "Gatr", gater_f, "Fx|Modulation", E},
    Def{"shimmer", "Shim", reverb_f, "Fx|Reverb", E},
    Def{"shifter", "FShf", fshift_f, "Fx|Modulation", E},
    Def{"autowah", "AWah", filter_f, "Fx|Modulation", E},
    Def{"distortion", "Dist", dist_f, "Fx|Distortion", E},
    Def{"saturator", "Satu", satu_f, "Fx|Distortion", E},
    Def{"retro", "Retr", retro_f, "Fx|Distortion", E},
    Def{"tubeeq", "TbEQ", tubeeq_f, "Fx|EQ", E},
    Def{"bassenh", "BsEn", bassenh_f, "Fx|Restoration", E},
    Def{"phaser", "Phsr", phaser_f, "Fx|Modulation", E},
    Def{"flanger", "Flng", flanger_f, "Fx|Modulation", E},
    Def{"tremolo", "Trem", tremolo_f, "Fx|Modulation", E},
    Def{"delay", "Dlay", delay_f, "Fx|Delay", E},
    Def{"reverb", "Rvrb", reverb_f, "Fx|Reverb", E},
    Def{"tune", "Tune", tune_f, "Fx|Pitch Shift", E},
    Def{"voice", "Voic", voice_f, "Fx|Pitch Shift", E},
    Def{"vocoder", "Ostr", vocoder_f, "Fx|Modulation", E, true, true},
    Def{"halftime", "HTim", glitch_f, "Fx|Modulation", E},
    Def{"resonance", "Rsnc", tubeeq_f, "Fx|EQ", E},
    Def{"rider", "Ridr", rider_f, "Fx|Dynamics", E},
    Def{"kavori", "Kavr", dist_f, "Fx|Distortion", E},
    Def{"synth", "Bsyn", synth_f, "Instrument|Synth", I},
    Def{"drums", "Drum", drums_f, "Instrument|Drum", I},
    Def{"ondril", "Ondr", synth_f, "Instrument|Synth", I},
    Def{"zorvik", "Zorv", synth_f, "Instrument|Synth", I},
    Def{"tamblo", "Tmbl", tamblo_f, "Instrument|Drum", I},
    Def{"sampled", "Pndr", sampler_f, "Instrument|Sampler", I},
    Def{"pelkin", "Plkn", sampler_f, "Instrument|Sampler", I},
    // "halvo" has no plug-in row: Def{"halvo", "Halv", sampler_f, "Instrument|Sampler", I},
    Def{"lumare", "Lmre", lumare_f, "Fx|Tools", N},
};
static_assert(kRows.size() == 45);

}  // namespace

std::span<const Def> builtin_rows() { return kRows; }

const char* kind_feature(Kind kind) {
  switch (kind) {
    case Kind::Instrument: return "instrument";
    case Kind::NoteEffect: return "note-effect";
    case Kind::AudioEffect: break;
  }
  return "audio-effect";
}

}  // namespace desc

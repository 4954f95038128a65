// The device list: every built-in device's record, one line each, in the creation chain's order.
// A new device is its family folder plus its line here; nothing registers itself, so a record
// cannot be dropped silently by the linker.
#include "engine/dsp/builtin/family.h"
#include "engine/dsp/classic/character_family.h"
#include "engine/dsp/classic/family.h"
#include "engine/dsp/click/family.h"
#include "engine/dsp/color/family.h"
#include "engine/dsp/drums/family.h"
#include "engine/dsp/echo/family.h"
#include "engine/dsp/eq/family.h"
#include "engine/dsp/more/amp_family.h"
#include "engine/dsp/modfx/family.h"
#include "engine/dsp/ondril/family.h"
#include "engine/dsp/ondril/rack_family.h"
#include "engine/dsp/more/family.h"
#include "engine/dsp/kavori/family.h"
#include "engine/dsp/lumare/family.h"
#include "engine/dsp/pelkin/family.h"
#include "engine/dsp/registry.h"
#include "engine/dsp/sampled/family.h"
#include "engine/dsp/space/family.h"
#include "engine/dsp/tamblo/family.h"
#include "engine/dsp/synth/family.h"
#include "engine/dsp/tune/family.h"
#include "engine/dsp/utility/family.h"
#include "engine/dsp/vocal_rhythm/family.h"
#include "engine/dsp/vocoder/family.h"
#include "engine/dsp/zorvik/family.h"

namespace dsp {

// Hands out the built-in devices as a read-only view of pointers, gathered by calling one accessor
// per device and taking the address of the record it returns. The array is built on the first call
// and shared by every later one, so callers see the same pointers in the same order. Nothing is
// copied out of the records, and no device is created here.
std::span<const BuiltinInfo* const> devices() {
  // Static because the returned span owns nothing: a plain local array would be gone when the
  // function returns. The same holds for the records, so an accessor must return a reference to an
  // object that outlives the list, as drums_device() does with its namespace constant.
  // Initialisation on first use is thread-safe in C++.
  static const BuiltinInfo* const list[] = {
      &eq::eq_device(),
      &builtin::compressor_device(),
      &builtin::gate_device(),
      &builtin::deesser_device(),
      &builtin::limiter_device(),
      &classic::buscomp_device(),
      &classic::opto_device(),
      &classic::fet_device(),
      &classic::clipper_device(),
      &more::multiband_device(),
      &more::transient_device(),
      &more::imager_device(),
      &more::chorus_device(),
      &more::amp_device(),
      &utility::utility_device(),
      &color::tubeeq_device(),
      &color::bassenh_device(),
      &space::reverb_device(),
      &color::saturator_device(),
      &color::retro_device(),
      &vocal_rhythm::halftime_device(),
      &vocal_rhythm::resonance_device(),
      &vocal_rhythm::voice_device(),
      &vocal_rhythm::rider_device(),
      &modfx::phaser_device(),
      &modfx::flanger_device(),
      &modfx::tremolo_device(),
      &echo::delay_device(),
      &tune::tune_device(),
      &synth::synth_device(),
      &drums::drums_device(),
      &click::click_device(),
      &vocoder::vocoder_device(),
      &ondril::ondril_device(),
      &ondril::ott_device(),
      &ondril::pump_device(),
      &ondril::gater_device(),
      &ondril::shimmer_device(),
      &ondril::shifter_device(),
      &ondril::autowah_device(),
      &ondril::distortion_device(),
      &zorvik::zorvik_device(),
      &pelkin::pelkin_device(), &pelkin::halvo_device(),
      &kavori_family::kavori_device(),
      &tamblo::tamblo_device(),
      &lumare_family::lumare_device(),
      &sampled::sampled_device(),
  };
  // The span takes its length from the array type, so an added or removed entry needs no count
  // changed elsewhere.
  return list;
}

}  // namespace dsp

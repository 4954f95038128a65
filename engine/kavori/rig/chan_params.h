#pragma once
// The thirteen settings a rig channel is configured and ticked with, derived from the device's
// knobs and the rig by the processor.
namespace kavori::rig {

struct ChanParams {
  float in_gain = 1.0f;    // linear input trim
  float drive_db = 0.0f;   // the gain the voicing shares out among its stages
  float tight_hz = 15.0f;  // corner of the low cut ahead of the stages
  float push_db = 0.0f;    // boost of the peak that feeds the stages
  float sag = 0.0f;
  float low_clean = 0.0f;  // clean low end mixed back after the stages
  float bass = 0.0f, mid = 0.0f, treble = 0.0f, presence = 0.0f;  // tone stack, dB
  float cab_blend = 1.0f;  // cabinet FIR against the dry signal
  float out_gain = 1.0f;   // linear output gain
  float drive_lin = 1.0f;  // linear drive into a network

  bool operator==(const ChanParams&) const = default;
};

}  // namespace kavori::rig

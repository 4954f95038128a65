#include "engine/kavori/rig/derive.h"

#include <algorithm>
#include <cmath>

namespace kavori::rig {
namespace {
float db_to_lin(float db) { return std::pow(10.0f, db / 20.0f); }
}  // namespace

ChanParams derive(const Rig& rig, const std::array<float, 10>& p) {
  ChanParams t;
  t.in_gain = db_to_lin(p[8]);
  const float drive = p[0] + float(rig.gain_db);
  t.drive_db = std::clamp(drive, -12.0f, 80.0f);
  // On a capture or a solo learned model the knob can only tighten, by up to four octaves; on the
  // parametric amp it moves the corner up or down by up to one and a half.
  const bool network_tight = rig.nam || (rig.learned && rig.learned->solo);
  const float k = network_tight ? 4.0f * std::max(p[5], 0.0f) : 1.5f * p[5];
  t.tight_hz = std::clamp(float(rig.tight_hz) * std::exp2(k), 15.0f, 500.0f);
  t.push_db = float(rig.push_db);
  t.sag = float(rig.sag);
  t.low_clean = float(rig.low_clean);
  t.bass = p[1];
  t.mid = p[2];
  t.treble = p[3];
  t.presence = p[4];
  t.cab_blend = std::clamp(p[6], 0.0f, 1.0f);
  t.out_gain = db_to_lin(p[7] + float(rig.level_db));
  t.drive_lin = db_to_lin(std::clamp(drive, -24.0f, 36.0f));
  return t;
}

}  // namespace kavori::rig

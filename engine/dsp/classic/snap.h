#pragma once
// Stepped-value snapping of the bus, FET and opto compressors and the clipper: the candidate
// lists their rows carry (sanitising snaps every value that enters to them, engine/dsp/sanitize.h)
// and the search the bus and FET compressors run again when they read their maps.
#include <cstdint>
#include <span>
#include <string_view>

namespace dsp::classic {

// Candidate lists, ascending (the order decides ties).
inline constexpr float kBusRatios[] = {2.0f, 4.0f, 10.0f};
inline constexpr float kBusAttacksMs[] = {0.1f, 0.3f, 1.0f, 3.0f, 10.0f, 30.0f};
inline constexpr float kBusReleasesS[] = {0.1f, 0.3f, 0.6f, 1.2f};
inline constexpr float kFetRatios[] = {4.0f, 8.0f, 12.0f, 20.0f};

// Index of the candidate nearest to `value` by logarithmic distance |ln(x / c)|, with x raised to
// at least 0.000001 (a NaN counts as 0.000001); an exact tie keeps the earlier candidate; an
// empty list gives 0. Pure: no state, no allocation.
uint32_t nearest(std::span<const float> candidates, float value);

// The snapped value of parameter `name` of device `device` (both compared byte for byte), by the
// rule its row carries. Pairs without a rule come back unchanged, bit for bit; switch rows give 0
// or 1 (on at 0.5 or more, a NaN is off); rows with candidates give the nearest candidate rounded
// to four decimals, so 0.6 comes back as the 64-bit 0.6. Neither clamps nor replaces non-finite
// values of unruled pairs. Pure.
double snap(std::string_view device, std::string_view name, double value);

}  // namespace dsp::classic

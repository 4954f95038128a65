// Highway compiles this file once per vector target and dispatches at run time.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "engine/dsp/ondril/oversample_vec.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "engine/dsp/ondril/oversample_vec.h"

HWY_BEFORE_NAMESPACE();
namespace dsp::ondril::oversample::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

using DF = hn::CappedTag<float, kMaxLanes>;
using VF = hn::Vec<DF>;

// Writes the first `valid` lanes of v to out.
HWY_INLINE void store_some(VF v, float* out, size_t valid) {
  const DF d;
  if (valid >= hn::Lanes(d)) {
    hn::StoreU(v, d, out);
    return;
  }
  HWY_ALIGN float buf[hn::MaxLanes(d)];
  hn::Store(v, d, buf);
  for (size_t q = 0; q < valid; ++q) out[q] = buf[q];
}

HWY_INLINE VF product(const DotTerm& t, const float* at) {
  const DF d;
  return hn::Mul(hn::Set(d, t.tap), hn::LoadU(d, at + t.offset));
}

template <uint32_t K>
HWY_INLINE void DotsOf(const DotTerm* terms, uint32_t count, uint32_t main, const float* base, uint32_t n,
                       float* out) {
  const DF d;
  const size_t L = hn::Lanes(d);
  for (size_t i = 0; i < n; i += L) {
    const float* at = base + i;
    VF p0 = hn::Zero(d), p1 = hn::Zero(d), p2 = hn::Zero(d), p3 = hn::Zero(d);
    VF p4 = hn::Zero(d), p5 = hn::Zero(d), p6 = hn::Zero(d), p7 = hn::Zero(d);
    for (uint32_t m = 0; m < main; m += K) {
      const DotTerm* t = terms + m;
      p0 = hn::Add(p0, product(t[0], at));
      p1 = hn::Add(p1, product(t[1], at));
      p2 = hn::Add(p2, product(t[2], at));
      p3 = hn::Add(p3, product(t[3], at));
      if constexpr (K == 8) {
        p4 = hn::Add(p4, product(t[4], at));
        p5 = hn::Add(p5, product(t[5], at));
        p6 = hn::Add(p6, product(t[6], at));
        p7 = hn::Add(p7, product(t[7], at));
      }
    }
    VF tail = hn::Zero(d);
    for (uint32_t m = main; m < count; ++m) tail = hn::Add(tail, product(terms[m], at));
    VF sum = hn::Add(hn::Add(p0, p1), hn::Add(p2, p3));
    if constexpr (K == 8) sum = hn::Add(sum, hn::Add(hn::Add(p4, p5), hn::Add(p6, p7)));
    store_some(hn::Add(sum, tail), out + i, n - i);
  }
}

// Two filters of the same partial sums whose products meet the same values (both phases of an
// interpolation): each value loaded once for both. The first has at least as many products.
void DotPair(const DotTerm* ta, const DotTerm* tb, uint32_t count_a, uint32_t count_b, uint32_t main,
             const float* base, uint32_t n, float* out_a, float* out_b) {
  const DF d;
  const size_t L = hn::Lanes(d);
  for (size_t i = 0; i < n; i += L) {
    const float* at = base + i;
    VF a0 = hn::Zero(d), a1 = hn::Zero(d), a2 = hn::Zero(d), a3 = hn::Zero(d);
    VF b0 = hn::Zero(d), b1 = hn::Zero(d), b2 = hn::Zero(d), b3 = hn::Zero(d);
    const auto both = [&](uint32_t m, VF& a, VF& b) {
      const VF x = hn::LoadU(d, at + ta[m].offset);
      a = hn::Add(a, hn::Mul(hn::Set(d, ta[m].tap), x));
      b = hn::Add(b, hn::Mul(hn::Set(d, tb[m].tap), x));
    };
    for (uint32_t m = 0; m < main; m += 4) {
      both(m, a0, b0);
      both(m + 1, a1, b1);
      both(m + 2, a2, b2);
      both(m + 3, a3, b3);
    }
    VF tail_a = hn::Zero(d), tail_b = hn::Zero(d);
    uint32_t m = main;
    for (; m < count_b; ++m) both(m, tail_a, tail_b);
    for (; m < count_a; ++m) tail_a = hn::Add(tail_a, product(ta[m], at));
    store_some(hn::Add(hn::Add(hn::Add(a0, a1), hn::Add(a2, a3)), tail_a), out_a + i, n - i);
    store_some(hn::Add(hn::Add(hn::Add(b0, b1), hn::Add(b2, b3)), tail_b), out_b + i, n - i);
  }
}

// Two filters of eight partial sums over the same `main` products and of `count` products each,
// where product m of b meets the value product m + S of a meets (the two phases of a
// decimation's output): each value loaded once for both.
template <uint32_t S>
void DotShifted(const DotTerm* ta, const DotTerm* tb, uint32_t count, uint32_t main, const float* base, uint32_t n,
                float* out_a, float* out_b) {
  static_assert(S > 0 && S < 8, "the shift stays inside a group of eight");
  const DF d;
  const size_t L = hn::Lanes(d);
  for (size_t i = 0; i < n; i += L) {
    const float* at = base + i;
    const auto mac = [&](VF& acc, float tap, VF x) { acc = hn::Add(acc, hn::Mul(hn::Set(d, tap), x)); };
    VF a[8], b[8];
    for (uint32_t r = 0; r < 8; ++r) a[r] = b[r] = hn::Zero(d);
    VF tail_a = hn::Zero(d), tail_b = hn::Zero(d);
    // Products 0 .. S - 1 of a meet values b has none for.
    for (uint32_t j = 0; j < S; ++j) mac(a[j], ta[j].tap, hn::LoadU(d, at + ta[j].offset));
    // Value j = S + m: product m of b, product j of a (in a's tail from main on).
    for (uint32_t m = 0; m < main; m += 8) {
      const bool last = m + 8 == main;
      for (uint32_t r = 0; r < 8; ++r) {
        const uint32_t j = S + m + r;
        const VF x = hn::LoadU(d, at + tb[m + r].offset);
        mac(b[r], tb[m + r].tap, x);
        if (r < 8 - S)
          mac(a[S + r], ta[j].tap, x);
        else if (!last)
          mac(a[r + S - 8], ta[j].tap, x);
        else if (j < count)
          mac(tail_a, ta[j].tap, x);
      }
    }
    for (uint32_t j = main + S; j < count + S; ++j) {
      const VF x = hn::LoadU(d, at + tb[j - S].offset);
      if (j < count) mac(tail_a, ta[j].tap, x);
      mac(tail_b, tb[j - S].tap, x);
    }
    const auto total = [](VF* p, VF tail) {
      return hn::Add(hn::Add(hn::Add(hn::Add(p[0], p[1]), hn::Add(p[2], p[3])),
                             hn::Add(hn::Add(p[4], p[5]), hn::Add(p[6], p[7]))),
                     tail);
    };
    store_some(total(a, tail_a), out_a + i, n - i);
    store_some(total(b, tail_b), out_b + i, n - i);
  }
}

void DotShifted2(const DotTerm* ta, const DotTerm* tb, uint32_t count, uint32_t main, const float* base, uint32_t n,
                 float* out_a, float* out_b) {
  DotShifted<2>(ta, tb, count, main, base, n, out_a, out_b);
}

void Dots(const DotTerm* terms, uint32_t count, uint32_t main, uint32_t partials, const float* base, uint32_t n,
          float* out) {
  if (partials == 8)
    DotsOf<8>(terms, count, main, base, n, out);
  else
    DotsOf<4>(terms, count, main, base, n, out);
}

}  // namespace dsp::ondril::oversample::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace dsp::ondril::oversample {

HWY_EXPORT(Dots);
HWY_EXPORT(DotPair);
HWY_EXPORT(DotShifted2);

void dots(const DotTerm* terms, uint32_t count, uint32_t main, uint32_t partials, const float* base, uint32_t n,
          float* out) noexcept {
  HWY_DYNAMIC_DISPATCH(Dots)(terms, count, main, partials, base, n, out);
}

void dot_pair(const DotTerm* a, const DotTerm* b, uint32_t count_a, uint32_t count_b, uint32_t main,
              const float* base, uint32_t n, float* out_a, float* out_b) noexcept {
  HWY_DYNAMIC_DISPATCH(DotPair)(a, b, count_a, count_b, main, base, n, out_a, out_b);
}

void dot_shifted2(const DotTerm* a, const DotTerm* b, uint32_t count, uint32_t main, const float* base, uint32_t n,
                  float* out_a, float* out_b) noexcept {
  HWY_DYNAMIC_DISPATCH(DotShifted2)(a, b, count, main, base, n, out_a, out_b);
}

}  // namespace dsp::ondril::oversample
#endif

#include "community/lorvex/lorvex_dsp.h"

#include <math.h>

/* A full sweep (zap 1, a hard hit) lifts the notches this many octaves above center_hz. */
#define SWEEP_OCTAVES 4.0f
/* The sweep rises to its peak in a few milliseconds: fast enough to sound fired by the hit,
 * slow enough that the notches glide instead of jumping. */
#define RISE_S 0.004f
/* Refractory time after an onset, so one drum hit with a ragged attack fires once. */
#define HOLDOFF_S 0.030f
/* Below this detector level (-60 dBFS) nothing counts as a hit: noise floors and reverb tails. */
#define GATE 0.001f
/* A tiny constant added into the all-pass chain keeps its states out of the subnormal range
 * during silence; as DC it passes the chain unchanged and stays 400 dB below full scale. */
#define ANTI_DENORMAL 1e-20f

static float clampf(float x, float lo, float hi) { return x < lo ? lo : (x > hi ? hi : x); }

/* Per-frame coefficient of a one-pole that covers about 63% of the way in `seconds`. */
static float pole(float seconds, float rate) { return 1.0f - expf(-1.0f / (seconds * rate)); }

static float db_to_gain(float db) { return powf(10.0f, db / 20.0f); }

/* Turns the stored parameter values into the targets the audio loop glides towards. */
static void apply_targets(LxPhaser* p) {
  const float* v = p->raw;
  p->mix.target = v[LX_MIX];
  p->depth.target = v[LX_DEPTH];
  p->feedback.target = v[LX_FEEDBACK];
  p->gain.target = db_to_gain(v[LX_OUTPUT_DB]);
  p->center_oct.target = log2f(v[LX_CENTER_HZ]);
  p->spread_oct.target = v[LX_SPREAD_OCT];
  p->det.ratio = db_to_gain(v[LX_THRESHOLD_DB]);
  /* The sweep falls to 5% of its height (e^-3) within the decay time. */
  p->sweep.fall = expf(-3.0f / (v[LX_DECAY_MS] * 0.001f * p->sample_rate));
}

void lx_init(LxPhaser* p) {
  for (int i = 0; i < LX_PARAM_COUNT; ++i) p->raw[i] = lx_params[i].def;
  lx_prepare(p, 48000.0f);
}

int lx_prepare(LxPhaser* p, float sample_rate) {
  if (!(sample_rate > 0.0f) || !(sample_rate < 1e7f)) return 1;
  p->sample_rate = sample_rate;
  p->glide = pole(0.015f, sample_rate / (float)LX_CONTROL);
  LxDetector* d = &p->det;
  d->fast_att = pole(0.0005f, sample_rate);
  d->fast_rel = pole(0.020f, sample_rate);
  d->slow_att = pole(0.060f, sample_rate);
  d->slow_rel = pole(0.300f, sample_rate);
  d->holdoff_frames = (uint32_t)(HOLDOFF_S * sample_rate);
  p->sweep.rise = pole(RISE_S / 3.0f, sample_rate);
  apply_targets(p);
  lx_reset(p);
  return 0;
}

int lx_set_param(LxPhaser* p, uint32_t index, float value) {
  if (index >= LX_PARAM_COUNT) return 1;
  if (!isfinite(value)) return 0; /* the host sanitises values; a stray NaN keeps the last one */
  const LxParamRow* row = &lx_params[index];
  p->raw[index] = clampf(value, row->min, row->max);
  apply_targets(p);
  return 0;
}

void lx_reset(LxPhaser* p) {
  for (int c = 0; c < 2; ++c) {
    LxChannel* ch = &p->ch[c];
    for (int s = 0; s < LX_STAGES; ++s) ch->z[s] = 0.0f;
    ch->last = 0.0f;
    ch->a = 0.0f;
    ch->da = 0.0f;
  }
  p->det.fast = p->det.slow = 0.0f;
  p->det.holdoff = 0;
  p->det.armed = 1;
  p->sweep.value = p->sweep.peak = 0.0f;
  p->sweep.rising = 0;
  p->control_left = 0;
  p->snap = 1;
}

static void snap_smoothers(LxPhaser* p) {
  LxSmooth* all[] = {&p->mix, &p->depth, &p->feedback, &p->gain, &p->center_oct, &p->spread_oct};
  for (unsigned i = 0; i < sizeof all / sizeof all[0]; ++i) all[i]->cur = all[i]->target;
}

/* One glide step; lands exactly on the target once within 1e-7, so that a settled mix of 0 is
 * exactly dry and a settled output of 0 dB exactly unity. */
static inline float glide(LxSmooth* s, float k) {
  float d = s->target - s->cur;
  s->cur = fabsf(d) < 1e-7f ? s->target : s->cur + k * d;
  return s->cur;
}

/* The control path runs every 16 frames, so its two transcendental functions are written
 * inline here instead of calling libm: in the translated module every function call also pays
 * for the sandbox's call-depth check. Both are far more accurate than the ear needs. */

/* 2^x: the integer part goes into the exponent bits, the fraction through a Taylor series
 * (relative error below 2e-5). */
static inline float exp2_inline(float x) {
  x = clampf(x, -120.0f, 120.0f);
  const float whole = floorf(x);
  const float f = x - whole;
  const float p =
      1.0f + f * (0.69314718f + f * (0.24022651f + f * (0.05550411f + f * (0.00961813f + f * (0.00133336f + f * 0.00015404f)))));
  union {
    float f;
    uint32_t u;
  } scale;
  scale.u = (uint32_t)((int32_t)whole + 127) << 23;
  return p * scale.f;
}

/* tan(x) for |x| <= pi/4 by its [7/6] Pade approximant (error below 2e-7). */
static inline float tan_inline(float x) {
  const float x2 = x * x;
  const float num = x * (135135.0f - x2 * (17325.0f - x2 * (378.0f - x2)));
  const float den = 135135.0f - x2 * (62370.0f - x2 * (3150.0f - 28.0f * x2));
  return num / den;
}

/* First-order all-pass coefficient whose phase passes -90 degrees at `hz`:
 * (t - 1) / (t + 1) with t = tan(pi f / rate), which is tan(pi f / rate - pi / 4). */
static float allpass_coef(float hz, float rate) {
  const float f = clampf(hz, 20.0f, 0.45f * rate);
  return tan_inline(3.14159265f * f / rate - 0.78539816f);
}

static void ramp_to(LxRamp* r, float end, int snap) {
  /* Each block starts exactly at the previous block's end, so a settled ramp has step 0 and
   * holds its value exactly. */
  r->value = snap ? end : r->end;
  r->step = snap ? 0.0f : (end - r->value) / (float)LX_CONTROL;
  r->end = end;
}

/* Once per control block: the parameters glide one step, and the notches of each channel and
 * the mixing gains get their values for the block's end, reached by a per-frame ramp. */
static void update_control(LxPhaser* p) {
  const float k = p->glide;
  const int snap = p->snap;
  if (snap) snap_smoothers(p);
  const float center = glide(&p->center_oct, k);
  const float spread = glide(&p->spread_oct, k);
  const float mix = glide(&p->mix, k);
  const float depth = glide(&p->depth, k);
  const float fb = glide(&p->feedback, k);
  const float gain = glide(&p->gain, k);

  const float lift = SWEEP_OCTAVES * p->sweep.value;
  for (int c = 0; c < 2; ++c) {
    const float oct = center + lift + (c == 0 ? -0.5f : 0.5f) * spread;
    const float a = allpass_coef(exp2_inline(oct), p->sample_rate);
    LxChannel* ch = &p->ch[c];
    if (snap) {
      ch->a = a;
      ch->da = 0.0f;
    } else {
      ch->da = (a - ch->a) / (float)LX_CONTROL;
    }
  }
  /* The phased signal is (x + depth * chain) / (1 + depth), blended with x by mix. */
  const float norm = 1.0f / (1.0f + depth);
  ramp_to(&p->dry, ((1.0f - mix) + mix * norm) * gain, snap);
  ramp_to(&p->wet, mix * depth * norm * gain, snap);
  /* The feedback loop 1 / (1 - fb A) has an average power gain of 1 / (1 - fb^2) over the
   * phases A takes; scaling its input by sqrt(1 - fb^2) keeps the level steady as resonance
   * rises, and only the resonant peaks stand out. |fb| <= 0.9 keeps the loop stable. */
  ramp_to(&p->drive, sqrtf(1.0f - fb * fb), snap);
  ramp_to(&p->fb, fb, snap);
  p->control_left = LX_CONTROL;
  p->snap = 0;
}

/* Detector and sweep for one frame: `level` is the larger rectified channel. */
static inline void track_onsets(LxDetector* d, LxSweep* s, float zap, float threshold_db, float level) {
  d->fast += (level - d->fast) * (level > d->fast ? d->fast_att : d->fast_rel);
  d->slow += (level - d->slow) * (level > d->slow ? d->slow_att : d->slow_rel);
  if (d->fast < 1e-12f) d->fast = 0.0f;
  if (d->slow < 1e-12f) d->slow = 0.0f;
  if (d->holdoff) --d->holdoff;

  if (d->armed && !d->holdoff && d->fast > GATE && d->fast > d->ratio * d->slow) {
    /* Harder hits (further above the threshold) fire further, from 60% to 100% of zap. */
    const float over_db = 20.0f * log10f(d->fast / (d->slow + 1e-9f)) - threshold_db;
    const float strength = clampf(0.6f + over_db / 30.0f, 0.6f, 1.0f);
    const float peak = zap * strength;
    s->peak = peak > s->value ? peak : s->value;
    s->rising = 1;
    d->armed = 0;
    d->holdoff = d->holdoff_frames;
  } else if (!d->armed && !d->holdoff && d->fast * d->fast < d->ratio * d->slow * d->slow) {
    /* Re-arm once the hit has settled to half the threshold (in dB) above the running level. */
    d->armed = 1;
  }

  if (s->rising) {
    s->value += (s->peak - s->value) * s->rise;
    if (s->value >= 0.98f * s->peak) s->rising = 0;
  } else {
    s->value *= s->fall;
    if (s->value < 1e-6f) s->value = 0.0f;
  }
}

/* Keeps a freshly computed state value where it is computed. In the WebAssembly build the
 * backend otherwise moves each single-use computation down to its use, so all sixteen all-pass
 * state updates land at the end of the frame and keep their inputs alive across the whole chain;
 * the translated C then spills most of them. The empty statement only fixes the order: no
 * instruction comes of it and the value is unchanged. Natively the compiler orders well alone. */
#ifdef __wasm__
#define LX_KEEP_HERE(v) __asm__ volatile("" : "+r"(v))
#else
#define LX_KEEP_HERE(v) ((void)0)
#endif

static inline float run_chain(LxChannel* ch, float u) {
  const float a = ch->a;
  float y = u;
  for (int s = 0; s < LX_STAGES; ++s) {
    /* Transposed direct form: H(z) = (a + z^-1) / (1 + a z^-1). */
    const float out = a * y + ch->z[s];
    ch->z[s] = y - a * out;
    LX_KEEP_HERE(ch->z[s]);
    y = out;
  }
  ch->a += ch->da;
  return y;
}

void lx_process(LxPhaser* phaser, const float* in_l, const float* in_r, float* out_l, float* out_r,
                uint32_t frames) {
  /* The whole state is a local copy for the call, written back at the end: the compiler keeps it
   * in registers instead of in the module's memory, where every access carries a bounds check,
   * and the control updates between blocks of 16 frames stay off memory as well. */
  LxPhaser state = *phaser;
  LxPhaser* p = &state;
  const float zap = p->raw[LX_ZAP], threshold_db = p->raw[LX_THRESHOLD_DB];
  uint32_t i = 0;
  while (i < frames) {
    if (p->control_left == 0) update_control(p);
    uint32_t n = frames - i;
    if (n > p->control_left) n = p->control_left;
    p->control_left -= n;
    /* Detector and both all-pass chains in one pass, so each input sample is read once. The
     * detector only steers the next block's coefficients; the chains run side by side because
     * each is one long chain of dependent operations. */
    LxChannel* L = &p->ch[0];
    LxChannel* R = &p->ch[1];
    for (uint32_t end = i + n; i < end; ++i) {
      const float xl = in_l[i], xr = in_r[i];
      const float al = fabsf(xl), ar = fabsf(xr);
      track_onsets(&p->det, &p->sweep, zap, threshold_db, al > ar ? al : ar);
      /* Each channel's output is written as soon as its chain is done: in the translated module
       * that ends the left input's and output's lives before the right chain starts, which
       * leaves registers for the values fed back. */
      const float yl = run_chain(L, xl * p->drive.value + p->fb.value * L->last + ANTI_DENORMAL);
      L->last = yl;
      out_l[i] = xl * p->dry.value + yl * p->wet.value;
      const float yr = run_chain(R, xr * p->drive.value + p->fb.value * R->last + ANTI_DENORMAL);
      R->last = yr;
      out_r[i] = xr * p->dry.value + yr * p->wet.value;
      p->dry.value += p->dry.step;
      p->wet.value += p->wet.step;
      p->drive.value += p->drive.step;
      p->fb.value += p->fb.step;
    }
  }
  *phaser = state;
}

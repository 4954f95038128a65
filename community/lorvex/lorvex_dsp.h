#ifndef LORVEX_DSP_H
#define LORVEX_DSP_H
/* Lorvex Vazevad's signal processing: a stereo phaser whose sweep is fired by transients.
 * Plain C with libm only, so the same file builds for the WebAssembly module and natively. */
#include <stdint.h>

#include "community/lorvex/lorvex_params.h"

#define LX_STAGES 8      /* first-order all-pass sections per channel: four notches */
#define LX_CONTROL 16    /* frames between coefficient updates; coefficients glide across them */

/* A one-pole glide towards a target, used for every continuous parameter. */
typedef struct LxSmooth {
  float cur, target;
} LxSmooth;

/* Onset detector: a fast and a slow envelope of the rectified input; an onset is the fast one
 * jumping above the slow one by the threshold. */
typedef struct LxDetector {
  float fast, slow;
  float fast_att, fast_rel, slow_att, slow_rel;
  float ratio;       /* threshold as a linear ratio */
  uint32_t holdoff;  /* frames left before the detector may fire again */
  uint32_t holdoff_frames;
  int armed;
} LxDetector;

/* The sweep envelope: each onset restarts a quick rise to a peak, then it falls back
 * exponentially with the decay time. */
typedef struct LxSweep {
  float value, peak;
  float rise, fall;  /* per-frame coefficients */
  int rising;
} LxSweep;

/* A value that moves linearly across a control block towards the block's end value. */
typedef struct LxRamp {
  float value, step, end;
} LxRamp;

typedef struct LxChannel {
  float z[LX_STAGES]; /* all-pass states */
  float last;         /* chain output of the previous frame, fed back */
  float a, da;        /* coefficient and its per-frame step across the control block */
} LxChannel;

typedef struct LxPhaser {
  float sample_rate;
  float raw[LX_PARAM_COUNT]; /* values as set, clamped to their ranges */
  float glide;               /* smoothing coefficient per control block (about 15 ms) */
  LxSmooth mix, depth, feedback, gain, center_oct, spread_oct; /* glide once per control block */
  /* What the audio loop reads, ramped per frame: out = dry * x + wet * chain;
   * chain input = drive * x + fb * previous chain output. */
  LxRamp dry, wet, drive, fb;
  LxDetector det;
  LxSweep sweep;
  LxChannel ch[2];
  uint32_t control_left; /* frames until the next coefficient update */
  int snap;              /* smoothers jump to their targets on the next block */
} LxPhaser;

/* Sets every parameter to its default and prepares for 48000 Hz. */
void lx_init(LxPhaser* p);
/* Prepares for `sample_rate`, keeping the parameter values; answers 0, or 1 for a rate that is
 * not a positive finite number. */
int lx_prepare(LxPhaser* p, float sample_rate);
/* Stores one parameter, clamped to its range; a non-finite value is ignored, an unknown index
 * answers 1. */
int lx_set_param(LxPhaser* p, uint32_t index, float value);
/* Clears every state and lets the smoothers jump to their targets. */
void lx_reset(LxPhaser* p);
/* Processes `frames` frames; the outputs may alias the inputs. */
void lx_process(LxPhaser* p, const float* in_l, const float* in_r, float* out_l, float* out_r, uint32_t frames);

#endif

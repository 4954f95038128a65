/*
 * Publishes the click as one constant record, tying its id to the rows `Click::set_params` reads
 * and to the function that builds a `Click`.
 */
#include "engine/dsp/click/family.h"

#include "engine/dsp/click/click.h"

namespace dsp::click {

namespace {

constexpr BuiltinInfo kClick{
    .id = "click",
    .name = "Click",
    .description =
        "The metronome as a track: a click on every beat of the session's tempo and meter maps (an eighth-note click "
        "in 17/8, the bar's first beat accented), with its own fader, mute, solo, inserts and output. Add one with "
        "click_track_add (its output defaults to the monitor, so it never lands in a mix); shape it with click_set "
        "(sound beep/wood/tick/bell, accent, subdivision); print it to audio with click_bounce.",
    .params = kClickParams,
    .instrument = true,
    .create = &make_processor<Click>,
};

}  // namespace

// The record has static storage, so the returned reference stays valid for the whole run.
const BuiltinInfo& click_device() { return kClick; }

}  // namespace dsp::click

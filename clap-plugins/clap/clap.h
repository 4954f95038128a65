#pragma once
/* The CLAP 1.2.10 declarations this layer uses: entry, factory, plug-in, host, process, events,
 * audio buffers and the extensions below. Written for this project from the published C ABI:
 * same field order and types, same string ids and event numbers. */
#include "clap-plugins/clap/entry.h"
#include "clap-plugins/clap/events.h"
#include "clap-plugins/clap/ext/audio-ports.h"
#include "clap-plugins/clap/ext/gui.h"
#include "clap-plugins/clap/ext/latency.h"
#include "clap-plugins/clap/ext/note-ports.h"
#include "clap-plugins/clap/ext/params.h"
#include "clap-plugins/clap/ext/posix-fd-support.h"
#include "clap-plugins/clap/ext/render.h"
#include "clap-plugins/clap/ext/state.h"
#include "clap-plugins/clap/ext/tail.h"
#include "clap-plugins/clap/ext/thread-check.h"
#include "clap-plugins/clap/ext/timer-support.h"
#include "clap-plugins/clap/factory/info-as-auv2.h"
#include "clap-plugins/clap/factory/info-as-vst3.h"
#include "clap-plugins/clap/plugin-factory.h"
#include "clap-plugins/clap/plugin-features.h"
#include "clap-plugins/clap/plugin.h"
#include "clap-plugins/clap/process.h"

#!/usr/bin/env bash
# The main job: a drum-like test signal rendered through the product module, Lorvex Vazevad,
# by the project's own CLAP host, with a few parameter moves; ends with one line of JSON.
set -euo pipefail
build=$1
out=out
mkdir -p "$out"
"$build/kst-demo-signal" make "$out/demo-in.wav"
if [ ! -x "$build/kst-host" ] || [ ! -f "$build/Kestrune.clap" ]; then
  echo "demo: the plug-in module and its host are not built yet ($out/demo-in.wav is ready)" >&2
  exit 1
fi
# The panel, rendered offscreen by the module with the same frame code as its editor window.
"$build/kst-host" gui "$build/Kestrune.clap" --offscreen --png "$out/lorvex-panel.png" >/dev/null
# NAME=VALUE@SECONDS: the sweep fires harder from bar two, the notches rest higher and ring
# from bar three, and the last bar is wide and wet.
moves=(zap=0.35@0 mix=0.6@0 zap=1@2 center_hz=650@4 feedback=0.75@4 decay_ms=900@6 spread_oct=1.4@6 mix=0.85@6)
args=()
for m in "${moves[@]}"; do args+=(--set "$m"); done
"$build/kst-host" render "$build/Kestrune.clap" --in "$out/demo-in.wav" --out "$out/demo-out.wav" "${args[@]}" >/dev/null
exec "$build/kst-demo-signal" summary "$out/demo-in.wav" "$out/demo-out.wav" "${moves[@]}"

#!/usr/bin/env bash
# The main job: render a demo through the product module with the project's own CLAP host.
set -euo pipefail
build=$1
if [ ! -x "$build/kst-host" ] || [ ! -f "$build/Kestrune.clap" ]; then
  echo "demo: the plug-in module and its host are not built yet" >&2
  exit 1
fi
# The community row's editor, rendered offscreen with the same frame code as the plug-in window.
if [ -x "$build/kst-editor-shot" ]; then
  mkdir -p out
  "$build/kst-editor-shot" kst:lorvex-blaster out/editor.png >/dev/null || true
fi
exec "$build/kst-host" demo "$build/Kestrune.clap" --out-dir out

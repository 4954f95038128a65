// Draws the picture of the Zorvik mark from its vector drawing (see tools/mark-raster).
//
//   kst-zorvik-mark --cpp OUT.cpp    the picture as the source of zorvik_mark::embedded_png
//   kst-zorvik-mark --png OUT.png    the picture itself
#include "panels/ui/recorder.h"
#include "panels/zorvik_mark/mark.h"
#include "tools/mark-raster/raster.h"

int main(int argc, char** argv) {
  constexpr int kSide = 512;
  ui::Recorder rec;
  zorvik_mark::vector(rec, {{0, 0}, {float(kSide), float(kSide)}});
  return mark_raster::run(argc, argv, "kst-zorvik-mark", mark_raster::picture_png(rec.shapes(), kSide),
                          {"panels/zorvik_mark/mark.h", "zorvik_mark", "embedded_png",
                           "Drawn by kst-zorvik-mark when the program was built: the Zorvik mark's picture."});
}

#pragma once
// The pictures of the device marks, drawn when the program is built from their vector drawings,
// so that the program embeds bitmaps without a binary file in the repository.
//
// A drawing is recorded at the picture's size and its strokes and discs are filled here with
// analytic anti-aliasing (a pixel's cover from its distance to the shape): a handful of shapes
// at one fixed size needs no vector library. The picture is 8-bit RGBA with straight alpha over
// a transparent ground.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "panels/ui/recorder.h"

namespace mark_raster {

// The recorded polylines (of a width above 0) and filled discs as a `side` x `side` PNG; empty
// when it could not be encoded.
std::vector<uint8_t> picture_png(std::span<const ui::Shape> shapes, int side);

// What a tool writes into the generated source: the header it includes, the namespace and
// function that answer the bytes (`std::span<const uint8_t> FUNCTION()`), and its first comment.
struct Source {
  std::string header, ns, function, comment;
};

// The command line of a mark tool: "--cpp OUT.cpp" writes the picture as that source, "--png
// OUT.png" the picture itself. Answers the process's exit code (2 for a wrong command line).
int run(int argc, char** argv, const char* tool, const std::vector<uint8_t>& png, const Source& source);

}  // namespace mark_raster

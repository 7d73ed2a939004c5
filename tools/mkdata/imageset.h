#pragma once
// Builds pictures from rectangle lists: each image a background and flat fills with a 1-pixel border
// a shade darker, painted in the order given (larger first, so smaller fills lie on top).
//
//   @images
//   image data/ui/main.dds dxt1 1024 1024 203040   # path, format (argb, dxt1, tga, bmp), size, colour
//   rect 0 957 1024 67 806040                      # x y width height colour (RRGGBB or AARRGGBB)
//   grid 6 333 8 5 38 38 1e1a14                    # x y columns rows cell width, height, colour: a
//                                                  # fill per cell, in reading order
//   text 302 860 113 40 fff0d8 14 "확인"            # a caption centred in x y width height: colour,
//                                                  # pixel size, UTF-8 text in the interface's font
//
// A colour without alpha is opaque. Captions lie on top of every fill of their image; they need
// the interface's font (NanumGothic, found through fontconfig).
#include <string>
#include <vector>

#include "tools/mkdata/mapwriter.h"

namespace MkData {

bool isImageSource(const std::string& source);
// False with `error` naming the line on bad input.
bool buildImageSet(const std::string& source, std::vector<MapFile>& out, std::string* error);

}  // namespace MkData

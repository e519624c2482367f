// Turning and mirroring a whole bitmap so that a picture stored sideways,
// upside down or mirrored (as cameras and scanners record it) stands upright.
//
// The eight orientations are those of TIFF and Exif: the value tells where the
// stored row 0 and column 0 belong in the picture as it is meant to be seen.
//   1 row 0 top,    column 0 left    (as stored)
//   2 row 0 top,    column 0 right   (mirrored left to right)
//   3 row 0 bottom, column 0 right   (turned half a turn)
//   4 row 0 bottom, column 0 left    (mirrored top to bottom)
//   5 row 0 left,   column 0 top     (transposed)
//   6 row 0 right,  column 0 top     (to be turned a quarter clockwise)
//   7 row 0 right,  column 0 bottom  (transposed the other way)
//   8 row 0 left,   column 0 bottom  (to be turned a quarter anticlockwise)
//
// Contract: works on every pixel format but pfCustom, keeping format and
// palette. Values 2 to 4 work in place; 5 to 8 swap width and height through a
// second bitmap, and raise EOutOfMemory (leaving the bitmap as it was) when it
// cannot be had. Any other value leaves the bitmap untouched.
#pragma once

#include <cstdint>

#include "graphics/pixel_format.h"

class TBitmap;

enum TOrientation : std::uint32_t {
  OrientationTopLeft = 1,
  OrientationTopRight = 2,
  OrientationBottomRight = 3,
  OrientationBottomLeft = 4,
  OrientationLeftTop = 5,
  OrientationRightTop = 6,
  OrientationRightBottom = 7,
  OrientationLeftBottom = 8,
};

// True for 2 to 8: values that move pixels.
bool OrientationMovesPixels(std::uint32_t orientation);

// Brings the bitmap upright for the orientation it was stored with.
void ApplyOrientation(TBitmap& bitmap, std::uint32_t orientation);

// Mirrors the bitmap left to right.
void MirrorHorizontally(TBitmap& bitmap);

// Mirrors the first `width` pixels of one row of the given format left to right
// (pfCustom: nothing happens).
void MirrorRow(std::uint8_t* row, int width, TPixelFormat format);

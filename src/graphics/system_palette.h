// Palettes the platform supplies: the fixed 16-colour palette and the palette a
// bitmap receives when it turns into a palette format without one of its own.
#pragma once

#include "graphics/palette.h"
#include "graphics/pixel_format.h"

// Black, maroon, green, olive, navy, purple, teal, grey, silver, red, lime,
// yellow, blue, fuchsia, aqua, white.
TPalette SystemPalette16();

// pf1bit: black and white; pf4bit: SystemPalette16(); pf8bit: a 256-level grey
// ramp; other formats: an empty palette.
TPalette DefaultPalette(TPixelFormat format);

// Largest palette a format can index: 2, 16 or 256, and 0 for formats above 8 bits.
int PaletteCapacity(TPixelFormat format);

#pragma once

class TBitmap;

// Draws the diagnostic picture: 512 x 512, 24 bits, black, with "Tavrune.Debug"
// and the local time in red in the middle.
void DrawTestPicture(TBitmap& bitmap);

// Why a JPEG source's header cannot be read, in words a person acts on: where
// the file ends or stops being JPEG before its first scan.
#pragma once

#include <cstdint>
#include <span>
#include <string>

// Walks the markers from the start of image to the first scan. Gives what is
// wrong on the way (no start-of-image marker, a file that ends before or inside
// a segment, a segment too short to hold its own length), or "" when the
// header's markers reach a scan and the fault, if any, lies in what they hold.
std::string JpegHeaderProblem(std::span<const std::uint8_t> bytes);

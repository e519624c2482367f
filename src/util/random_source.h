#pragma once

#include <cstdint>

// The program's one random generator.
void RandomizeFromClock();
// A whole number from 0 to range - 1 with equal chances; 0 when range < 1.
std::int32_t RandomInt(std::int32_t range);

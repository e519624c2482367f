// The photo-like picture the benchmarks use: slow gradients, a bright disc and a
// dark band, with a little sensor noise. Rows come top first, three bytes (red,
// green, blue) per pixel; the noise runs on from row to row.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

class TPhotoRows {
 public:
  TPhotoRows(int width, int height) : width_(width), height_(height) {}

  void Next(int y, std::uint8_t* rgb) {
    for (int x = 0; x < width_; ++x) {
      double red = 40 + 160.0 * x / width_ + 30 * std::sin(y / 170.0);
      double green = 60 + 120.0 * y / height_ + 25 * std::cos((x + y) / 230.0);
      double blue = 90 + 80 * std::sin(x / 400.0) * std::cos(y / 300.0);
      double dx = x - 2600.0, dy = y - 1200.0;
      if (dx * dx + dy * dy < 600.0 * 600.0) red += 50, green += 40, blue += 20;
      if (y > 2200 && y < 2500) red *= 0.5, green *= 0.5, blue *= 0.6;
      const double values[3] = {red, green, blue};
      for (int channel = 0; channel < 3; ++channel) {
        noise_ = noise_ * 1664525u + 1013904223u;
        const double value = values[channel] + static_cast<int>(noise_ >> 29) - 3.5;
        rgb[static_cast<std::size_t>(x) * 3 + static_cast<std::size_t>(channel)] =
            static_cast<std::uint8_t>(std::lround(std::fmin(255.0, std::fmax(0.0, value))));
      }
    }
  }

 private:
  int width_;
  int height_;
  std::uint32_t noise_ = 12345;
};

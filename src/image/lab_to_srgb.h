// CIE L*a*b* to 8-bit sRGB, the conversion the colour manager applies to L*a*b*
// pictures.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

// CIE L*a*b* relative to the D50 white (as picture files store it) to 8-bit sRGB:
// Lab -> XYZ (D50) -> Bradford adaptation to D65 -> linear sRGB -> the sRGB
// transfer curve, clamped to 0..1 and rounded to 8 bits.
class TLabToSrgb {
 public:
  static const TLabToSrgb& Instance() {
    static const TLabToSrgb converter;
    return converter;
  }

  // L* in 0..100, a* and b* signed; writes blue, green, red.
  void Convert(float lightness, float a, float b, std::uint8_t* pixel) const {
    const float fy = (lightness + 16.0f) * (1.0f / 116.0f);
    const float x = InverseF(fy + a * (1.0f / 500.0f));
    const float y = InverseF(fy);
    const float z = InverseF(fy - b * (1.0f / 200.0f));
    pixel[0] = Encode(matrix[2][0] * x + matrix[2][1] * y + matrix[2][2] * z);
    pixel[1] = Encode(matrix[1][0] * x + matrix[1][1] * y + matrix[1][2] * z);
    pixel[2] = Encode(matrix[0][0] * x + matrix[0][1] * y + matrix[0][2] * z);
  }

 private:
  using TMatrix = std::array<std::array<double, 3>, 3>;
  using TVector = std::array<double, 3>;

  // Entries of the transfer curve table over linear light 0..1: near black, where
  // the curve is steepest, one entry spans a fifth of an 8-bit step.
  static constexpr std::int32_t CurveEntries = 1 << 14;

  TLabToSrgb() {
    // White points D50 and D65 (CIE 1931 observer, ASTM E308 tables).
    const TVector sourceWhite = {0.96422, 1.0, 0.82521};
    const TVector targetWhite = {0.95047, 1.0, 1.08883};
    const TMatrix bradford = {{{0.8951, 0.2664, -0.1614}, {-0.7502, 1.7135, 0.0367}, {0.0389, -0.0685, 1.0296}}};
    const TMatrix xyzToLinearSrgb = {
        {{3.2406, -1.5372, -0.4986}, {-0.9689, 1.8758, 0.0415}, {0.0557, -0.2040, 1.0570}}};
    const TVector sourceCone = Multiply(bradford, sourceWhite);
    const TVector targetCone = Multiply(bradford, targetWhite);
    TMatrix scaled{};
    for (size_t row = 0; row < 3; ++row)
      for (size_t column = 0; column < 3; ++column)
        scaled[row][column] = bradford[row][column] * targetCone[row] / sourceCone[row];
    const TMatrix adaptation = Multiply(Inverse(bradford), scaled);
    // The D50 white scaling goes into the columns, so Convert takes X/Xn, Y, Z/Zn.
    const TMatrix combined = Multiply(xyzToLinearSrgb, adaptation);
    for (size_t row = 0; row < 3; ++row)
      for (size_t column = 0; column < 3; ++column)
        matrix[row][column] = float(combined[row][column] * sourceWhite[column]);
    for (std::int32_t index = 0; index < CurveEntries; ++index) {
      const double linear = (index + 0.5) / CurveEntries;
      const double encoded =
          linear <= 0.0031308 ? 12.92 * linear : 1.055 * std::pow(linear, 1.0 / 2.4) - 0.055;
      curve[size_t(index)] = std::uint8_t(std::lround(std::clamp(encoded, 0.0, 1.0) * 255.0));
    }
  }

  // The inverse of the CIE f function: t³ above 6/29, the linear segment below.
  static float InverseF(float t) {
    constexpr float delta = 6.0f / 29.0f;
    return t > delta ? t * t * t : 3.0f * delta * delta * (t - 4.0f / 29.0f);
  }

  // Linear light to an 8-bit sRGB value; out of gamut values are clamped (NaN gives 0).
  std::uint8_t Encode(float linear) const {
    if (!(linear > 0.0f)) return 0;
    if (linear >= 1.0f) return 255;
    return curve[size_t(linear * float(CurveEntries))];
  }

  static TVector Multiply(const TMatrix& m, const TVector& v) {
    return {m[0][0] * v[0] + m[0][1] * v[1] + m[0][2] * v[2], m[1][0] * v[0] + m[1][1] * v[1] + m[1][2] * v[2],
            m[2][0] * v[0] + m[2][1] * v[1] + m[2][2] * v[2]};
  }

  static TMatrix Multiply(const TMatrix& left, const TMatrix& right) {
    TMatrix product{};
    for (size_t row = 0; row < 3; ++row)
      for (size_t column = 0; column < 3; ++column)
        for (size_t k = 0; k < 3; ++k) product[row][column] += left[row][k] * right[k][column];
    return product;
  }

  static TMatrix Inverse(const TMatrix& m) {
    const double determinant = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                               m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                               m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    TMatrix inverse{};
    for (size_t row = 0; row < 3; ++row)
      for (size_t column = 0; column < 3; ++column) {
        // Cofactor of m[column][row], from the cyclic neighbours.
        const size_t r1 = (column + 1) % 3, r2 = (column + 2) % 3, c1 = (row + 1) % 3, c2 = (row + 2) % 3;
        inverse[row][column] = (m[r1][c1] * m[r2][c2] - m[r1][c2] * m[r2][c1]) / determinant;
      }
    return inverse;
  }

  float matrix[3][3] = {};
  std::array<std::uint8_t, CurveEntries> curve{};
};

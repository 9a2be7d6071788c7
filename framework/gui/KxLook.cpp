/*
 * Derives colours from a palette: a darkness test on the window colour, a warning red chosen by
 * that test, alpha blending over a ground, a contrast ratio from relative luminance, and a fixed
 * dark palette. MutedColourF builds on BlendF, and WarnColourF and LineColourF on fDarkPaletteF,
 * so each answer follows the palette passed in.
 */
#include "KxLook.h"
#include <algorithm>
#include <cmath>

// Lightness runs 0 to 255, so a window colour below the middle counts as dark; a lightness of
// exactly 128 counts as light.
bool fDarkPaletteF(const QPalette& xPal) { return xPal.color(QPalette::Window).lightness() < 128; }

QColor WarnColourF(const QPalette& xPal) { return fDarkPaletteF(xPal) ? QColor(0xFF, 0x8A, 0x80) : QColor(0xB0, 0x20, 0x20); }

QColor BlendF(QColor xColour, int iAlpha, const QColor& xGround) {
  const double a = iAlpha / 255.0;
  // Each channel is mixed linearly and rounded: alpha 255 gives the colour, 0 gives the ground,
  // and channel 200 at alpha 0x8C over 0 gives round(200 × 140 / 255) = 110.
  auto fnMix = [a](int c, int g) { return static_cast<int>(std::lround(c * a + g * (1 - a))); };
  return QColor(fnMix(xColour.red(), xGround.red()), fnMix(xColour.green(), xGround.green()),
                fnMix(xColour.blue(), xGround.blue()));
}

namespace {
double dLuminanceF(const QColor& c) {
  // Each sRGB channel is turned back into linear light before weighting; values near 0 take the
  // straight segment instead of the power curve.
  auto fnLin = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
  return 0.2126 * fnLin(c.redF()) + 0.7152 * fnLin(c.greenF()) + 0.0722 * fnLin(c.blueF());
}
}  // namespace

double dContrastF(const QColor& a, const QColor& b) {
  const double la = dLuminanceF(a), lb = dLuminanceF(b);
  // The 0.05 added to both keeps the ratio finite for black: white against black gives 1.05 / 0.05
  // = 21, and equal colours give 1.
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor MutedColourF(const QPalette& xPal, QPalette::ColorRole eText, QPalette::ColorRole eGround) {
  return BlendF(xPal.color(eText), 0x8C, xPal.color(eGround));
}

QColor LineColourF(const QColor& xColour, const QPalette& xPal) {
  if (!fDarkPaletteF(xPal)) return xColour;
  float h = 0, s = 0, l = 0, a = 0;
  xColour.getHslF(&h, &s, &l, &a);
  return l >= 0.6f ? xColour : QColor::fromHslF(h, s, 0.6f + (l * 0.25f), a);
}

QPalette DarkPaletteF(const QPalette& xFrom) {
  QPalette x = xFrom;
  const QColor xText(0xEE, 0xEE, 0xEE);
  for (auto [eRole, c] : std::initializer_list<std::pair<QPalette::ColorRole, QColor>>{
           {QPalette::Window, QColor(0x2B, 0x2B, 0x2B)}, {QPalette::WindowText, xText},
           {QPalette::Base, QColor(0x1E, 0x1E, 0x1E)}, {QPalette::AlternateBase, QColor(0x26, 0x26, 0x26)},
           {QPalette::Text, xText}, {QPalette::Button, QColor(0x35, 0x35, 0x35)}, {QPalette::ButtonText, xText},
           {QPalette::ToolTipBase, QColor(0x35, 0x35, 0x35)}, {QPalette::ToolTipText, xText},
           {QPalette::PlaceholderText, QColor(0x9A, 0x9A, 0x9A)}, {QPalette::Light, QColor(0x4A, 0x4A, 0x4A)},
           {QPalette::Midlight, QColor(0x3C, 0x3C, 0x3C)}, {QPalette::Mid, QColor(0x30, 0x30, 0x30)},
           {QPalette::Dark, QColor(0x18, 0x18, 0x18)}, {QPalette::Shadow, QColor(0x0A, 0x0A, 0x0A)},
           {QPalette::Highlight, QColor(0x3D, 0x6F, 0xB0)}, {QPalette::HighlightedText, QColor(0xFF, 0xFF, 0xFF)},
           {QPalette::Link, QColor(0x8A, 0xB4, 0xF8)}})
    x.setColor(QPalette::All, eRole, c);
  for (auto eRole : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
    x.setColor(QPalette::Disabled, eRole, QColor(0x80, 0x80, 0x80));
  return x;
}

#pragma once
// Colours that follow the desktop's palette: whether it is dark, a colour
// for warnings readable on its ground, and the contrast of two colours as
// the accessibility guidelines measure it (1 to 21; 4.5 for body text).
#include <QColor>
#include <QPalette>

bool fDarkPaletteF(const QPalette& xPal);
// xFrom with dark grounds and light texts: the look for a desktop that does
// not tell its colours (the switch /dark).
QPalette DarkPaletteF(const QPalette& xFrom);
QColor WarnColourF(const QPalette& xPal);
// xColour with the given alpha, laid over xGround: what the eye sees.
QColor BlendF(QColor xColour, int iAlpha, const QColor& xGround);
double dContrastF(const QColor& a, const QColor& b);
// Text greyed for something set aside (an unticked line, a rate already
// chosen) yet still readable: the text colour part way to its ground, at
// about 4.5:1 on the usual light and dark palettes (the palette's disabled
// text colour is far paler).
QColor MutedColourF(const QPalette& xPal, QPalette::ColorRole eText, QPalette::ColorRole eGround);
// A line colour made light enough to stand on a dark ground (unchanged on
// a light one).
QColor LineColourF(const QColor& xColour, const QPalette& xPal);

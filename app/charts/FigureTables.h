#pragma once
// Figures of the charted rates as tables of their own: the correlations of
// the ticked rates' daily returns between the cursors, and each rate's
// returns by calendar year. Both from the price chart's lines, so in the
// currency shown and as price or total return as chosen.
#include <QString>
#include <QStringList>
#include <vector>

struct TFigureTable {
  QString sCaption;  // what the figures are of (span, currency, price or total
                     // return)
  QString sCorner;   // the header over the rows' names
  QStringList xRows, xColumns;
  std::vector<double> vValues;  // row by row; NaN: none
  std::vector<QString> vTips;   // row by row, or empty: the names say it
  int iDecimals = 2;
  QString sSuffix;         // after each value ("%")
  bool fSigned = false;    // "+" before values above 0
  double dFullColour = 1;  // the size of a value whose cell is coloured fully
  QString sEmpty;          // shown instead of the table when it has no rows

  double ValueF(int r, int c) const { return vValues[static_cast<size_t>(r) * xColumns.size() + c]; }
  // A value as the table shows it ("–" for none).
  QString sShownF(int r, int c) const;
  // The whole table as text: tab-separated (the clipboard) or as CSV, with
  // every value at full precision.
  QString sTextF(QChar cSeparator) const;
};

// The correlations of the percent chart's ticked rates between the cursors.
TFigureTable CorrelationTableF();
// Every charted rate's change per calendar year; the running year is "YTD".
TFigureTable YearReturnsTableF();

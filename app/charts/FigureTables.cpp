/*
 * Builds the two figure tables and turns their cells into text. CorrelationTableF takes the rates
 * ticked in the percent chart's legend, reads the matching lines of the price chart between the
 * percent chart's two cursors, and passes them to CorrelationMatrixF. YearReturnsTableF runs its
 * columns from the first to the last year in which any price line has a value, and fills each
 * rate's row from YearReturnsF. Either table comes back with no rows, so that its sEmpty text
 * shows, when there is nothing to show. sShownF rounds a value for display, while sTextF writes
 * every value at full precision.
 */
#include "FigureTables.h"
#include "ChartAbs.h"
#include "ChartRel.h"
#include "KxFileWrite.h"
#include "KxSpan.h"
#include <cmath>

QString TFigureTable::sShownF(int r, int c) const {
  double v = ValueF(r, c);
  if (std::isnan(v)) return QStringLiteral("\u2013");
  // With one decimal the limit is 0.05, so -0.04 becomes 0 and prints "0.0" rather than "-0.0".
  if (std::abs(v) < 0.5 * std::pow(10.0, -iDecimals)) v = 0;  // no "-0.0" for a change that rounds to none
  const QString s = QString::number(v, 'f', iDecimals);
  // The test runs after the zeroing above, so 0.04 with one decimal shows "0.0" without a "+".
  return (fSigned && v > 0 ? QStringLiteral("+") : QString()) + s + sSuffix;
}

QString TFigureTable::sTextF(QChar cSeparator) const {
  const auto sFieldF = [cSeparator](const QString& s) {
    // For tab-separated text, tabs and newlines inside a name become spaces so that a cell cannot
    // break the grid; any other separator goes through sCsvFieldF.
    return cSeparator == u'\t' ? QString(s).replace(u'\t', u' ').replace(u'\n', u' ') : sCsvFieldF(s, cSeparator);
  };
  QStringList xHead = {sFieldF(sCorner)};
  for (const QString& s : xColumns) xHead << sFieldF(s);
  QString sText = xHead.join(cSeparator) + u'\n';
  for (int r = 0; r < xRows.size(); ++r) {
    QStringList xLine = {sFieldF(xRows[r])};
    for (int c = 0; c < xColumns.size(); ++c)
      xLine << (std::isnan(ValueF(r, c)) ? QString() : QString::number(ValueF(r, c), 'g', 15));
    sText += xLine.join(cSeparator) + u'\n';
  }
  return sText;
}

TFigureTable CorrelationTableF() {
  TFigureTable x;
  x.sCorner = QStringLiteral("Rate");
  x.sEmpty = QStringLiteral(
      "Tick at least two rates in the percent chart's "
      "legend to see their correlations");
  if (!frChartAbs || !frChartRel || !frChartRel->xCc100->Placed() || !frChartRel->xCcDiff->Placed()) return x;
  const double dRef = frChartRel->xCc100->XValue(), dIs = frChartRel->xCcDiff->XValue();
  // The cursors may lie in either order; the span always runs from the earlier day to the later
  // one.
  const double dFrom = std::min(dRef, dIs), dTo = std::max(dRef, dIs);
  std::vector<const QCPGraphDataContainer*> vSeries;
  // Row 0 is skipped, and the bound is the smaller series count so that index i exists on both
  // charts; the tick is read from the percent chart, the data and names from the price chart.
  for (int i = 1; i < std::min(frChartAbs->SeriesCount(), frChartRel->SeriesCount()); ++i)
    if (frChartRel->LegendRowF(i)->cbxVisible->isChecked()) {
      vSeries.push_back(frChartAbs->chart->graph(i)->data().data());
      x.xRows << frChartAbs->LegendRowF(i)->Description();
    }
  // One ticked rate has nothing to correlate with, so the row is dropped and sEmpty shows.
  if (x.xRows.size() < 2) {
    x.xRows.clear();
    return x;
  }
  // The matrix is square: each rate appears both as a row and as a column.
  x.xColumns = x.xRows;
  x.vValues = CorrelationMatrixF(vSeries, dFrom, dTo);
  x.sCaption = QStringLiteral(
                   "Correlations of the daily returns on the days both rates have a "
                   "close, %1 to %2 (%3); "
                   "\u2013 where fewer than %4 such returns lie between the cursors")
                   .arg(DateToStr(dFrom), DateToStr(dTo), frChartAbs->sShownF())
                   .arg(TSpanFigures::iReturnsMin);
  return x;
}

TFigureTable YearReturnsTableF() {
  TFigureTable x;
  x.sCorner = QStringLiteral("Rate");
  x.iDecimals = 1;
  x.sSuffix = QStringLiteral("%");
  x.fSigned = true;
  x.dFullColour = 30;
  x.sEmpty = QStringLiteral("No rate has closes yet");
  if (!frChartAbs) return x;
  int iFirst = 0, iLast = 0, iMonth = 0, iDay = 0;
  // The bounds start at ±INFINITY so that the first series with a value sets them; if no series
  // has one, dFirst stays infinite and the empty table is returned.
  double a = 0, b = 0, dFirst = INFINITY, dLast = -INFINITY;
  for (int i = 1; i < frChartAbs->SeriesCount(); ++i)
    if (TKxChart::fSerKeysWithValueF(frChartAbs->chart->graph(i), -INFINITY, INFINITY, &a, &b)) {
      dFirst = std::min(dFirst, a);
      dLast = std::max(dLast, b);
    }
  if (!std::isfinite(dFirst)) return x;
  DecodeDate(dFirst, iFirst, iMonth, iDay);
  // Only the years are used; iMonth and iDay are scratch.
  DecodeDate(dLast, iLast, iMonth, iDay);
  int iThisYear = 0;
  DecodeDate(Date(), iThisYear, iMonth, iDay);
  // The current year's column is labelled "YTD" instead of its number.
  for (int y = iFirst; y <= iLast; ++y) x.xColumns << (y == iThisYear ? QStringLiteral("YTD") : QString::number(y));
  for (int i = 1; i < frChartAbs->SeriesCount(); ++i) {
    const TfrChartLegend* r = frChartAbs->LegendRowF(i);
    x.xRows << r->Description() + (r->PriceOnly() ? TfrChartLegend::sPriceOnlyMark : QString());
    // vValues is indexed row times column count, so each rate must add exactly one value per
    // column.
    for (const TYearReturn& y : YearReturnsF(*frChartAbs->chart->graph(i)->data(), iFirst, iLast)) {
      x.vValues.push_back(y.dChange);
      x.vTips.push_back(std::isnan(y.dChange)
                            ? QString()
                            : QStringLiteral("%1: from %2 to %3").arg(r->Description(), DateToStr(y.dFrom), DateToStr(y.dTo)));
    }
  }
  x.sCaption = QStringLiteral(
                   "Change over each calendar year, from the last "
                   "close of the year before (%1); "
                   "a rate's first year from its first close, the "
                   "running year to its last close")
                   .arg(frChartAbs->sShownF());
  return x;
}

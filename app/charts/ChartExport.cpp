/*
 * Exports the two charts as a picture (PNG, SVG or PDF), their closes as CSV text and both legends
 * as tab-separated text, and runs the dialog that asks for the file. For a picture, BothPaintP
 * gives the prices chart the upper half and the percent chart the rest. PicturePaintP adds a title
 * row, a side cell and cursor items to each chart's layout for the time of one toPainter call. It
 * then paints the title and a TPictureLegend table into the room that layout left, removes what it
 * added and queues a replot for the screen. The CSV and TSV builders read the series and legend
 * rows of the global frChartAbs and frChartRel, and throw a dialog error while either is missing.
 * TfmExport checks the file name, asks before replacing a file, writes, and keeps the folder and
 * number form for the next export.
 */
#include "ChartExport.h"
#include "BaseChart.h"
#include "ChartAbs.h"
#include "ChartRel.h"
#include "DataMain.h"
#include "KxLog.h"
#include <QFileDialog>
#include <QFormLayout>
#include <QPdfWriter>
#include <QSaveFile>
#include <QStandardPaths>
#include <QSvgGenerator>
#include <cmath>
#include <map>

namespace {
// The legend of a picture: the screen's legend as a table (its shown
// columns, their headers with the days they name), one or more tables side
// by side where the rows would run past the bottom.
struct TPictureLegend {
  // The chart legend's font, used both to measure the table here and to paint it in PaintP, so
  // widths and text agree.
  QFont xFont;
  QStringList xHeaders;           // per column, a day on a second line
  QList<QColor> xColours;         // per row
  QStringList xNames;
  QList<QStringList> xValues;     // per row, per column
  // iNameWidth is the widest elided name, iRow and iHead the pixel heights of a row and of the
  // header band, iPerTable the rows one table holds before the next starts beside it.
  int iNameWidth = 0, iRow = 0, iHead = 0, iPerTable = 1;
  QList<int> vColumnWidth;
  // Pixels: the length of a row's line sample, the gap before each value column, and the margin
  // left of every table and after the last.
  static constexpr int iSample = 22, iGap = 10, iMargin = 14;

  // Takes its columns and rows from the chart once, at construction; iHeight is the height of this
  // chart's part of the picture and only decides how many rows fit in a table.
  TPictureLegend(const TfrBaseChart& f, int iHeight) : xFont(f.chart->legend->font()) {
    const QFontMetrics xFm(xFont);
    QList<const TLegendColumn*> xShown;
    for (const TLegendColumn& c : f.LegendColumns())
      if (f.ColumnShownF(c.sName)) {
        xShown << &c;
        xHeaders << f.saLegend->HeaderTextF(c.sName);
      }
    for (int i = 1; i < f.chart->graphCount(); ++i) {
      // Only ticked lines get a row, so the picture's legend leaves out what the plot does not
      // draw.
      if (!f.chart->graph(i)->visible()) continue;
      const TfrChartLegend* r = f.LegendRowF(i);
      xColours << f.chart->graph(i)->pen().color();
      // Each name is cut to the width of 40 'x' characters, so one long name cannot make every
      // table wider.
      xNames << xFm.elidedText(r->Description() + (r->PriceOnly() ? TfrChartLegend::sPriceOnlyMark : QString()), Qt::ElideRight,
                               xFm.horizontalAdvance(QLatin1Char('x')) * 40);
      QStringList v;
      for (const TLegendColumn* c : xShown) v << r->ColumnF(c->sName)->Text();
      xValues << v;
    }
    for (const QString& s : xNames) iNameWidth = std::max(iNameWidth, xFm.horizontalAdvance(s));
    for (int k = 0; k < xHeaders.size(); ++k) {
      int w = 0;
      for (const QString& sLine : xHeaders[k].split(u'\n')) w = std::max(w, xFm.horizontalAdvance(sLine));
      // A column is as wide as the widest of its header lines and its values; the header may carry
      // the day on a second line.
      for (const QStringList& v : std::as_const(xValues)) w = std::max(w, xFm.horizontalAdvance(v[k]));
      vColumnWidth << w;
    }
    iRow = xFm.height() + 4;
    // The header band is two text lines high as soon as any header has a line break, else one,
    // plus 6 pixels.
    iHead = (xHeaders.join(u'\n').contains(u'\n') ? 2 : 1) * xFm.height() + 6;
    // Rows per table: the height less 60 pixels and the header, over the row height, and at least
    // 1. Example: height 600, header 40, row 20 gives (600-60-40)/20 = 25.
    iPerTable = std::max(1, (iHeight - 60 - iHead) / iRow);
  }
  // Rounds up: 26 names at 25 per table give 2 tables; no names still count as 1 table, which
  // iWidthF handles by returning 0.
  int iTablesF() const { return std::max(1, (static_cast<int>(xNames.size()) + iPerTable - 1) / iPerTable); }
  int iTableWidthF() const {
    int w = iSample + 6 + iNameWidth;
    for (int c : vColumnWidth) w += iGap + c;
    return w;
  }
  // No rows need no room; otherwise every table takes its width plus a margin, and one more margin
  // closes the right side.
  int iWidthF() const { return xNames.isEmpty() ? 0 : iTablesF() * (iTableWidthF() + iMargin) + iMargin; }
  // Row i (line sample, name, values) in the room xArea.
  QRect RowRectF(int i, const QRect& xArea) const {
    // t is the table the row falls in. With 25 per table, row 27 is in table 1 and sits at
    // position 27 - 25 = 2 within it.
    const int t = i / iPerTable;
    return {xArea.left() + iMargin + t * (iTableWidthF() + iMargin), xArea.top() + iHead + 4 + (i - t * iPerTable) * iRow,
            iTableWidthF(), iRow};
  }

  void PaintP(QPainter* p, const QRect& xArea, const QColor& xText) const {
    p->save();
    p->setFont(xFont);
    p->setPen(xText);
    const QFontMetrics xFm(xFont);
    for (int t = 0; t < iTablesF(); ++t) {
      // The first value column of table t starts after the line sample, the 6-pixel space and the
      // widest name, the same x that each row uses below.
      int x = RowRectF(t * iPerTable, xArea).left() + iSample + 6 + iNameWidth;
      for (int k = 0; k < xHeaders.size(); ++k) {
        x += iGap;
        // Headers are aligned right and to the bottom of the band, so a one-line header sits on
        // the same line as the last line of a two-line one, and over the right-aligned values.
        p->drawText(QRect(x, xArea.top(), vColumnWidth[k], iHead), Qt::AlignRight | Qt::AlignBottom, xHeaders[k]);
        x += vColumnWidth[k];
      }
    }
    for (int i = 0; i < xNames.size(); ++i) {
      const QRect r = RowRectF(i, xArea);
      // The sample is a 2-pixel stroke in the line's own colour; the pen goes back to the text
      // colour for the name and values.
      p->setPen(QPen(xColours[i], 2));
      p->drawLine(r.left(), r.center().y(), r.left() + iSample, r.center().y());
      p->setPen(xText);
      p->drawText(QRect(r.left() + iSample + 6, r.top(), iNameWidth, iRow), Qt::AlignLeft | Qt::AlignVCenter, xNames[i]);
      int x = r.left() + iSample + 6 + iNameWidth;
      for (int k = 0; k < xHeaders.size(); ++k) {
        x += iGap;
        p->drawText(QRect(x, r.top(), vColumnWidth[k], iRow), Qt::AlignRight | Qt::AlignVCenter, xValues[i][k]);
        x += vColumnWidth[k];
      }
    }
    p->restore();
  }
};
}  // namespace

// The width the legend table needs beside a chart of height iHeight; BothPaintP uses it to give
// both charts one side width.
int iPictureSideWidthF(const TfrBaseChart& f, int iHeight) { return TPictureLegend(f, iHeight).iWidthF(); }

// Builds a fresh TPictureLegend the same way PicturePaintP does, so for the same chart, height and
// area the rectangles match the rows painted there.
QList<QRect> PictureLegendRowsF(const TfrBaseChart& f, int iHeight, const QRect& xArea) {
  const TPictureLegend x(f, iHeight);
  QList<QRect> v;
  for (int i = 0; i < x.xNames.size(); ++i) v << x.RowRectF(i, xArea);
  return v;
}

void PicturePaintP(TfrBaseChart& f, QCPPainter* xPainter, int iWidth, int iHeight, const QString& sTitle, int iSideWidth) {
  // For the picture the plot draws what the widgets over it show on screen:
  // the legend (as a table beside the plot, where it covers no line), the
  // cursors, and a title that names their days.
  const TPictureLegend xLegend(f, iHeight);
  // Cursor lines and captions added for the picture only; all are removed again after painting.
  QList<QCPAbstractItem*> xItems;
  QCPLayoutGrid* xGrid = f.chart->plotLayout();
  // room above the plot for the title and beside it for the table, both
  // drawn into it afterwards (a title as an element of the grid would hold
  // the plot's column as wide as its text, and the table's room shrink)
  const QFont xTitleFont(f.font().family(), 11, QFont::Bold);
  // The new top row pushes the plot down to row 1, and the title cell goes into row 0.
  xGrid->insertRow(0);
  auto xTitle = new QCPLayoutElement(f.chart);
  const int iTitle = QFontMetrics(xTitleFont).height() + 8;
  xTitle->setMinimumSize(1, iTitle);
  xTitle->setMaximumSize(QWIDGETSIZE_MAX, iTitle);
  xGrid->addElement(0, 0, xTitle);
  // The side grid sits in row 1, column 1, beside the plot. It holds one empty element, and its
  // fixed minimum and maximum width keep the column at exactly iSideWidth.
  auto xSide = new QCPLayoutGrid;
  xGrid->addElement(1, 1, xSide);
  xSide->addElement(0, 0, new QCPLayoutElement(f.chart));
  xSide->setMinimumSize(iSideWidth, 0);
  xSide->setMaximumSize(iSideWidth, QWIDGETSIZE_MAX);
  // A stretch factor near zero for the side column leaves all width beyond its fixed size to the
  // plot column.
  xGrid->setColumnStretchFactor(1, 0.001);
  // Only cursors that are placed and whose bar is visible are drawn; others would name no day.
  for (const auto& c : f.xKxChart->Cursors()) {
    if (!c->Placed() || !c->Bar()->isVisibleTo(f.chart)) continue;
    QColor xColour = QColor::fromRgba(c->AlphaColor());
    xColour.setAlphaF(0.6);
    auto xLine = new QCPItemStraightLine(f.chart);
    xLine->setClipAxisRect(f.chart->axisRect());
    // Both ends lie on the cursor's day, at the lower and upper end of yAxis2's range, so the line
    // crosses the whole plot height.
    for (QCPItemPosition* p : {xLine->point1, xLine->point2}) p->setAxes(f.chart->xAxis, f.chart->yAxis2);
    xLine->point1->setCoords(c->XValue(), f.chart->yAxis2->range().lower);
    xLine->point2->setCoords(c->XValue(), f.chart->yAxis2->range().upper);
    xLine->setPen(QPen(xColour, 3));
    auto xText = new QCPItemText(f.chart);
    xText->position->setAxes(f.chart->xAxis, f.chart->yAxis2);
    // The caption's height is a ratio of the axis rect; 0.98 puts its anchor just above the bottom
    // edge, and the -90 rotation makes it read upwards from there.
    xText->position->setTypeY(QCPItemPosition::ptAxisRectRatio);
    xText->position->setAxisRect(f.chart->axisRect());
    xText->position->setCoords(c->XValue(), 0.98);
    xText->setRotation(-90);
    // read upwards left of the line, or right of it where the chart begins
    const bool fAtStart = c->XValue() - f.chart->xAxis->range().lower < f.chart->xAxis->range().size() * 0.04;
    xText->setPositionAlignment(Qt::AlignLeft | (fAtStart ? Qt::AlignTop : Qt::AlignBottom));
    xText->setText(c->TextValue());
    xText->setBrush(QColor(255, 255, 255, 190));  // pictures are drawn on white, whatever the desktop
    xText->setPadding(QMargins(3, 1, 3, 1));
    xItems << xLine << xText;
  }
  // where the picture's layout leaves room for the table (the screen's is
  // laid out again before toPainter returns)
  QRect xSideRect, xTitleRect;
  // afterLayout also fires when the screen is laid out again. Only a layout at the picture's size
  // records the rects. The lambda captures locals by reference, so it is disconnected before they
  // go out of scope.
  const QMetaObject::Connection xLaidOut = QObject::connect(f.chart, &QCustomPlot::afterLayout, f.chart, [&] {
    if (f.chart->viewport().size() != QSize(iWidth, iHeight)) return;
    xSideRect = xSide->outerRect();
    xTitleRect = xTitle->outerRect();
  });
  // Renders the chart at the picture's size; the title and legend table are painted on top
  // afterwards into the rects the handler recorded.
  f.chart->toPainter(xPainter, iWidth, iHeight);
  QObject::disconnect(xLaidOut);
  xPainter->save();
  xPainter->setFont(xTitleFont);
  xPainter->setPen(f.chart->xAxis->tickLabelColor());
  xPainter->drawText(xTitleRect, Qt::AlignCenter, sTitle);
  xPainter->restore();
  xLegend.PaintP(xPainter, xSideRect, f.chart->xAxis->tickLabelColor());
  // Removing the items and both cells leaves the screen chart's layout as it was; simplify then
  // drops the empty row the title left.
  for (QCPAbstractItem* x : xItems) f.chart->removeItem(x);
  xGrid->remove(xSide);
  xGrid->remove(xTitle);
  xGrid->simplify();
  f.ReplotP(QCustomPlot::rpQueuedReplot);  // the screen's layout again
}


namespace {
// Every export reads both global charts, so each entry point starts here and fails with a dialog
// error until both exist.
void ChartsOrFailP() {
  if (!frChartAbs || !frChartRel) throw EOwnDialog(QStringLiteral("Show the charts first (Ctrl+1)."));
}

// The shortest text that reads back as the same number, without exponent.
QString sNumberF(double v) { return QLocale::c().toString(v + 0.0, 'f', QLocale::FloatingPointShortest); }

// A value worked out from a close (converted, or with dividends worked in):
// to 6 decimals (small ones to 6 significant digits), which is more than the
// exchange rates and adjusted closes behind it carry; the digits of floating
// arithmetic beyond that are noise ("1391.1120879999999").
QString sDerivedF(double v) {
  // Decimals kept: 6 for 0 and for values of 1 or more. Below 1 it is 5 - floor(log10|v|), at most
  // 15. Example: 0.0012345678 has floor(log10) = -3, so 8 decimals give 0.00123457, six
  // significant digits; 0.5 gets 6.
  const double dAbs = std::fabs(v);
  const int iDecimals = dAbs > 0 && dAbs < 1 ? std::min(15, 5 - static_cast<int>(std::floor(std::log10(dAbs))) ) : 6;
  const double dScale = std::pow(10.0, iDecimals);
  return sNumberF(std::round(v * dScale) / dScale);
}


// "reference 03.03.2026, cursor 05.03.2026": the days every value belongs to
QString sCursorDaysF() {
  // Only placed cursors are named, so the text is empty when neither is placed and the titles then
  // carry no days.
  QStringList x;
  if (frChartRel->xCc100->Placed()) x << QStringLiteral("reference ") + DateToStr(frChartRel->xCc100->XValue());
  if (frChartAbs->xCcIs->Placed()) x << QStringLiteral("cursor ") + DateToStr(frChartAbs->xCcIs->XValue());
  return x.join(QStringLiteral(", "));
}

void BothPaintP(QPaintDevice* xDevice, const QSize& xSize, bool fVector) {
  QCPPainter xPainter(xDevice);
  // SVG and PDF ask for vectorized painting; PNG draws to the pixel image as it is.
  if (fVector) xPainter.setMode(QCPPainter::pmVectorized);
  // The prices chart gets the upper half and the percent chart the rest; with an odd height the
  // lower one gets the extra pixel.
  const int iTop = xSize.height() / 2;
  const QString sDays = sCursorDaysF();
  auto sTitle = [&](const QString& s) { return sDays.isEmpty() ? s : s + QStringLiteral(" \u2014 ") + sDays; };
  // one width beside both plots: their days stand one over the other
  const int iSide = std::min(std::max(iPictureSideWidthF(*frChartAbs, iTop), iPictureSideWidthF(*frChartRel, xSize.height() - iTop)),
                             xSize.width() / 2);
  const QString sShown = QStringLiteral(" (") + frChartAbs->sShownF() + u')';
  const QString sLog = frChartAbs->LogScale() ? QStringLiteral(", log scale") : QString();
  PicturePaintP(*frChartAbs, &xPainter, xSize.width(), iTop, sTitle(QStringLiteral("Prices") + sShown + sLog), iSide);
  // Shifts the painter so the percent chart's own coordinates start at the lower half.
  xPainter.translate(0, iTop);
  PicturePaintP(*frChartRel, &xPainter, xSize.width(), xSize.height() - iTop, sTitle(frChartRel->sMeasureF() + sShown), iSide);
}
}  // namespace

void ChartsCheckP(const QString& sFile, const QSize& xSize) {
  ChartsOrFailP();
  // The file type comes from the file name's ending alone, in any letter case.
  const QString sExt = QFileInfo(sFile).suffix().toLower();
  if (sExt != QStringLiteral("png") && sExt != QStringLiteral("svg") && sExt != QStringLiteral("pdf"))
    throw EOwnDialog(QStringLiteral("Choose a file name ending in .png, .svg or .pdf."));
  // A PDF takes its size from the page, not from xSize, so only pictures must be at least 200 x
  // 200.
  if (sExt != QStringLiteral("pdf") && (xSize.width() < 200 || xSize.height() < 200)) throw EOwnDialog(QStringLiteral("A picture needs at least 200 x 200 pixels."));
}

void ChartsExportP(const QString& sFile, const QSize& xSize) {
  ChartsCheckP(sFile, xSize);
  const QString sExt = QFileInfo(sFile).suffix().toLower();
  // All three forms write through the QSaveFile that FileWriteP hands to the callback; an
  // exception thrown inside stops the export.
  FileWriteP(sFile, [&](QSaveFile& xFile) {
    if (sExt == QStringLiteral("png")) {
      QImage xImage(xSize, QImage::Format_ARGB32_Premultiplied);
      // The image starts white, matching the white caption boxes, whatever the desktop's colours.
      xImage.fill(Qt::white);
      BothPaintP(&xImage, xSize, false);
      if (!xImage.save(&xFile, "PNG")) throw EOwnDialog(sFile + QStringLiteral(" could not be written."));
    } else if (sExt == QStringLiteral("svg")) {
      QSvgGenerator xSvg;
      xSvg.setOutputDevice(&xFile);
      xSvg.setSize(xSize);
      xSvg.setViewBox(QRect(QPoint(0, 0), xSize));
      xSvg.setTitle(QStringLiteral("Quorvane charts"));
      BothPaintP(&xSvg, xSize, true);
    } else {
      // a page to print: A4, or Letter where the system measures in US units, landscape
      QPdfWriter xPdf(&xFile);
      const bool fLetter = QLocale::system().measurementSystem() == QLocale::ImperialUSSystem;
      xPdf.setPageSize(QPageSize(fLetter ? QPageSize::Letter : QPageSize::A4));
      xPdf.setPageOrientation(QPageLayout::Landscape);
      xPdf.setPageMargins(QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter);
      // At 96 dots per inch the page's paint rect in pixels is the size handed to BothPaintP, so
      // fonts take the same share of the page as on a common screen.
      xPdf.setResolution(96);  // the fonts as large against the page as on a common screen
      xPdf.setTitle(QStringLiteral("Quorvane charts"));
      BothPaintP(&xPdf, xPdf.pageLayout().paintRectPixels(96).size(), true);
    }
  });
  LogP(QStringLiteral("charts exported to ") + sFile);
}

QString sDataCsvF(TExportSpan eSpan, TCsvForm eForm) {
  // The semicolon form also writes the decimal comma: sNum swaps the one '.' of each number for
  // ','.
  const QChar cSep = eForm == TCsvForm::Semicolon ? QChar(u';') : QChar(u',');
  // numbers are written without grouping: the decimal mark is their only '.'
  const auto sNum = [eForm](const QString& s) { return eForm == TCsvForm::Semicolon ? QString(s).replace(u'.', u',') : s; };
  ChartsOrFailP();
  const TChartCursor* xIs = frChartAbs->xCcIs;
  const TChartCursor* xRef = frChartRel->xCc100;
  double dFrom = 0, dTo = 0;
  // The span between the cursors is used only when both are placed. Otherwise the visible time
  // range is rounded inward to whole days: a range from 10.5 to 40.5 exports days 11 to 40.
  if (eSpan == TExportSpan::Cursors && xIs->Placed() && xRef->Placed()) {
    dFrom = std::min(xIs->XValue(), xRef->XValue());
    dTo = std::max(xIs->XValue(), xRef->XValue());
  } else {
    const QCPRange r = frChartAbs->chart->xAxis->range();
    dFrom = std::ceil(r.lower);
    dTo = std::floor(r.upper);
  }
  const QString sRef = xRef->Placed() ? sDateToIsoF(xRef->XValue()) : QString();
  QStringList xHeader = {QStringLiteral("Date")};
  std::vector<std::map<double, double>> vCloses;  // per exported rate: day -> close in the span
  std::vector<double> vBase;
  std::vector<bool> vDerived;
  std::map<double, bool> xDays;
  for (int i = 1; i < frChartAbs->SeriesCount(); ++i) {
    // the prices chart holds every rate's closes, shown or not
    const QCPGraph* g = frChartAbs->chart->graph(i);
    // A rate is exported when its line is ticked in either chart; the prices chart holds the
    // closes in both cases.
    const bool fRelTicked = i < frChartRel->SeriesCount() && frChartRel->chart->graph(i)->visible();
    if (!g->visible() && !fRelTicked) continue;
    // what the numbers are: price or total return (where the rate has
    // adjusted closes), and in which currency
    const TfrChartLegend* xRow = frChartAbs->LegendRowF(i);
    // (no comma: the names stay unquoted in the file)
    const QString sName = xRow->Description() + QStringLiteral(" (%1 in %2)").arg(
                              !frChartAbs->TotalReturn() ? QStringLiteral("price")
                              : xRow->PriceOnly()        ? QStringLiteral("price only")
                                                         : QStringLiteral("total return"),
                              xRow->Currency().isEmpty() ? QStringLiteral("an unknown currency") : xRow->Currency());
    xHeader << sCsvFieldF(sName, cSep) << sCsvFieldF(sName + QStringLiteral(" % since ") + sRef, cSep);
    // closes as stored; what was worked out from them without noise
    vDerived.push_back(!frChartAbs->ShowIn().isEmpty() || (frChartAbs->TotalReturn() && !xRow->PriceOnly()));
    double dBase = 0;
    // A base of 0 leaves the rate's percent column empty. This happens with no reference cursor,
    // no exchange rate at that day, no close on or before it, or a close of 0 or below.
    vBase.push_back(xRef->Placed() && !xRow->fNoRateAtF(xRef->XValue()) && TKxChart::fSerValueAtF(g, xRef->XValue(), &dBase) &&
                            dBase > 0
                        ? dBase
                        : 0);
    std::map<double, double>& xMap = vCloses.emplace_back();
    // Starts at the first point at or after dFrom and takes points before dTo + 1, so the whole
    // last day is included. Points without a value are skipped, and a later point of the same day
    // replaces an earlier one.
    for (auto it = g->data()->findBegin(dFrom, false); it != g->data()->constEnd() && it->key < dTo + 1; ++it) {
      const double dDay = std::floor(it->key);
      if (dDay < dFrom || std::isnan(it->value)) continue;
      xMap[dDay] = it->value;
      xDays[dDay] = true;
    }
  }
  QString s = xHeader.join(cSep) + u'\n';
  // The days of every exported rate together, in ascending order from the map. Each rate adds a
  // close and a percent field to every row, left empty where it has no close that day.
  for (const auto& [dDay, f] : xDays) {
    s += sDateToIsoF(dDay);
    for (size_t k = 0; k < vCloses.size(); ++k) {
      const auto it = vCloses[k].find(dDay);
      s += cSep;
      if (it != vCloses[k].end()) s += sNum(vDerived[k] ? sDerivedF(it->second) : sNumberF(it->second));
      s += cSep;
      // The change against the base is rounded to 4 decimals: a close of 110 against a base of 100
      // writes 10.
      if (it != vCloses[k].end() && vBase[k] > 0) s += sNum(sNumberF(std::round((it->second * 100 / vBase[k] - 100) * 1e4) / 1e4));
    }
    s += u'\n';
  }
  return s;
}

void DataExportP(const QString& sFile, TExportSpan eSpan, TCsvForm eForm) {
  CsvFileWriteP(sFile, sDataCsvF(eSpan, eForm));
  LogP(QStringLiteral("data exported to ") + sFile);
}

QString sLegendTsvF() {
  ChartsOrFailP();
  QStringList xHeader = {QStringLiteral("Rate (%1)").arg(frChartAbs->sShownF()), QStringLiteral("ISIN")};
  const TChartCursor* xRef = frChartRel->xCc100;
  const TChartCursor* xIs = frChartAbs->xCcIs;
  auto sDay = [](const TChartCursor* c) { return c->Placed() ? u' ' + DateToStr(c->XValue()) : QString(); };
  for (const TfrBaseChart* f : frChartAbs->PairF())
    for (const TLegendColumn& c : f->LegendColumns()) {
      if (!f->ColumnShownF(c.sName)) continue;
      // the price columns say which day they are of
      xHeader << (f != frChartAbs || c.sName == QStringLiteral("lbCurrency") ? c.sHeader
                  : c.sHeader + (c.sName == QStringLiteral("lbRef") ? sDay(xRef) : sDay(xIs)));
      // the drawdown's days beside it
      if (c.sName == QStringLiteral("lbDrawdown"))
        xHeader << QStringLiteral("Peak") << QStringLiteral("Trough") << QStringLiteral("Recovered");
    }
  QString s = xHeader.join(u'\t') + u'\n';
  // Rows run up to the smaller series count of the two charts and include unticked rates.
  for (int i = 1; i < std::min(frChartAbs->SeriesCount(), frChartRel->SeriesCount()); ++i) {
    const TfrChartLegend* xLegend = frChartAbs->LegendRowF(i);
    QStringList xRow = {xLegend->Description() + (xLegend->PriceOnly() ? TfrChartLegend::sPriceOnlyMark : QString()),
                        xLegend->sIsin};
    // the percent legend's figures at full precision, the rest as shown
    const QHash<QString, QString> xFigures = frChartRel->CopyFiguresF(i);
    for (const TfrBaseChart* f : frChartAbs->PairF())
      for (const TLegendColumn& c : f->LegendColumns()) {
        if (!f->ColumnShownF(c.sName)) continue;
        // A percent-chart column comes from CopyFiguresF at full precision when that has it; every
        // other column is copied as the legend shows it.
        const bool fPrecise = f == frChartRel && xFigures.contains(c.sName);
        xRow << (fPrecise ? xFigures.value(c.sName) : f->LegendRowF(i)->ColumnF(c.sName)->Text());
        if (c.sName == QStringLiteral("lbDrawdown"))
          xRow << xFigures.value(QStringLiteral("Peak")) << xFigures.value(QStringLiteral("Trough")) << xFigures.value(QStringLiteral("Recovered"));
      }
    // Tabs and line breaks inside a field become spaces, so no name or value can shift columns or
    // rows.
    for (QString& x : xRow) x.replace(u'\t', u' ').replace(u'\n', u' ');
    s += xRow.join(u'\t') + u'\n';
  }
  return s;
}

namespace {
// Only this run's memory; ExportP also stores the folder in the database for later runs.
QString sLastFolder;  // of the last file written by either dialog, for this run
}  // namespace

const QString TfmExport::sConfFolder = QStringLiteral("ExportFolder");
const QString TfmExport::sConfCsvForm = QStringLiteral("ExportCsvForm");

// The proposal order is the last folder written this run, then the stored folder, then Documents,
// then home, each taken only if it exists now.
QString TfmExport::sFolderProposedF() {
  if (!sLastFolder.isEmpty() && QDir(sLastFolder).exists()) return sLastFolder;
  if (QString s; dmMain && dmMain->fConfItemFindF(sConfFolder, &s) && !s.isEmpty() && QDir(s).exists()) return s;
  // Documents where the account has one (a new account often has none)
  const QString sDocs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  return QDir(sDocs).exists() ? sDocs : QDir::homePath();
}

TfmExport::TfmExport(QWidget* xOwner, TKind eKind_) : TfmKxDlg(xOwner), eKind(eKind_) {
  setObjectName(eKind == ekCharts ? QStringLiteral("fmExportCharts") : QStringLiteral("fmExportData"));
  auto xForm = new QFormLayout;
  xForm->setContentsMargins(12, 12, 12, 4);
  auto xFileRow = new QHBoxLayout;
  edFile = new QLineEdit(QDir(sFolderProposedF()).filePath(eKind == ekCharts ? QStringLiteral("quorvane-charts.png")
                                                                              : QStringLiteral("quorvane-data.csv")),
                         this);
  edFile->setObjectName(QStringLiteral("edFile"));
  edFile->setAccessibleName(QStringLiteral("File"));
  btnBrowse = new QPushButton(QStringLiteral("Browse\u2026"), this);
  btnBrowse->setObjectName(QStringLiteral("btnBrowse"));
  connect(btnBrowse, &QPushButton::clicked, this, Guarded(this, [this] { BrowseP(); }));
  xFileRow->addWidget(edFile, 1);
  xFileRow->addWidget(btnBrowse);
  xForm->addRow(QStringLiteral("File:"), xFileRow);
  if (eKind == ekCharts) {
    // Both sizes are limited to 200 to 10000 pixels; the lower limit matches the check in
    // ChartsCheckP.
    auto xSpin = [this](const char* sName, const char* sAccessible, int iValue) {
      auto x = new QSpinBox(this);
      x->setObjectName(QString::fromLatin1(sName));
      x->setAccessibleName(QString::fromLatin1(sAccessible));
      x->setRange(200, 10000);
      x->setSuffix(QStringLiteral(" px"));
      x->setValue(iValue);
      return x;
    };
    spnWidth = xSpin("spnWidth", "Width", 1600);
    spnHeight = xSpin("spnHeight", "Height", 1200);
    xForm->addRow(QStringLiteral("Width:"), spnWidth);
    xForm->addRow(QStringLiteral("Height:"), spnHeight);
    xForm->addRow(new QLabel(QStringLiteral("PNG, SVG or PDF, after the file name's ending; a PDF is a landscape "
                                            "page of A4 (Letter where the system uses US paper)."),
                             this));
  } else {
    rbCursors = new QRadioButton(QStringLiteral("Days between the cursors"), this);
    rbCursors->setObjectName(QStringLiteral("rbCursors"));
    rbVisible = new QRadioButton(QStringLiteral("Every day in view"), this);
    rbVisible->setObjectName(QStringLiteral("rbVisible"));
    rbCursors->setChecked(true);
    xForm->addRow(QStringLiteral("Days:"), rbCursors);
    xForm->addRow(QString(), rbVisible);
    cbxCsvForm = new QComboBox(this);
    cbxCsvForm->setObjectName(QStringLiteral("cbxCsvForm"));
    cbxCsvForm->setAccessibleName(QStringLiteral("Numbers"));
    cbxCsvForm->addItem(QStringLiteral("Comma-separated, decimal point (1234.5)"), static_cast<int>(TCsvForm::Comma));
    cbxCsvForm->addItem(QStringLiteral("Semicolon-separated, decimal comma (1234,5) \u2014 spreadsheets in a European language"),
                        static_cast<int>(TCsvForm::Semicolon));
    // the last choice, else what the desktop's language writes
    QString sForm;
    // A stored choice wins; without one, a desktop that writes a decimal comma gets the semicolon
    // form.
    if (!dmMain || !dmMain->fConfItemFindF(sConfCsvForm, &sForm))
      sForm = QLocale::system().decimalPoint() == QStringLiteral(",") ? QStringLiteral("semicolon") : QStringLiteral("comma");
    cbxCsvForm->setCurrentIndex(sForm == QStringLiteral("semicolon") ? 1 : 0);
    xForm->addRow(QStringLiteral("Numbers:"), cbxCsvForm);
  }
  xBody->addLayout(xForm);
  xBody->addStretch(1);
  resize(eKind == ekCharts ? 520 : 640, eKind == ekCharts ? 260 : 230);
}

void TfmExport::FormCreate() {
  TfmKxDlg::FormCreate();
  setWindowTitle(eKind == ekCharts ? QStringLiteral("Export charts") : QStringLiteral("Export data"));
  setTabOrder(edFile, btnBrowse);
}

void TfmExport::FileFieldFocusP() {
  edFile->setFocus();
  const QString s = edFile->text();
  // Selects only the file's name, between the last separator of either kind and the last dot. In
  // "/a/b/x.png" that is "x"; with no dot after the folder the selection runs to the end.
  const qsizetype iStart = std::max(s.lastIndexOf(u'/'), s.lastIndexOf(QDir::separator())) + 1;
  const qsizetype iDot = s.lastIndexOf(u'.');
  edFile->setSelection(static_cast<int>(iStart), static_cast<int>((iDot > iStart ? iDot : s.size()) - iStart));
}

void TfmExport::ExportP() {
  const QString sFile = edFile->text().trimmed();
  if (sFile.isEmpty()) throw EOwnDialog(QStringLiteral("Give the file to write to."));
  if (QFileInfo(sFile).isDir()) throw EOwnDialog(QDir::toNativeSeparators(sFile) + QStringLiteral(" is a folder; give a file name."));
  if (!QFileInfo(sFile).absoluteDir().exists())
    throw EOwnDialog(QStringLiteral("The folder %1 does not exist.").arg(QDir::toNativeSeparators(QFileInfo(sFile).absolutePath())));
  // The picture's name and size are checked before the replace question, so a wrong ending is
  // reported without first asking about the old file.
  if (eKind == ekCharts) ChartsCheckP(sFile, QSize(spnWidth->value(), spnHeight->value()));
  if (QFileInfo::exists(sFile) &&
      !TApplication::fAskF(QStringLiteral("%1 already exists. Replace it?").arg(QDir::toNativeSeparators(sFile)),
                           QStringLiteral("Replace"), QStringLiteral("Cancel")))
    Abort();
  if (eKind == ekCharts)
    ChartsExportP(sFile, QSize(spnWidth->value(), spnHeight->value()));
  else
    DataExportP(sFile, rbVisible->isChecked() ? TExportSpan::Visible : TExportSpan::Cursors,
                static_cast<TCsvForm>(cbxCsvForm->currentData().toInt()));
  // Reached only after a successful export, since every failure above throws first.
  sLastFolder = QFileInfo(sFile).absolutePath();
  // both kept for the next run; a database that cannot take them now loses nothing written
  if (dmMain)
    try {
      dmMain->ConfItemSetP(sConfFolder, sLastFolder);
      if (cbxCsvForm)
        dmMain->ConfItemSetP(sConfCsvForm, cbxCsvForm->currentIndex() == 1 ? QStringLiteral("semicolon") : QStringLiteral("comma"));
    } catch (const std::exception&) {
      LogExceptP(QStringLiteral("export settings not kept"));
    }
}

void TfmExport::BrowseP() {
  const QString sFilter = eKind == ekCharts ? QStringLiteral("PNG picture (*.png);;SVG drawing (*.svg);;PDF document (*.pdf)")
                                            : QStringLiteral("CSV files (*.csv)");
  const QString s = QFileDialog::getSaveFileName(this, windowTitle(), edFile->text(), sFilter);
  // An empty result means the dialog was cancelled; the field then keeps its text.
  if (!s.isEmpty()) edFile->setText(s);
}

/*
 * Builds the chart frame that both charts share: a splitter holds the QCustomPlot chart at the
 * left and a column of legend rows at the right. Graph 0 is the hidden template serMow. Each
 * displayed series is added after it by xSeriesAddF, which copies its style, picks a palette
 * colour and ties the graph to its legend row through the graph's "legendRow" property. Time-range
 * changes are copied to the partner chart. AxesAutoP refits the axes after data or range changes,
 * then updates the empty-data hint and queues a replot.
 */
#include "BaseChart.h"
#include "Application.h"
#include "HttpData.h"
#include "KxLog.h"
#include <QMouseEvent>

namespace {
// Okabe-Ito and Tol colours: distinct on the light chart background and for
// the common colour-vision deficiencies; no yellows, which vanish on it.
const QList<QColor> xPalette = {QColor(0x00, 0x72, 0xB2), QColor(0xD5, 0x5E, 0x00), QColor(0x00, 0x9E, 0x73),
                                QColor(0xCC, 0x79, 0xA7), QColor(0xE6, 0x9F, 0x00), QColor(0x56, 0xB4, 0xE9),
                                QColor(0x33, 0x22, 0x88), QColor(0x88, 0x22, 0x55), QColor(0x11, 0x77, 0x33),
                                QColor(0x44, 0xAA, 0x99), QColor(0xAA, 0x44, 0x99), QColor(0x99, 0x99, 0x33),
                                QColor(0x66, 0x11, 0x00), QColor(0x66, 0x99, 0xCC)};

// Reads x as alpha, red, green, blue from the high byte down, so the pens below whose top byte is
// under FF are drawn partly transparent.
QColor Argb(quint32 x) { return QColor::fromRgba(x); }

// Flat caps end each stroke exactly at its end point, so dotted and 2-pixel ticks do not run past
// their length.
QPen Pen(quint32 xColor, qreal dWidth, Qt::PenStyle eStyle = Qt::SolidLine) {
  QPen p(Argb(xColor), dWidth, eStyle);
  p.setCapStyle(Qt::FlatCap);
  return p;
}
}  // namespace

const QList<QColor>& TfrBaseChart::Palette() { return xPalette; }

// Stretch factors 1 and 0 below give every width change to the chart, so the legend keeps its
// width. The event filters catch the legend's resizes and double-clicks, and double-clicks on the
// splitter handle.
TfrBaseChart::TfrBaseChart(QWidget* xOwner) : TfrKx(xOwner) {
  spLegend = new QSplitter(Qt::Horizontal, this);
  spLegend->setObjectName(QStringLiteral("spLegend"));
  spLegend->setHandleWidth(13);
  spLegend->setChildrenCollapsible(false);
  chart = new QCustomPlot(spLegend);
  chart->setObjectName(QStringLiteral("chart"));
  chart->setMinimumSize(120, 80);
  layLegend = new QWidget(spLegend);
  layLegend->setObjectName(QStringLiteral("layLegend"));
  layLegend->setMinimumWidth(20);
  xLegendLayout = new QVBoxLayout(layLegend);
  xLegendLayout->setContentsMargins(0, 4, 0, 0);
  xLegendLayout->setSpacing(0);
  xLegendLayout->addStretch(1);
  spLegend->addWidget(chart);
  spLegend->addWidget(layLegend);
  spLegend->setStretchFactor(0, 1);
  spLegend->setStretchFactor(1, 0);
  // These are the sizes before the frame has its real width; resizeEvent sets the legend to
  // iLegendWidth once the splitter is wider than 400 pixels.
  spLegend->setSizes({600, iLegendWidth});
  ClientLayout()->addWidget(spLegend, 1);
  layLegend->installEventFilter(this);
  spLegend->handle(1)->installEventFilter(this);

  // the chart's look
  chart->setBackground(Argb(0xFFEEEEEE));
  chart->plotLayout()->setMargins(QMargins(0, 0, 0, 0));
  // A fixed room for the value labels: both charts of the pair get plot areas
  // of one width, so their lines stand over the same dates.
  chart->axisRect()->setAutoMargins(QCP::msLeft | QCP::msTop | QCP::msBottom);
  // The right margin is the width of "-8888888" in the chart's font plus 16 pixels, fixed rather
  // than automatic, so the yAxis2 labels fit there.
  chart->axisRect()->setMargins(QMargins(0, 0, chart->fontMetrics().horizontalAdvance(QStringLiteral("-8888888")) + 16, 0));
  chart->axisRect()->setBackground(Argb(0xFFE9E7E7));
  chart->legend->setVisible(false);
  chart->setNoAntialiasingOnDrag(true);
  chart->setPlottingHint(QCP::phCacheLabels, true);
  chart->setPlottingHint(QCP::phFastPolylines, true);
  QCPAxis* xB = chart->xAxis;
  xB->setTicker(QSharedPointer<QCPAxisTicker>(new TDateTicker(xB)));
  xB->setBasePen(Qt::NoPen);
  xB->grid()->setPen(Pen(0x5C6972B0, 2, Qt::DotLine));
  xB->setTickLabelColor(Argb(0x7E000000));
  xB->setTickPen(Pen(0xFF505E9E, 2));
  xB->setSubTickPen(Pen(0xFF4F57C9, 2, Qt::DotLine));
  xB->setTickLengthIn(0);
  xB->setTickLengthOut(4);
  xB->setSubTickLengthIn(0);
  xB->setSubTickLengthOut(3);
  QCPAxis* xR = chart->yAxis2;
  xR->setVisible(true);
  xR->setBasePen(Pen(0xFF7077CD, 1, Qt::DotLine));
  xR->grid()->setVisible(true);
  xR->grid()->setPen(Pen(0x595564D4, 2, Qt::DotLine));
  xR->setTickLabelColor(Argb(0x7E000000));
  xR->setSubTicks(false);
  xR->setTickPen(Pen(0xFF5B62C6, 2, Qt::DotLine));
  xR->setTickLengthIn(0);
  xR->setTickLengthOut(4);
  QCPAxis* xL = chart->yAxis;  // the left wall
  xL->setBasePen(Pen(0xFFC9C9C9, 1));
  xL->setTicks(false);
  xL->setTickLabels(false);
  xL->grid()->setVisible(false);
  xL->setPadding(0);
  chart->xAxis2->setVisible(false);
  // zoom: the wheel on the time axis, the rectangle with the right button; no panning
  chart->setInteractions(QCP::iRangeZoom);
  chart->axisRect()->setRangeZoom(Qt::Horizontal);
  // The zoom is horizontal only, so the wheel changes just the time axis; AxesAutoP refits the
  // value axis after each time-range change.
  chart->axisRect()->setRangeZoomAxes(chart->xAxis, chart->yAxis2);
  chart->selectionRect()->setPen(QPen(QColor(0xC0, 0xC0, 0xC0), 1));
  chart->selectionRect()->setBrush(Qt::NoBrush);
  // The rectangle mode is chosen anew on every press, so only a right-button drag draws a zoom
  // rectangle and other presses draw none.
  connect(chart, &QCustomPlot::mousePress, this, Guarded(this, [this](QMouseEvent* e) {
            chart->setSelectionRectMode(e->button() == Qt::RightButton ? QCP::srmZoom : QCP::srmNone);
          }));
  connect(chart->xAxis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), this,
          Guarded(this, [this](const QCPRange& r) { TimeRangeChangedP(r); }));
  // a zoom of the user's ends the automatic time axis
  connect(chart->selectionRect(), &QCPSelectionRect::accepted, this, Guarded(this, [this] { fBottomAuto = false; }));
  connect(chart, &QCustomPlot::mouseWheel, this, Guarded(this, [this] { fBottomAuto = false; }));
  lbHint = new QLabel(chart);
  lbHint->setObjectName(QStringLiteral("lbHint"));
  lbHint->setAlignment(Qt::AlignCenter);
  lbHint->setAttribute(Qt::WA_TransparentForMouseEvents);
  lbHint->hide();
  // After each layout pass the hint label is laid over the axis rect, so it stays centred in the
  // plot area as the chart resizes.
  connect(chart, &QCustomPlot::afterLayout, this, Guarded(this, [this] { lbHint->setGeometry(chart->axisRect()->rect()); }));

  // Graph 0 is the template: xSeriesAddF copies its style and ChartInitP hides it, which is why
  // every loop over displayed series starts at index 1.
  serMow = chart->addGraph(chart->xAxis, chart->yAxis2);
  serMow->setName(QStringLiteral("serMow"));
  serMow->setLineStyle(QCPGraph::lsLine);
  serMow->setPen(QPen(Qt::black, 2));
  serMow->setAdaptiveSampling(true);
}

void TfrBaseChart::InitP() {
  TfrKx::InitP();
  // Until this line xKxChart is null, which HintUpdateP checks before it touches cursors.
  xKxChart = new TKxChart(chart);
  // Letting go of a dragged cursor draws the curves with antialiasing again.
  xKxChart->OnDragEnd = [this] { DragQualityP(false); };
  HintUpdateP();
}

void TfrBaseChart::TimeRangeChangedP(const QCPRange& xRange) {
  // one time range for both charts, whoever changed it
  if (TfrBaseChart* xOther = PartnerF(); xOther && xOther->chart->xAxis->range() != xRange) {
    xOther->fBottomAuto = fBottomAuto;
    xOther->chart->xAxis->setRange(xRange);
  }
  // In automatic mode the range came from AxesAutoP itself, and calling it again here would loop
  // back through rangeChanged. So only a range set by the user or the partner triggers a refit.
  if (!fBottomAuto) AxesAutoP();
}

void TfrBaseChart::StatusShowP(const TfrBaseChart* xAbs) {
  const TDateTime dtToday = Date();
  for (int i = 1; i < chart->graphCount(); ++i) {
    TfrChartLegend* xRow = LegendRowF(i);
    // Staleness is judged from xAbs's graph i when xAbs is given and has that index, otherwise
    // from this chart's own graph. The key of the last point is the date of the last close.
    const auto d = xAbs && i < xAbs->SeriesCount() ? xAbs->chart->graph(i)->data() : chart->graph(i)->data();
    const bool fStale = !d->isEmpty() && THttpData::fStaleF((d->constEnd() - 1)->key, dtToday);
    // A row without an ISIN gets an empty status text.
    xRow->SetStatus(xRow->sIsin.isEmpty() ? QString() : THttpData::sStatusTextF(xRow->sIsin), fStale);
  }
}

bool TfrBaseChart::fHasDataF() const {
  for (int i = 1; i < chart->graphCount(); ++i)
    if (!chart->graph(i)->data()->isEmpty()) return true;
  return false;
}

QString TfrBaseChart::HintText() const { return lbHint->isVisibleTo(chart) ? lbHint->text() : QString(); }

void TfrBaseChart::HintUpdateP() {
  const bool fData = fHasDataF();
  // graphCount() <= 1 means only the template exists, so no rates are chosen; otherwise rates
  // exist but none of them has points.
  lbHint->setText(chart->graphCount() <= 1 ? QStringLiteral("No rates to show \u2014 Ctrl+2 chooses rates")
                                           : QStringLiteral("No quotes stored yet for these rates"));
  lbHint->setAccessibleName(lbHint->text());
  lbHint->setVisible(!fData);
  if (xKxChart)
    for (const auto& c : xKxChart->Cursors()) c->SetShown(fData);
}

void TfrBaseChart::DragQualityP(bool fDragging) {
  const QCP::AntialiasedElements eWanted = fDragging ? QCP::aePlottables : QCP::aeNone;
  // This runs on every move of a dragged cursor; returning early keeps repeated calls with an
  // unchanged mode from queueing replots.
  if (chart->notAntialiasedElements() == eWanted) return;
  chart->setNotAntialiasedElements(eWanted);
  ReplotP(QCustomPlot::rpQueuedReplot);
}

void TfrBaseChart::ChartInitP() {
  LogP(QStringLiteral("chart init ") + objectName());
  while (chart->graphCount() > 1) chart->removeGraph(chart->graphCount() - 1);
  // Only the row widgets are deleted. The stretch item of xLegendLayout stays last, so new rows
  // are again inserted before it.
  for (TfrChartLegend* x : layLegend->findChildren<TfrChartLegend*>(Qt::FindDirectChildrenOnly)) delete x;
  serMow->removeFromLegend();
  serMow->setVisible(false);
  chart->legend->setAutoMargins(QCP::msNone);
  HintUpdateP();
}

QCPGraph* TfrBaseChart::xSeriesAddF() {
  AssertP(chart->graphCount() >= 1, QStringLiteral("No MOW series"));
  QCPGraph* x = chart->addGraph(chart->xAxis, chart->yAxis2);
  x->setName(QString());
  x->setLineStyle(serMow->lineStyle());
  x->setScatterStyle(serMow->scatterStyle());
  x->setAdaptiveSampling(serMow->adaptiveSampling());
  QPen xPen = serMow->pen();
  // graphCount() - 2 is the 0-based index among displayed series. The first added graph has index
  // 1 and graphCount 2, which gives palette colour 0; with 14 colours the 15th series gets colour
  // 0 again.
  xPen.setColor(xPalette[(chart->graphCount() - 2) % xPalette.size()]);
  x->setPen(xPen);
  x->setVisible(true);
  auto xRow = new TfrChartLegend(layLegend);
  xRow->setObjectName(sComponentNameUniqueF(this, QStringLiteral("frCl")));
  xRow->xSer = x;
  xRow->rectColor->xColor = xPen.color();
  xLegendLayout->insertWidget(xLegendLayout->count() - 1, xRow);  // rows stack from the top
  // LegendRowF reads this property back to find the graph's row.
  x->setProperty("legendRow", QVariant::fromValue<QObject*>(xRow));
  return x;
}

TfrChartLegend* TfrBaseChart::LegendRowF(int iIdx) const {
  QCPGraph* x = chart->graph(iIdx);
  // graph() returns null for an index out of range, and a graph without the property also yields
  // null.
  return x ? qobject_cast<TfrChartLegend*>(x->property("legendRow").value<QObject*>()) : nullptr;
}

void TfrBaseChart::SeriesColourSetP(int iIdx, const QColor& xColour) {
  QCPGraph* g = chart->graph(iIdx);
  QPen xPen = g->pen();
  xPen.setColor(xColour);
  g->setPen(xPen);
  // xColor is a plain field that does not repaint the box by itself, so the box is updated
  // explicitly.
  LegendRowF(iIdx)->rectColor->xColor = xColour;
  LegendRowF(iIdx)->rectColor->update();
}

void TfrBaseChart::SeriesDataSetP(int iIdx, const TSeriesData& xSd) {
  // The rate, ISIN and description are kept on the legend row, where xSeriesDataGetF reads them
  // back; the relative chart copies the absolute chart's series this way.
  chart->graph(iIdx)->setName(xSd.sDesc);
  TfrChartLegend* xRow = LegendRowF(iIdx);
  xRow->iRate = xSd.iRate;
  xRow->sIsin = xSd.sIsin;
  xRow->SetDescription(xSd.sDesc);
}

TSeriesData TfrBaseChart::xSeriesDataGetF(int iIdx) const {
  const TfrChartLegend* xRow = LegendRowF(iIdx);
  return TSeriesData::Create(xRow->iRate, xRow->sIsin, xRow->Description());
}

void TfrBaseChart::SetLegendWidth(int iWidth) {
  // Skipping an unchanged width ends the exchange between partners: setting the partner's width
  // resizes its legend, which sends the same width back here.
  if (iWidth == layLegend->width()) return;
  const int iTotal = spLegend->width() - spLegend->handleWidth();
  // The chart gets the rest of the splitter. For example, an 813-pixel splitter with a 13-pixel
  // handle and a width of 200 gives sizes 600 and 200.
  spLegend->setSizes({std::max(0, iTotal - iWidth), iWidth});
}

void TfrBaseChart::AxesAutoP() {
  bool fFound = false;
  QCPRange xKeys;
  for (int i = 1; i < chart->graphCount(); ++i) {
    QCPGraph* g = chart->graph(i);
    if (!g->visible() || g->data()->isEmpty()) continue;
    bool f = false;
    const QCPRange r = g->data()->keyRange(f);
    if (!f) continue;
    // The key ranges of the visible series with points are joined into one span.
    xKeys = fFound ? QCPRange(std::min(xKeys.lower, r.lower), std::max(xKeys.upper, r.upper)) : r;
    fFound = true;
  }
  // A single point gives lower == upper. The upper end is raised to lower + 1, one day on the date
  // axis, so the range never has zero width.
  if (fBottomAuto && fFound) chart->xAxis->setRange(QCPRange(xKeys.lower, std::max(xKeys.upper, xKeys.lower + 1)));
  // the value axis fits what is visible on the time axis
  bool fAny = false;
  QCPRange xVals;
  for (int i = 1; i < chart->graphCount(); ++i) {
    QCPGraph* g = chart->graph(i);
    if (!g->visible()) continue;
    bool f = false;
    // Only points inside the current time range count, with values of both signs.
    const QCPRange r = g->data()->valueRange(f, QCP::sdBoth, chart->xAxis->range());
    if (!f) continue;
    xVals = fAny ? QCPRange(std::min(xVals.lower, r.lower), std::max(xVals.upper, r.upper)) : r;
    fAny = true;
  }
  if (fAny) {
    // a flat line gets 1 % of its value above and below it (1 unit around 0)
    const double dMid = (xVals.upper + xVals.lower) / 2;
    const double dFlat = dMid != 0 ? std::fabs(dMid) * 0.01 : 1.0;
    const double dSpan = xVals.upper - xVals.lower;
    // With values from 90 to 110 the span is 20 and the pad is 1, giving 89 to 111. A flat line at
    // 100 has span 0, so it gets dFlat = 1 and the range 99 to 101.
    const double dPad = dSpan > dFlat * 1e-3 ? dSpan * 0.05 : dFlat;
    chart->yAxis2->setRange(xVals.lower - dPad, xVals.upper + dPad);
  }
  HintUpdateP();
  ReplotP(QCustomPlot::rpQueuedReplot);
}

void TfrBaseChart::ReplotP(QCustomPlot::RefreshPriority ePriority) {
  if (!chart->size().isEmpty()) chart->replot(ePriority);  // nothing to draw on before the chart has a size
}

void TfrBaseChart::layLegendResize() {
  if (TfrBaseChart* xOther = PartnerF()) xOther->SetLegendWidth(LegendWidth());
}

bool TfrBaseChart::eventFilter(QObject* xWatched, QEvent* xEv) {
  // Returning false at the end lets every watched event go on to its target.
  if (xWatched == layLegend && xEv->type() == QEvent::Resize) Guard(this, [this] { layLegendResize(); });
  if (xEv->type() == QEvent::MouseButtonDblClick) {
    if (xWatched == layLegend) Guard(this, [this] { layLegendDblClick(); });
    if (xWatched == spLegend->handle(1)) Guard(this, [this] { spLegendDblClick(); });
  }
  return false;
}

void TfrBaseChart::resizeEvent(QResizeEvent* e) {
  TfrKx::resizeEvent(e);
  // the legend's width is set once the frame has its real size; later the
  // user's splitter position stays
  if (!fLegendSized && spLegend->width() > 400) {
    fLegendSized = true;
    Guard(this, [this] { SetLegendWidth(iLegendWidth); });
  }
}

// A double-click on the handle hides it; a double-click on the legend shows it again.
void TfrBaseChart::spLegendDblClick() { spLegend->handle(1)->setVisible(false); }

void TfrBaseChart::layLegendDblClick() { spLegend->handle(1)->setVisible(!spLegend->handle(1)->isVisible()); }

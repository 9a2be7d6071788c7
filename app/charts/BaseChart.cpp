#include "BaseChart.h"
#include "Application.h"
#include "HttpData.h"
#include "KxLog.h"
#include "KxLook.h"
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScrollBar>
#include <array>
#include <cmath>
#include <limits>

namespace {
// Okabe-Ito and Tol colours: distinct on the light chart background and for
// the common colour-vision deficiencies; no yellows, which vanish on it.
const QList<QColor> xPalette = {QColor(0x00, 0x72, 0xB2), QColor(0xD5, 0x5E, 0x00), QColor(0x00, 0x9E, 0x73),
                                QColor(0xCC, 0x79, 0xA7), QColor(0xE6, 0x9F, 0x00), QColor(0x56, 0xB4, 0xE9),
                                QColor(0x33, 0x22, 0x88), QColor(0x88, 0x22, 0x55), QColor(0x11, 0x77, 0x33),
                                QColor(0x44, 0xAA, 0x99), QColor(0xAA, 0x44, 0x99), QColor(0x99, 0x99, 0x33),
                                QColor(0x66, 0x11, 0x00), QColor(0x66, 0x99, 0xCC)};

QColor Argb(quint32 x) { return QColor::fromRgba(x); }

QPen Pen(quint32 xColor, qreal dWidth, Qt::PenStyle eStyle = Qt::SolidLine) {
  QPen p(Argb(xColor), dWidth, eStyle);
  p.setCapStyle(Qt::FlatCap);
  return p;
}
}  // namespace

QColor TfrBaseChart::ColourF(int i) {
  // on a dark desktop the dark colours are lightened, so every line stands out
  if (i >= 0 && i < xPalette.size()) return LineColourF(xPalette[i], QGuiApplication::palette());
  // past the fixed colours: hues a golden angle apart, in four steps of
  // saturation and brightness, so that no two of many lines look alike;
  // yellows darkened, which vanish on the light background
  const int k = std::max(0, i - static_cast<int>(xPalette.size()));
  static constexpr std::array<std::pair<double, double>, 4> aLevels = {{{0.9, 0.7}, {0.5, 0.9}, {0.8, 0.45}, {0.6, 0.65}}};
  const double dHue = std::fmod(310.0 + k * 137.50776405, 360.0);
  const auto [dSat, dVal] = aLevels[k % aLevels.size()];
  return LineColourF(QColor::fromHsvF(dHue / 360.0, dSat, dHue >= 40 && dHue <= 90 ? std::min(dVal, 0.6) : dVal),
                     QGuiApplication::palette());
}

TfrBaseChart::TfrBaseChart(QWidget* xOwner) : TfrKx(xOwner) {
  spLegend = new QSplitter(Qt::Horizontal, this);
  spLegend->setObjectName(QStringLiteral("spLegend"));
  spLegend->setHandleWidth(13);
  spLegend->setChildrenCollapsible(false);
  chart = new TKxPlot(spLegend);
  chart->setObjectName(QStringLiteral("chart"));
  chart->setMinimumSize(120, 80);
  // the legend scrolls: any number of rows stays reachable (by mouse, by Tab,
  // which scrolls the row in view, and for screen readers) without making
  // the window taller
  saLegend = new TLegendPanel(spLegend);
  spLegend->addWidget(chart);
  spLegend->addWidget(saLegend);
  spLegend->setStretchFactor(0, 1);
  spLegend->setStretchFactor(1, 0);
  spLegend->setSizes({600, iLegendWidth});
  ClientLayout()->addWidget(spLegend, 1);
  saLegend->installEventFilter(this);
  saLegend->layLegend->installEventFilter(this);
  spLegend->handle(1)->installEventFilter(this);
  // only the user's moves of the splitter send this; the width then stays
  connect(spLegend, &QSplitter::splitterMoved, this, Guarded(this, [this] { SetLegendWidthUser(LegendWidth()); }));

  // the chart's look (its colours: LookApplyP)
  chart->plotLayout()->setMargins(QMargins(0, 0, 0, 0));
  // A fixed room for the value labels: both charts of the pair get plot areas
  // of one width, so their lines stand over the same dates.
  chart->axisRect()->setAutoMargins(QCP::msLeft | QCP::msTop | QCP::msBottom);
  chart->axisRect()->setMargins(QMargins(0, 0, chart->fontMetrics().horizontalAdvance(QStringLiteral("-8888888")) + 16, 0));
  chart->legend->setVisible(false);
  chart->setAutoAddPlottableToLegend(false);  // the plot's legend is filled only for pictures
  chart->setNoAntialiasingOnDrag(true);
  chart->setPlottingHint(QCP::phCacheLabels, true);
  chart->setPlottingHint(QCP::phFastPolylines, true);
  QCPAxis* xB = chart->xAxis;
  xB->setTicker(QSharedPointer<QCPAxisTicker>(new TDateTicker(xB)));
  xB->setBasePen(Qt::NoPen);
  xB->setTickLengthIn(0);
  xB->setTickLengthOut(4);
  xB->setSubTickLengthIn(0);
  xB->setSubTickLengthOut(3);
  QCPAxis* xR = chart->yAxis2;
  xR->setVisible(true);
  xR->setBasePen(Pen(0xFF7077CD, 1, Qt::DotLine));
  xR->grid()->setVisible(true);
  xR->setSubTicks(false);
  xR->setTickLengthIn(0);
  xR->setTickLengthOut(4);
  xLinearTicker = xR->ticker();
  QCPAxis* xL = chart->yAxis;  // the left wall
  xL->setTicks(false);
  xL->setTickLabels(false);
  xL->grid()->setVisible(false);
  xL->setPadding(0);
  chart->xAxis2->setVisible(false);
  // zoom: the wheel on the time axis, the rectangle with the right button; no panning
  chart->setInteractions(QCP::iRangeZoom);
  chart->axisRect()->setRangeZoom(Qt::Horizontal);
  // zooms (wheel and rectangle) act on time only: the value axis fits the
  // lines in view, on both charts alike
  chart->axisRect()->setRangeZoomAxes(chart->xAxis, nullptr);
  chart->selectionRect()->setBrush(Qt::NoBrush);
  connect(chart, &QCustomPlot::mousePress, this, Guarded(this, [this](QMouseEvent* e) {
            chart->setSelectionRectMode(e->button() == Qt::RightButton ? QCP::srmZoom : QCP::srmNone);
            xPressedAt = e->button() == Qt::LeftButton ? e->position() : QPointF(-1, -1);
          }));
  // a click (no drag) on the plot places a cursor: the analysis one, with Shift the reference one
  connect(chart, &QCustomPlot::mouseRelease, this, Guarded(this, [this](QMouseEvent* e) {
            const QPointF p = std::exchange(xPressedAt, QPointF(-1, -1));
            if (e->button() != Qt::LeftButton || p.x() < 0 || (e->position() - p).manhattanLength() > 4) return;
            if (!chart->axisRect()->rect().contains(e->position().toPoint()) || !fHasDataF()) return;
            CursorPlaceP(std::nearbyint(chart->xAxis->pixelToCoord(e->position().x())), e->modifiers() & Qt::ShiftModifier);
          }));
  // the readout follows the pointer over the plot
  chart->setMouseTracking(true);
  connect(chart, &QCustomPlot::mouseMove, this, Guarded(this, [this](QMouseEvent* e) {
            ReadoutP(e->buttons() == Qt::NoButton ? e->position() : QPointF(-1, -1));
          }));
  chart->installEventFilter(this);
  wgCrosshair = new QWidget(chart);
  wgCrosshair->setObjectName(QStringLiteral("wgCrosshair"));
  wgCrosshair->setAttribute(Qt::WA_TransparentForMouseEvents);
  wgCrosshair->setAutoFillBackground(true);
  wgCrosshair->setBackgroundRole(QPalette::PlaceholderText);  // muted in light and dark palettes alike
  wgCrosshair->hide();
  lbReadout = new QLabel(chart);
  lbReadout->setObjectName(QStringLiteral("lbReadout"));
  lbReadout->setAttribute(Qt::WA_TransparentForMouseEvents);
  lbReadout->setTextFormat(Qt::PlainText);
  lbReadout->setAutoFillBackground(true);
  lbReadout->setBackgroundRole(QPalette::ToolTipBase);  // as tooltips look on this desktop
  lbReadout->setForegroundRole(QPalette::ToolTipText);
  lbReadout->setFrameShape(QFrame::Box);
  lbReadout->setMargin(4);
  lbReadout->hide();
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
  connect(chart, &QCustomPlot::afterLayout, this, Guarded(this, [this] { lbHint->setGeometry(chart->axisRect()->rect()); }));

  serMow = chart->addGraph(chart->xAxis, chart->yAxis2);
  serMow->setName(QStringLiteral("serMow"));
  serMow->setLineStyle(QCPGraph::lsLine);
  serMow->setAdaptiveSampling(true);
}

void TfrBaseChart::LookApplyP() {
  const QPalette& p = palette();
  const bool fDark = fDarkPaletteF(p);
  const QColor xText = p.color(QPalette::WindowText);
  auto fnText = [&](int iAlpha) {
    QColor c = xText;
    c.setAlpha(iAlpha);
    return c;
  };
  // a light desktop keeps the program's own light grey; a dark one its window colour
  chart->setBackground(fDark ? p.color(QPalette::Window) : Argb(0xFFEEEEEE));
  chart->axisRect()->setBackground(fDark ? p.color(QPalette::Window).darker(130) : Argb(0xFFE9E7E7));
  QCPAxis* xB = chart->xAxis;
  QCPAxis* xR = chart->yAxis2;
  xB->grid()->setPen(Pen(fDark ? 0x7090A0FF : 0x5C6972B0, 2, Qt::DotLine));
  xR->grid()->setPen(Pen(fDark ? 0x6A8C9CFF : 0x595564D4, 2, Qt::DotLine));
  // the axis labels at the contrast of body text
  for (QCPAxis* a : {xB, xR}) a->setTickLabelColor(fnText(0xA8));
  xB->setTickPen(Pen(fDark ? 0xFF98A4E8 : 0xFF505E9E, 2));
  xB->setSubTickPen(Pen(fDark ? 0xFF8E96F0 : 0xFF4F57C9, 2, Qt::DotLine));
  xR->setBasePen(Pen(fDark ? 0xFF9AA0F0 : 0xFF7077CD, 1, Qt::DotLine));
  xR->setTickPen(Pen(fDark ? 0xFF98A0F0 : 0xFF5B62C6, 2, Qt::DotLine));
  chart->yAxis->setBasePen(Pen(fDark ? 0xFF606060 : 0xFFC9C9C9, 1));
  chart->selectionRect()->setPen(QPen(fnText(0x70), 1));
  serMow->setPen(QPen(xText, 2));
  saLegend->HeaderTextColourSetP(fnText(0xB0));
  ReplotP(QCustomPlot::rpQueuedReplot);
}

void TfrBaseChart::changeEvent(QEvent* e) {
  TfrKx::changeEvent(e);
  if (e->type() == QEvent::PaletteChange) Guard(this, [this] { LookApplyP(); });
}

void TfrBaseChart::InitP() {
  TfrKx::InitP();
  xKxChart = new TKxChart(chart);
  xKxChart->OnDragEnd = [this] {
    DragQualityP(false);
    for (TfrBaseChart* f : PairF())
      if (f) f->LegendRefreshP();  // the rows out of view, left during the drag
  };
  xKxChart->OnDataDays = [this](double& dFirst, double& dLast) { return fDataDaysF(dFirst, dLast); };
  saLegend->HeaderBuildP(xColumns, al, [this](const QString& sName, bool fShown) { SetColumnShownP(sName, fShown); });
  LookApplyP();
  HintUpdateP();
}

void TfrBaseChart::SetColumnShownP(const QString& sName, bool fShown) {
  if (!ColumnActionF(sName)) return;  // no such column, or one that is always shown
  saLegend->ColumnShownSetP(sName, fShown);
  LegendFitP();
  ViewChangedP();
}

void TfrBaseChart::HiddenRatesPruneP() {
  QSet<int> xInChart;
  for (int i = 1; i < chart->graphCount(); ++i) xInChart.insert(LegendRowF(i)->iRate);
  xHiddenRates.intersect(xInChart);
}

void TfrBaseChart::ViewChangedP() {
  if (OnViewChange) OnViewChange();
}

void TfrBaseChart::SetLegendWidthUser(int iWidth) {
  for (TfrBaseChart* f : PairF())
    if (f) f->iLegendUser = std::max(0, iWidth);
  LegendFitP();
  ViewChangedP();
}

bool TfrBaseChart::fRowRefreshF(int i) const {
  bool fDrag = false;
  for (const TfrBaseChart* f : PairF())
    if (f && f->xKxChart)
      for (const auto& c : f->xKxChart->Cursors()) fDrag = fDrag || c->InMove();
  return !fDrag || saLegend->fRowInViewF(LegendRowF(i));
}

void TfrBaseChart::ColumnsWidenP() {
  // the rows whose texts changed: asked once, not per column (it looks at
  // every cursor and at where the row stands in the panel)
  std::vector<TfrChartLegend*> vChanged;
  for (int i = 1; i < chart->graphCount(); ++i)
    if (fRowRefreshF(i)) vChanged.push_back(LegendRowF(i));
  if (vChanged.empty()) return;
  bool fWider = false;
  for (qsizetype k = 0; k < xColumns.size(); ++k) {
    const TLegendColumn& c = xColumns[k];
    // a hidden column is measured when it is shown again (the next refresh)
    if (!saLegend->ColumnShownF(c.sName) || saLegend->Squeezed().contains(c.sName)) continue;
    // every row has a cell per column, in the columns' order
    int iNeed = 0;
    for (const TfrChartLegend* r : vChanged) iNeed = std::max(iNeed, TextWidthF(*r, *r->wgValues->Cell(k)) + 8);
    // one width for the column (a row added later may still be narrower), never narrower than it was
    int iNarrowest = std::numeric_limits<int>::max(), iWidest = 0;
    for (int i = 1; i < chart->graphCount(); ++i) {
      iNarrowest = std::min(iNarrowest, LegendRowF(i)->wgValues->Cell(k)->Width());
      iWidest = std::max(iWidest, LegendRowF(i)->wgValues->Cell(k)->Width());
    }
    if (iNeed <= iNarrowest) continue;
    iNeed = std::max(iNeed, iWidest);
    for (int i = 1; i < chart->graphCount(); ++i) LegendRowF(i)->wgValues->Cell(k)->SetWidthP(iNeed);
    saLegend->HeaderWidthSetP(c.sName, iNeed);
    fWider = true;
  }
  if (fWider) LegendFitP();
}

int TfrBaseChart::TextWidthF(const TfrChartLegend& r, const TKxLabelCell& x) const {
  // a drag sets the same few hundred texts again and again: each is shaped once
  const QFont& xFont = r.wgValues->font();
  if (xFont != xWidthFont || xTextWidths.size() > 4096) {
    xWidthFont = xFont;
    xTextWidths.clear();
  }
  auto it = xTextWidths.constFind(x.Text());
  if (it == xTextWidths.constEnd()) it = xTextWidths.insert(x.Text(), r.wgValues->fontMetrics().horizontalAdvance(x.Text()));
  return *it;
}

std::pair<int, int> TfrBaseChart::LegendSqueezeF(int iRoom) {
  int iShort = 0, iWhole = 0;
  for (int i = 1; i < chart->graphCount(); ++i) {
    const TfrChartLegend* x = LegendRowF(i);
    iShort = std::max(iShort, x->BaseWidthF(x->NameWidthF(iNameChars)));
    iWhole = std::max(iWhole, x->BaseWidthF());
  }
  if (saLegend->verticalScrollBar()->isVisible()) iShort += saLegend->verticalScrollBar()->width();
  QList<const TLegendColumn*> xOptional;
  for (const TLegendColumn& c : saLegend->Columns())
    if (!c.sToggle.isEmpty() && saLegend->ColumnShownF(c.sName)) xOptional << &c;
  const QFont xFont = saLegend->font();
  std::stable_sort(xOptional.begin(), xOptional.end(),
                   [&xFont](const TLegendColumn* a, const TLegendColumn* b) { return a->WidthF(xFont) > b->WidthF(xFont); });
  QStringList xOut;
  for (const TLegendColumn* c : std::as_const(xOptional)) {
    if (chart->graphCount() <= 1 || iShort + saLegend->ColumnsWidthF(xOut) <= iRoom) break;
    xOut << c->sName;
  }
  saLegend->SqueezeP(xOut);
  const int iColumns = saLegend->ColumnsWidthF(xOut);
  return {iWhole + iColumns, iShort + iColumns};
}

void TfrBaseChart::LegendFitP() {
  if (spLegend->width() <= 400) return;  // the frame has not got its real size yet
  // whole names up to a third of the frame; where the columns leave a name
  // fewer than iNameChars characters, the legend takes up to two fifths,
  // then the optional columns give way, then it takes up to half of the
  // frame; beyond that it scrolls sideways rather than cut a value
  const int iThird = spLegend->width() / 3, iRoom = spLegend->width() * 2 / 5, iHalf = spLegend->width() / 2;
  int iWhole = iLegendWidth, iFloor = iLegendWidth;
  for (TfrBaseChart* f : PairF())
    if (f) {
      const auto [iW, iF] = f->LegendSqueezeF(iLegendUser > 0 ? iLegendUser : iRoom);
      iWhole = std::max(iWhole, iW);
      iFloor = std::max(iFloor, iF);
    }
  SetLegendWidth(iLegendUser > 0 ? iLegendUser : std::min(std::max(iFloor, std::min(iWhole, iThird)), std::max(iRoom, std::min(iFloor, iHalf))));
}

void TfrBaseChart::SetHomeRangeP(const QCPRange& xRange) {
  for (TfrBaseChart* f : PairF())
    if (f) f->xHomeRange = xRange;
}

void TfrBaseChart::ZoomResetP() {
  if (xHomeRange) {
    chart->xAxis->setRange(*xHomeRange);
  } else {
    for (TfrBaseChart* f : PairF())
      if (f) f->fBottomAuto = true;
    AxesAutoP();
  }
}

QCPRange TfrBaseChart::ZoomLimitedF(const QCPRange& xRange) const {
  std::optional<QCPRange> xLimit = xHomeRange;
  for (const TfrBaseChart* f : PairF())
    if (f)
      for (int i = 1; i < f->chart->graphCount(); ++i) {
        const auto d = f->chart->graph(i)->data();
        if (d->isEmpty()) continue;
        const QCPRange r(d->constBegin()->key - 0.5, (d->constEnd() - 1)->key + 0.5);
        xLimit = xLimit ? QCPRange(std::min(xLimit->lower, r.lower), std::max(xLimit->upper, r.upper)) : r;
      }
  if (!xLimit) return xRange;
  double a = std::max(xRange.lower, xLimit->lower), b = std::min(xRange.upper, xLimit->upper);
  const double dMin = std::min(2.0, xLimit->size());  // at least two days stay in view
  if (b - a < dMin - 1e-9) {
    const double c = std::clamp(xRange.center(), xLimit->lower + dMin / 2, xLimit->upper - dMin / 2);
    a = c - dMin / 2;
    b = c + dMin / 2;
  }
  return QCPRange(a, b);
}

void TfrBaseChart::TimeRangeChangedP(const QCPRange& xRange) {
  if (!fBottomAuto) {
    const QCPRange xLimited = ZoomLimitedF(xRange);
    if (std::fabs(xLimited.lower - xRange.lower) > 1e-9 || std::fabs(xLimited.upper - xRange.upper) > 1e-9) {
      chart->xAxis->setRange(xLimited);  // comes round here again, within the limits
      return;
    }
  }
  // one time range for both charts, whoever changed it
  if (TfrBaseChart* xOther = PartnerF(); xOther && xOther->chart->xAxis->range() != xRange) {
    xOther->fBottomAuto = fBottomAuto;
    xOther->chart->xAxis->setRange(xRange);
  }
  if (!fBottomAuto) AxesAutoP();
}

void TfrBaseChart::StatusShowP(const TfrBaseChart* xAbs) {
  // the price chart's row of the same rate was told just before: its status
  // is taken over rather than read again from the database
  QList<const TfrChartLegend*> xTwins{nullptr};
  QStringList xIsins;
  for (int i = 1; i < chart->graphCount(); ++i) {
    const TfrChartLegend* x = xAbs && i < xAbs->SeriesCount() ? xAbs->LegendRowF(i) : nullptr;
    xTwins << (x && x->sIsin == LegendRowF(i)->sIsin ? x : nullptr);
    if (!xTwins.back() && !LegendRowF(i)->sIsin.isEmpty()) xIsins << LegendRowF(i)->sIsin;
  }
  const QStringList xTexts = THttpData::StatusTextsF(xIsins);
  const TDateTime dtToday = Date();
  qsizetype iText = 0;
  for (int i = 1; i < chart->graphCount(); ++i) {
    TfrChartLegend* xRow = LegendRowF(i);
    if (const TfrChartLegend* xTwin = xTwins[i]) {
      xRow->SetStatus(xTwin->Status(), xTwin->Stale());
      continue;
    }
    const QCPGraph* g = xAbs && i < xAbs->SeriesCount() ? xAbs->chart->graph(i) : chart->graph(i);
    double dFirst = 0, dLast = 0;
    const bool fStale = TKxChart::fSerKeysWithValueF(g, -INFINITY, INFINITY, &dFirst, &dLast) && THttpData::fStaleF(dLast, dtToday);
    xRow->SetStatus(xRow->sIsin.isEmpty() ? QString() : xTexts[iText++], fStale);
  }
}

void TfrBaseChart::PointsMarkP(QCPGraph* g) {
  const bool fDot = g->data()->size() == 1;
  if (fDot != (g->scatterStyle().shape() == QCPScatterStyle::ssDisc))
    g->setScatterStyle(fDot ? QCPScatterStyle(QCPScatterStyle::ssDisc, 7) : QCPScatterStyle());
}

bool TfrBaseChart::fHasDataF() const {
  const TfrBaseChart* xPrices = PricesF();
  if (!xPrices) return false;
  for (int i = 1; i < xPrices->chart->graphCount(); ++i)
    if (!xPrices->chart->graph(i)->data()->isEmpty()) return true;
  return false;
}

bool TfrBaseChart::fDataDaysF(double& dFirst, double& dLast) const {
  const TfrBaseChart* xPrices = PricesF();
  if (!xPrices) return false;
  const QCPRange r = chart->xAxis->range();
  const double dLow = std::ceil(r.lower - 1e-6), dHigh = std::floor(r.upper + 1e-6);
  bool fAny = false;
  for (int i = 1; i < std::min(chart->graphCount(), xPrices->chart->graphCount()); ++i) {
    if (!chart->graph(i)->visible()) continue;
    double a = 0, b = 0;
    if (!TKxChart::fSerKeysWithValueF(xPrices->chart->graph(i), dLow, dHigh, &a, &b)) continue;
    a = std::floor(a);
    b = std::floor(b);
    dFirst = fAny ? std::min(dFirst, a) : a;
    dLast = fAny ? std::max(dLast, b) : b;
    fAny = true;
  }
  return fAny;
}

QString TfrBaseChart::HintText() const { return lbHint->isVisibleTo(chart) ? lbHint->text() : QString(); }

void TfrBaseChart::HintUpdateP() {
  const bool fData = fHasDataF();
  const QString sOver = fData ? sHintWithDataF() : QString();
  lbHint->setText(fData                     ? sOver
                  : chart->graphCount() <= 1 ? QStringLiteral("No rates to show \u2014 Ctrl+2 chooses rates")
                                             : QStringLiteral("No quotes stored yet for these rates"));
  lbHint->setAccessibleName(lbHint->text());
  lbHint->setVisible(!fData || !sOver.isEmpty());
  if (xKxChart)
    for (const auto& c : xKxChart->Cursors()) c->SetShown(fData);
}

void TfrBaseChart::DragQualityP(bool fDragging) {
  const QCP::AntialiasedElements eWanted = fDragging ? QCP::aePlottables : QCP::aeNone;
  if (chart->notAntialiasedElements() == eWanted) return;
  chart->setNotAntialiasedElements(eWanted);
  ReplotP(QCustomPlot::rpQueuedReplot);
}

void TfrBaseChart::ChartInitP() {
  LogP(QStringLiteral("chart init ") + objectName());
  while (chart->graphCount() > 1) chart->removeGraph(chart->graphCount() - 1);
  vRows.assign(1, nullptr);
  vSpanIndex.clear();
  for (TfrChartLegend* x : saLegend->layLegend->findChildren<TfrChartLegend*>(Qt::FindDirectChildrenOnly)) delete x;
  serMow->removeFromLegend();
  serMow->setVisible(false);
  chart->legend->setAutoMargins(QCP::msNone);
  HintUpdateP();
}

TKxGraph* TfrBaseChart::xSeriesAddF() {
  AssertP(chart->graphCount() >= 1, QStringLiteral("No MOW series"));
  auto* x = new TKxGraph(chart->xAxis, chart->yAxis2);  // the plot owns it
  x->setName(QString());
  x->setLineStyle(serMow->lineStyle());
  x->setScatterStyle(serMow->scatterStyle());
  x->setAdaptiveSampling(serMow->adaptiveSampling());
  QPen xPen = serMow->pen();
  xPen.setColor(ColourF(chart->graphCount() - 2));
  x->setPen(xPen);
  x->setVisible(true);
  TfrChartLegend* xRow = saLegend->RowAddF();
  xRow->OnVisibleChange = [this, xRow] {
    if (xRow->cbxVisible->isChecked())
      xHiddenRates.remove(xRow->iRate);
    else
      xHiddenRates.insert(xRow->iRate);
    AxesAutoP();  // the value axis fits the lines still ticked
    ViewChangedP();
  };
  xRow->OnMenu = [this, xRow](QMenu* m) {
    if (OnRowMenu) OnRowMenu(xRow, m);
  };
  xRow->xSer = x;
  xRow->rectColor->xColor = xPen.color();
  vRows.resize(chart->graphCount() - 1);  // the new series' index is the last
  vRows.push_back(xRow);
  return x;
}

TfrChartLegend* TfrBaseChart::LegendRowF(int iIdx) const {
  return iIdx >= 0 && static_cast<size_t>(iIdx) < vRows.size() ? vRows[iIdx] : nullptr;
}

void TfrBaseChart::SeriesColourSetP(int iIdx, const QColor& xColour) {
  QCPGraph* g = chart->graph(iIdx);
  QPen xPen = g->pen();
  xPen.setColor(xColour);
  g->setPen(xPen);
  LegendRowF(iIdx)->rectColor->xColor = xColour;
  LegendRowF(iIdx)->rectColor->update();
}

void TfrBaseChart::SeriesDataSetP(int iIdx, const TSeriesData& xSd) {
  chart->graph(iIdx)->setName(xSd.sDesc);
  TfrChartLegend* xRow = LegendRowF(iIdx);
  xRow->iRate = xSd.iRate;
  xRow->sIsin = xSd.sIsin;
  xRow->SetDescription(xSd.sDesc);
  xRow->SetShownP(!xHiddenRates.contains(xSd.iRate));
}

TSeriesData TfrBaseChart::xSeriesDataGetF(int iIdx) const {
  const TfrChartLegend* xRow = LegendRowF(iIdx);
  return TSeriesData::Create(xRow->iRate, xRow->sIsin, xRow->Description());
}

void TfrBaseChart::SetLegendWidth(int iWidth) {
  if (iWidth == saLegend->width()) return;
  const int iTotal = spLegend->width() - spLegend->handleWidth();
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
    xKeys = fFound ? QCPRange(std::min(xKeys.lower, r.lower), std::max(xKeys.upper, r.upper)) : r;
    fFound = true;
  }
  if (fBottomAuto && fFound) chart->xAxis->setRange(QCPRange(xKeys.lower, std::max(xKeys.upper, xKeys.lower + 1)));
  // the value axis fits what is visible on the time axis
  bool fAny = false;
  QCPRange xVals;
  for (int i = 1; i < chart->graphCount(); ++i) {
    QCPGraph* g = chart->graph(i);
    if (!g->visible()) continue;
    bool f = false;
    const QCPRange r = g->getValueRange(f, QCP::sdBoth, chart->xAxis->range());  // the values shown
    if (!f) continue;
    xVals = fAny ? QCPRange(std::min(xVals.lower, r.lower), std::max(xVals.upper, r.upper)) : r;
    fAny = true;
  }
  if (fAny && fLogScale) {
    // on a log scale the room above and below is a ratio (a flat line: 1 %)
    const double dPad = xVals.upper > xVals.lower * 1.0001 ? std::pow(xVals.upper / xVals.lower, 0.05) : 1.01;
    chart->yAxis2->setRange(xVals.lower / dPad, xVals.upper * dPad);
  } else if (fAny) {
    // a flat line gets 1 % of its value above and below it (1 unit around 0)
    const double dMid = (xVals.upper + xVals.lower) / 2;
    const double dFlat = dMid != 0 ? std::fabs(dMid) * 0.01 : 1.0;
    const double dSpan = xVals.upper - xVals.lower;
    const double dPad = dSpan > dFlat * 1e-3 ? dSpan * 0.05 : dFlat;
    chart->yAxis2->setRange(xVals.lower - dPad, xVals.upper + dPad);
  }
  HintUpdateP();
  ReplotP(QCustomPlot::rpQueuedReplot);
}

bool TfrBaseChart::fLogScaleFitsF(QString* pWhy) const {
  for (int i = 1; i < chart->graphCount(); ++i) {
    const auto d = chart->graph(i)->data();
    for (auto it = d->constBegin(); it != d->constEnd(); ++it)
      if (!(it->value > 0) && !std::isnan(it->value)) {
        if (pWhy)
          *pWhy = QStringLiteral("Log scale needs prices above 0: %1 has %2 on %3")
                      .arg(LegendRowF(i)->Description(), FormatFloat(QStringLiteral("0.##"), it->value), DateToStr(it->key));
        return false;
      }
  }
  return true;
}

bool TfrBaseChart::SetLogScaleF(bool fOn, QString* pWhy) {
  if (fOn && !fLogScaleFitsF(pWhy)) return false;
  if (fOn == fLogScale) return true;
  fLogScale = fOn;
  chart->yAxis2->setScaleType(fOn ? QCPAxis::stLogarithmic : QCPAxis::stLinear);
  chart->yAxis2->setTicker(fOn ? QSharedPointer<QCPAxisTicker>(new TLogTicker) : xLinearTicker);
  AxesAutoP();
  ViewChangedP();
  return true;
}

void TfrBaseChart::ReplotP(QCustomPlot::RefreshPriority ePriority) {
  if (!chart->size().isEmpty()) chart->replot(ePriority);  // nothing to draw on before the chart has a size
}

void TfrBaseChart::layLegendResize() {
  if (TfrBaseChart* xOther = PartnerF()) xOther->SetLegendWidth(LegendWidth());
}

QString TfrBaseChart::sReadoutF(double dDay) const {
  QStringList x{DateToStr(dDay)};
  for (int i = 1; i < chart->graphCount(); ++i)
    if (chart->graph(i)->visible() && !chart->graph(i)->data()->isEmpty())
      x << LegendRowF(i)->Description() + QStringLiteral(": ") + sReadoutValueF(i, dDay);
  return x.size() > 1 ? x.join(u'\n') : QString();
}

void TfrBaseChart::ReadoutP(const QPointF& xAt) {
  const QRect r = chart->axisRect()->rect();
  const bool fIn = xAt.x() >= 0 && r.contains(xAt.toPoint());
  const double dDay = fIn ? std::nearbyint(chart->xAxis->pixelToCoord(xAt.x())) : 0;
  const QString s = fIn ? sReadoutF(dDay) : QString();
  if (s.isEmpty()) {
    lbReadout->hide();
    wgCrosshair->hide();
    return;
  }
  const int x = static_cast<int>(std::lround(chart->xAxis->coordToPixel(dDay)));
  wgCrosshair->setGeometry(x, r.top(), 1, r.height());
  wgCrosshair->show();
  if (lbReadout->text() != s) {
    lbReadout->setText(s);
    lbReadout->setAccessibleName(s);
    lbReadout->adjustSize();
  }
  // beside the pointer, on the side with room, inside the plot
  const QSize z = lbReadout->size();
  int iLeft = static_cast<int>(xAt.x()) + 16;
  if (iLeft + z.width() > r.right()) iLeft = static_cast<int>(xAt.x()) - 16 - z.width();
  const int iTop = std::clamp(static_cast<int>(xAt.y()) + 16, r.top(), std::max(r.top(), r.bottom() - z.height()));
  lbReadout->move(std::max(r.left(), iLeft), iTop);
  lbReadout->show();
  lbReadout->raise();
}

bool TfrBaseChart::eventFilter(QObject* xWatched, QEvent* xEv) {
  if (xWatched == chart && xEv->type() == QEvent::Leave) Guard(this, [this] { ReadoutP(QPointF(-1, -1)); });
  if (xWatched == saLegend && xEv->type() == QEvent::Resize) Guard(this, [this] { layLegendResize(); });
  if (xEv->type() == QEvent::MouseButtonDblClick) {
    if (xWatched == saLegend->layLegend) Guard(this, [this] { layLegendDblClick(); });
    if (xWatched == spLegend->handle(1)) Guard(this, [this] { spLegendDblClick(); });
  }
  return false;
}

void TfrBaseChart::resizeEvent(QResizeEvent* e) {
  TfrKx::resizeEvent(e);
  Guard(this, [this] { LegendFitP(); });
}

void TfrBaseChart::spLegendDblClick() { spLegend->handle(1)->setVisible(false); }

void TfrBaseChart::layLegendDblClick() { spLegend->handle(1)->setVisible(!spLegend->handle(1)->isVisible()); }

TSpanFigures TfrBaseChart::SpanFiguresF(int iIdx, double dFrom, double dTo, double dRiskFree) const {
  const QCPGraphDataContainer& d = *chart->graph(iIdx)->data();
  if (vSpanIndex.size() <= static_cast<size_t>(iIdx)) vSpanIndex.resize(iIdx + 1);
  TSpanCache& x = vSpanIndex[iIdx];
  if (!x.xIndex || x.xIndex->RiskFree() != dRiskFree) {
    if (!x.fAsked) {
      x.fAsked = true;
      return TSpanIndex::ScanF(d, dFrom, dTo, dRiskFree);
    }
    x.xIndex = std::make_unique<TSpanIndex>(d, dRiskFree);
  }
  return x.xIndex->FiguresF(d, dFrom, dTo);
}

void TfrBaseChart::SeriesChangedP(int iIdx) {
  if (static_cast<size_t>(iIdx) < vSpanIndex.size()) vSpanIndex[iIdx] = {};
}

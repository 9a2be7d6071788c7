#include "KxChart.h"
#include "Application.h"
#include "KxConsole.h"
#include "KxLog.h"
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

bool fSameValueF(double a, double b) {
  const double dEps = std::max(std::min(std::fabs(a), std::fabs(b)) * 1e-12, 1e-12);
  return std::fabs(a - b) <= dEps;
}

// ---- cursor parts ----

TCursorPart::TCursorPart(TChartCursor* xCursor_, TKind eKind_, QWidget* xParent)
    : QWidget(xParent), xCursor(xCursor_), eKind(eKind_) {
  setAttribute(Qt::WA_NoSystemBackground);
  if (eKind != ckCaption) {
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::SizeHorCursor);
  } else {
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  show();
}

QString TCursorPart::sPictureKeyF() const {
  // everything the picture depends on
  return QString::number(width()) + u'x' + QString::number(height()) + u'@' + QString::number(devicePixelRatioF()) +
         u' ' + QString::number(xCursor->AlphaColor(), 16) + (hasFocus() ? u'f' : u' ') + sText;
}

void TCursorPart::PictureRenderP() {
  // Each repaint of a part copies a picture drawn once per look: a dragged
  // cursor's parts are painted again at every step, and drawing them anew
  // each time (antialiased shapes, text) took several times as long as the
  // copy. The caption reads upwards along the bar; it is drawn level and the
  // picture turned as a whole, since turned text is drawn glyph outline by
  // glyph outline.
  const qreal dDpr = devicePixelRatioF();
  const bool fTurned = eKind == ckCaption;
  const QSize xLevel = fTurned ? size().transposed() : size();
  QImage xImg(xLevel * dDpr, QImage::Format_ARGB32_Premultiplied);
  xImg.setDevicePixelRatio(dDpr);
  xImg.fill(Qt::transparent);
  {
    QPainter p(&xImg);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const QRectF r(QPointF(0, 0), xLevel);
    if (eKind == ckCaption) {
      // a translucent ground under the text, so no line runs through it
      QColor xGround = palette().color(QPalette::Window);
      xGround.setAlpha(190);
      p.setBrush(xGround);
      p.drawRoundedRect(QRectF(0, 0, std::min(fontMetrics().horizontalAdvance(sText) + 6, xLevel.width()), xLevel.height()), 3, 3);
      p.setPen(palette().color(QPalette::WindowText));
      p.drawText(QRect(3, 0, xLevel.width() - 3, xLevel.height()), Qt::AlignLeft | Qt::AlignVCenter, sText);
    } else {
      QColor c = QColor::fromRgba(xCursor->AlphaColor());
      c.setAlphaF(c.alphaF() * 0.6);
      p.setBrush(c);
      if (eKind == ckBar)
        p.drawRect(r);
      else
        p.drawEllipse(r.adjusted(0.5, 0.5, -0.5, -0.5));
      if (hasFocus()) {  // the part that takes the keys shows it
        QColor xFocus = palette().color(QPalette::WindowText);
        xFocus.setAlpha(140);
        p.setPen(QPen(xFocus, 1, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        if (eKind == ckBar)
          p.drawRect(r.adjusted(0.5, 0.5, -0.5, -0.5));
        else
          p.drawEllipse(r.adjusted(1.5, 1.5, -1.5, -1.5));
      }
    }
  }
  xPicture = QPixmap::fromImage(fTurned ? xImg.transformed(QTransform().rotate(-90)) : xImg);
  xPicture.setDevicePixelRatio(dDpr);
}

void TCursorPart::changeEvent(QEvent* e) {
  if (e->type() == QEvent::PaletteChange || e->type() == QEvent::FontChange) sPictureKey.clear();  // drawn anew
  QWidget::changeEvent(e);
}

void TCursorPart::paintEvent(QPaintEvent*) {
  if (const QString sKey = sPictureKeyF(); sKey != sPictureKey) {
    PictureRenderP();
    sPictureKey = sKey;
  }
  QPainter(this).drawPixmap(0, 0, xPicture);
}

void TCursorPart::mousePressEvent(QMouseEvent* e) {
  Guard(this, [&] {
    setFocus(Qt::MouseFocusReason);
    if (e->button() == Qt::LeftButton) xCursor->PartMouseDown(mapToParent(e->position()));
  });
}

void TCursorPart::mouseMoveEvent(QMouseEvent* e) {
  Guard(this, [&] { xCursor->PartMouseMove(mapToParent(e->position())); });
}

void TCursorPart::mouseReleaseEvent(QMouseEvent*) {
  Guard(this, [&] { xCursor->PartMouseUp(); });
}

void TCursorPart::mouseDoubleClickEvent(QMouseEvent*) {
  Guard(this, [&] { xCursor->PartDblClick(); });
}

void TCursorPart::keyPressEvent(QKeyEvent* e) {
  Guard(this, [&] { xCursor->PartKeyDown(e->key(), e->modifiers()); });
  QWidget::keyPressEvent(e);  // no key is marked as handled
}

// ---- cursor ----

TChartCursor::TChartCursor(TKxChart* xKxChart_) : xKxChart(xKxChart_) {
  QCustomPlot* xChart = xKxChart->Chart();
  xLine = new TCursorPart(this, TCursorPart::ckBar, xChart);
  xLine->resize(iBarWidth, 10);
  xCirc = new TCursorPart(this, TCursorPart::ckKnob, xChart);
  xCirc->resize(iKnobSize, iKnobSize);
}

TChartCursor::~TChartCursor() {
  delete xLine.data();
  delete xCirc.data();
  delete xTxt.data();
}

QCPAxis* TChartCursor::AxisF() const { return xKxChart->Chart()->xAxis; }

void TChartCursor::DayRangeP(double& dFirst, double& dLast) const {
  const QCPRange r = AxisF()->range();
  dFirst = std::ceil(r.lower - 1e-6);
  dLast = std::floor(r.upper + 1e-6);
  if (dFirst > dLast) dFirst = dLast = std::nearbyint(r.center());  // a range narrower than a day
}

double TChartCursor::XPos() const { return Placed() ? std::nearbyint(AxisF()->coordToPixel(dDay)) : 0; }

void TChartCursor::SetXPos(double v) { DaySetP(AxisF()->pixelToCoord(v)); }

void TChartCursor::SetXValue(double v) {
  LogDebugP(sFormatF(QStringLiteral("SetXValue: Val=%g"), {v}));
  DaySetP(v);
}

void TChartCursor::FollowP(const TChartCursor* x) {
  if (!x->Placed()) return;
  dWanted = x->dWanted;
  DaySetP(x->dDay, false);
}

// Every placement notifies, also when the day stays the same.
void TChartCursor::DaySetP(double dNew, bool fWanted) {
  if (!std::isfinite(dNew)) return;
  double dFirst, dLast;
  DayRangeP(dFirst, dLast);
  const double dFix = std::clamp(std::nearbyint(dNew), dFirst, dLast);
  if (!fSameValueF(dFix, dNew)) LogDebugP(sFormatF(QStringLiteral("XPosMinMax: In=%g, Fix=%g"), {dNew, dFix}));
  dDay = dFix;
  if (fWanted) dWanted = dFix;
  PlaceP();
  ChangeNotifyP();
}

void TChartCursor::ClampP() {
  if (!Placed()) return;
  double dFirst, dLast;
  DayRangeP(dFirst, dLast);
  const double dTarget = std::clamp(std::isnan(dWanted) ? dDay : dWanted, dFirst, dLast);
  if (dTarget != dDay)
    DaySetP(dTarget, false);
  else
    PlaceP();
}

void TChartCursor::PlaceP() {
  const bool fVisible = fShown && Placed();
  for (TCursorPart* x : {xLine.data(), xCirc.data(), xTxt.data()})
    if (x) x->setVisible(fVisible);
  if (!Placed()) return;
  const int iLeft = static_cast<int>(std::lround(XPos() - iBarWidth / 2.0));
  LogDebugP(sFormatF(QStringLiteral("LinePos: XPos=%g"), {XPos()}));
  xLine->move(iLeft, xLine->y());
  xCirc->move(iLeft + (iBarWidth - iKnobSize) / 2, xCirc->y());
  TextLayoutP();
}

void TChartCursor::SetShown(bool f) {
  fShown = f;
  PlaceP();
}

void TChartCursor::SetAlphaColor(QRgb x) {
  xColor = x;
  xLine->update();
  xCirc->update();
}

QString TChartCursor::TextValue() const { return xTxt ? xTxt->sText : QString(); }

void TChartCursor::SetTextValue(const QString& s) {
  xTxtGetF()->sText = s;
  xLine->setAccessibleName(s);
  xCirc->setAccessibleName(s);
  xTxt->setAccessibleName(s);
  xTxt->setVisible(fShown && Placed());
  TextLayoutP();
  xTxt->update();
}

TCursorPart* TChartCursor::xTxtGetF() {
  if (!xTxt) xTxt = new TCursorPart(this, TCursorPart::ckCaption, xKxChart->Chart());
  return xTxt;
}

void TChartCursor::TextLayoutP() {
  if (!xTxt || xTxt->sText.isEmpty()) return;
  // along the bar, from just above the knob upwards, left of the bar
  const int iLength = std::max(0, xLine->height() - iKnobSize - 3);
  const int iThick = xTxt->fontMetrics().height() + 2;
  const int iLeft = xLine->x() - 2 - iThick;
  // at the left edge of the chart the caption moves to the bar's right side
  xTxt->setGeometry(iLeft >= 0 ? iLeft : xLine->x() + iBarWidth + 2, xLine->y(), iThick, iLength);
  xTxt->raise();
}

void TChartCursor::LayoutP() {
  const int iTop = 5;  // the chart's margins are 0
  const int iHeight = std::max(0, xKxChart->Chart()->height() - iTop - 5 - 2 * iKnobSize);
  xLine->setGeometry(xLine->x(), iTop, iBarWidth, iHeight);
  xCirc->move(xLine->x() + (iBarWidth - iKnobSize) / 2, iTop + iHeight);
  PlaceP();
}

void TChartCursor::ChangeNotifyP() {
  if (fOnChangeLock || fChangeing || !OnChange) return;
  fChangeing = true;
  struct TReset {
    bool& f;
    ~TReset() { f = false; }
  } xReset{fChangeing};
  OnChange(this);
}

void TChartCursor::PartMouseDown(QPointF p) {
  fInMove = true;
  dGrabOffset = p.x() - XPos();
}

// The grabbed point stays under the pointer; measuring from the grab, not
// from the last snapped day, lets slow drags cross day boundaries.
void TChartCursor::PartMouseMove(QPointF p) {
  if (fInMove) SetXPos(p.x() - dGrabOffset);
}

void TChartCursor::PartMouseUp() {
  fInMove = false;
  if (xKxChart->OnDragEnd) xKxChart->OnDragEnd();
}

void TChartCursor::PartDblClick() {
  if (OnDblClick) OnDblClick(this);
}

void TChartCursor::PartKeyDown(int iKey, Qt::KeyboardModifiers eMods) {
  if (!Placed()) return;
  const int n = (eMods & Qt::ShiftModifier) ? 5 : 1;
  double dFirst, dLast;
  if (!xKxChart->OnDataDays || !xKxChart->OnDataDays(dFirst, dLast)) DayRangeP(dFirst, dLast);
  switch (iKey) {
    case Qt::Key_Left: SetXValue(dDay - n); break;  // days, whatever the zoom
    case Qt::Key_Right: SetXValue(dDay + n); break;
    case Qt::Key_Home: SetXValue(dFirst); break;
    case Qt::Key_End: SetXValue(dLast); break;
    case Qt::Key_PageUp: SetXValue(IncMonth(XValue(), -n)); break;
    case Qt::Key_PageDown: SetXValue(IncMonth(XValue(), n)); break;
    default: break;
  }
}

// ---- helper ----

void TKxGraph::ShareP(const QCPGraph* xSource, double dScale_, double dShift_) {
  AssertP(dScale_ > 0, QStringLiteral("A shared line's scale must be above 0"));
  if (data() != xSource->data()) setData(xSource->data());
  fShared = true;
  dScale = dScale_;
  dShift = dShift_;
}

void TKxGraph::OwnP() {
  if (fShared) setData(QSharedPointer<QCPGraphDataContainer>::create());
  fShared = false;
  dScale = 1;
  dShift = 0;
}

double TKxGraph::dShownF(const QCPGraph* xSer, double dStored) {
  const auto* x = qobject_cast<const TKxGraph*>(xSer);
  return x ? x->ValueF(dStored) : dStored;
}

QCPRange TKxGraph::getValueRange(bool& fFound, QCP::SignDomain eSignDomain, const QCPRange& xInKeyRange) const {
  if (!fShared) return QCPGraph::getValueRange(fFound, eSignDomain, xInKeyRange);
  const bool fAllKeys = xInKeyRange == QCPRange();
  QCPRange r;
  fFound = false;
  const auto d = data();
  auto it = fAllKeys ? d->constBegin() : d->findBegin(xInKeyRange.lower, false);
  const auto itEnd = fAllKeys ? d->constEnd() : d->findEnd(xInKeyRange.upper, false);
  for (; it != itEnd; ++it) {
    if (!fAllKeys && (it->key < xInKeyRange.lower || it->key > xInKeyRange.upper)) continue;
    const double v = ValueF(it->value);
    if (std::isnan(v) || (eSignDomain == QCP::sdPositive && !(v > 0)) || (eSignDomain == QCP::sdNegative && !(v < 0))) continue;
    r = fFound ? QCPRange(std::min(r.lower, v), std::max(r.upper, v)) : QCPRange(v, v);
    fFound = true;
  }
  return r;
}

void TKxGraph::MapP(QVector<QCPGraphData>* p) const {
  if (!fShared || !p) return;
  for (QCPGraphData& x : *p) x.value = ValueF(x.value);
}

void TKxGraph::getOptimizedLineData(QVector<QCPGraphData>* pLineData, const QCPGraphDataContainer::const_iterator& itBegin,
                                    const QCPGraphDataContainer::const_iterator& itEnd) const {
  QCPGraph::getOptimizedLineData(pLineData, itBegin, itEnd);
  MapP(pLineData);
}

void TKxGraph::getOptimizedScatterData(QVector<QCPGraphData>* pScatterData, QCPGraphDataContainer::const_iterator itBegin,
                                       QCPGraphDataContainer::const_iterator itEnd) const {
  if (!fShared) return QCPGraph::getOptimizedScatterData(pScatterData, itBegin, itEnd);
  // the base class leaves out points outside the value axis' range by their
  // stored values: every point here, mapped (dots are for lines of one point)
  pScatterData->clear();
  for (auto it = itBegin; it != itEnd; ++it) pScatterData->append(QCPGraphData(it->key, ValueF(it->value)));
}

TKxChart::TKxChart(QCustomPlot* xChart_) : QObject(xChart_), xChart(xChart_) {
  // days stay, pixels follow: after every layout (resize, new axis range)
  // the bars move to their days; a range that leaves a day out moves the
  // cursor to the edge at once, so legends never name a day off the axis
  connect(xChart, &QCustomPlot::afterLayout, this, Guarded(this, [this] { OnResizeP(); }));
  connect(xChart->xAxis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), this, Guarded(this, [this] {
            for (const auto& p : xCursors) p->ClampP();
          }));
}

TKxChart::~TKxChart() = default;

TChartCursor* TKxChart::xCursorAddF() {
  xCursors.push_back(std::make_unique<TChartCursor>(this));
  return xCursors.back().get();
}

void TKxChart::CursorDeleteP(TChartCursor* xCc) {
  if (!xCc) return;
  std::erase_if(xCursors, [xCc](const auto& p) { return p.get() == xCc; });
}

QCPGraph* TKxChart::xSeriesByTitleF(const QString& sTitle) const {
  auto lowerAscii = [](QString s) {
    for (QChar& c : s)
      if (c >= u'A' && c <= u'Z') c = QChar(c.unicode() + 32);
    return s;
  };
  const QString sWant = lowerAscii(sTitle);
  for (int i = 0; i < xChart->graphCount(); ++i)
    if (lowerAscii(sTrimF(xChart->graph(i)->name())) == sWant) return xChart->graph(i);
  return nullptr;
}

double TKxChart::dSerValueGetInterpolatedF(const QCPGraph* xSer, double dXVal) {
  if (!xSer) return 0;
  const auto d = xSer->data();
  const int n = d->size();
  if (n == 0) return 0;
  auto X = [&](int i) { return (d->constBegin() + i)->key; };
  auto Y = [&](int i) { return TKxGraph::dShownF(xSer, (d->constBegin() + i)->value); };
  if (X(0) > dXVal) return Y(0);
  // The walk over i = 1 .. n-1 in ascending x, by binary search: the first
  // point at or right of dXVal, or the one before it when that is equal
  // within the tolerance, decides.
  int lo = 1, hi = n;
  while (lo < hi) {
    const int mid = (lo + hi) / 2;
    if (X(mid) < dXVal)
      lo = mid + 1;
    else
      hi = mid;
  }
  const int i = lo;
  // points just left of dXVal that are equal within the tolerance come first
  int j = i - 1;
  while (j >= 1 && fSameValueF(dXVal, X(j))) --j;
  if (j + 1 <= i - 1) return Y(j + 1);
  if (i <= n - 1) {
    if (fSameValueF(dXVal, X(i))) return Y(i);
    return Y(i - 1) + (Y(i) - Y(i - 1)) / (X(i) - X(i - 1)) * (dXVal - X(i - 1));
  }
  return Y(n - 1);
}

bool TKxChart::fSerValueAtF(const QCPGraph* xSer, double dXVal, double* pValue) {
  if (!xSer || !std::isfinite(dXVal)) return false;
  const auto d = xSer->data();
  // first point right of dXVal (a point on dXVal within the tolerance counts as on it)
  auto it = std::upper_bound(d->constBegin(), d->constEnd(), dXVal,
                             [](double v, const QCPGraphData& p) { return v < p.key && !fSameValueF(v, p.key); });
  while (it != d->constBegin() && std::isnan((it - 1)->value)) --it;
  if (it == d->constBegin()) return false;
  *pValue = TKxGraph::dShownF(xSer, (it - 1)->value);
  return true;
}

bool TKxChart::fSerKeysWithValueF(const QCPGraph* xSer, double dFrom, double dTo, double* pFirst, double* pLast) {
  if (!xSer) return false;
  const auto d = xSer->data();
  auto itFirst = d->findBegin(dFrom, false);
  auto itEnd = d->findEnd(dTo, false);
  while (itFirst != itEnd && std::isnan(itFirst->value)) ++itFirst;
  while (itEnd != itFirst && std::isnan((itEnd - 1)->value)) --itEnd;
  if (itFirst == itEnd) return false;
  *pFirst = itFirst->key;
  *pLast = (itEnd - 1)->key;
  return true;
}

// The base is the reference series' close at the reference day (or the last
// before it). Without one, or with a base of 0 or below, a percent change
// means nothing and the relative series stays empty.
void TKxChart::CalculateRelativeSeriesP(const QCPGraph* xSerRef, TKxGraph* xSerRel, double dXValRel) {
  double dBase = 0;
  if (!fSerValueAtF(xSerRef, dXValRel, &dBase) || !(dBase > 0)) {
    xSerRel->OwnP();
    xSerRel->data()->clear();
    return;
  }
  xSerRel->ShareP(xSerRef, 100 / dBase, -100);
}

void TKxChart::CalculateRollingSeriesP(const QCPGraph* xSerRef, TKxGraph* xSerRel, int iYears) {
  const auto d = xSerRef->data();
  QVector<QCPGraphData> v;
  v.reserve(d->size());
  auto itBase = d->constBegin();  // the last close on or before the day iYears back (it only moves on)
  double dBase = std::numeric_limits<double>::quiet_NaN();
  for (auto it = d->constBegin(); it != d->constEnd(); ++it) {
    const double dBack = IncMonth(std::floor(it->key), -12 * iYears) + (it->key - std::floor(it->key));
    for (; itBase != d->constEnd() && (itBase->key <= dBack || fSameValueF(itBase->key, dBack)); ++itBase)
      if (!std::isnan(itBase->value)) dBase = itBase->value;
    if (std::isnan(dBase)) continue;  // nothing iYears back yet
    double y = std::numeric_limits<double>::quiet_NaN();
    if (dBase > 0 && it->value > 0) y = (iYears == 1 ? it->value / dBase - 1 : std::pow(it->value / dBase, 1.0 / iYears) - 1) * 100;
    v.push_back(QCPGraphData(it->key, y));
  }
  xSerRel->OwnP();
  xSerRel->data()->set(v, true);
}

double TKxChart::dYearsBetweenF(double dFrom, double dTo) {
  int iYears = 0;
  while (IncMonth(dFrom, 12 * (iYears + 1)) <= dTo) ++iYears;
  const double dStart = IncMonth(dFrom, 12 * iYears);
  return iYears + (dTo - dStart) / (IncMonth(dFrom, 12 * (iYears + 1)) - dStart);
}

double TKxChart::dAnnualisedF(double dV0, double dV1, double dYears) {
  return (std::pow(dV1 / dV0, 1 / dYears) - 1) * 100;
}

void TKxChart::SampleDataCreateP(QCPGraph* xSer, int iCnt, double dYMin, double dYMax, double dXOffs, double dXStep) {
  std::uniform_real_distribution<double> xUniform(0.0, 1.0);
  for (int i = 0; i < iCnt; ++i) {
    const double r = xUniform(xRandomF());
    const double dJitter = dXStep < 0 ? -r * dXStep : 0;
    const double x = dXOffs + i + std::fabs(dXStep) + dJitter;
    const double y = dYMin + (std::sin(dYMax + i / 59.0) + 2 + std::cos(dYMin + 3 * dYMax + i / 124.0)) * (dYMax - dYMin);
    xSer->addData(x, y);
  }
}

TChartCursor* TKxChart::xCursorFindF(const std::function<bool(TChartCursor*)>& fnPred) const {
  for (const auto& p : xCursors)
    if (fnPred(p.get())) return p.get();
  return nullptr;
}

void TKxChart::OnMouseMoveP(double dX) {
  if (TChartCursor* xCc = xCursorFindF([](TChartCursor* c) { return c->InMove(); })) xCc->SetXPos(dX);
}

void TKxChart::OnMouseUpP() {
  const bool fWasDragged = xCursorFindF([](TChartCursor* c) { return c->InMove(); }) != nullptr;
  xCursorFindF([](TChartCursor* c) {
    c->MoveEndP();
    return false;
  });
  if (fWasDragged && OnDragEnd) OnDragEnd();
}

void TKxChart::OnResizeP() {
  LogDebugP(QStringLiteral("chart-resize"));
  for (const auto& p : xCursors) p->LayoutP();
}

void TKxChart::AttachP() {
  connect(xChart, &QCustomPlot::mouseMove, this, Guarded(this, [this](QMouseEvent* e) { OnMouseMoveP(e->position().x()); }));
  connect(xChart, &QCustomPlot::mouseRelease, this, Guarded(this, [this] { OnMouseUpP(); }));
}

// ---- date ticker ----

QString TDateTicker::FormatF(int iMonthStep) {
  if (iMonthStep >= 12) return QStringLiteral("yyyy");
  if (iMonthStep > 0) return QStringLiteral("mmm yyyy");
  // day and month in the order people read in their short dates
  const QString& sShort = FormatSettings().ShortDateFormat;
  const qsizetype iD = sShort.indexOf(u'd', 0, Qt::CaseInsensitive), iM = sShort.indexOf(u'm', 0, Qt::CaseInsensitive);
  return iM >= 0 && iM < iD ? QStringLiteral("mmm d") : QStringLiteral("d mmm");
}

QString TDateTicker::FormatWithYearF() {
  return FormatF(0) == QStringLiteral("mmm d") ? QStringLiteral("mmm d, yyyy") : QStringLiteral("d mmm yyyy");
}

double TDateTicker::getTickStep(const QCPRange& xRange) {
  // the smallest step people read as dates whose labels fit side by side,
  // and not more than about seven of them
  static const std::pair<double, int> aSteps[] = {{1, 0},   {2, 0},   {7, 0},    {14, 0},   {30.44, 1}, {61, 2},
                                                  {91, 3},  {183, 6}, {365, 12}, {730, 24}, {1826, 60}};
  const QFontMetrics xFm(xAxis->tickLabelFont());
  // ticks are made before the layout of the same pass: the axis' room comes
  // from the plot's viewport (a resize or a picture's size) and the margins
  const QMargins m = xAxis->axisRect()->margins();
  const double dPixels = std::max(1, xAxis->parentPlot()->viewport().width() - m.left() - m.right());
  const TDateTime dtWide = EncodeDate(2028, 9, 28);  // a wide day and month
  for (const auto& [dStep, iMonths] : aSteps) {
    const double dLabels = xRange.size() / dStep;
    // days and weeks: the first label and one at a new year carry the year
    const int iLabel = xFm.horizontalAdvance(FormatDateTime(iMonths == 0 ? FormatWithYearF() : FormatF(iMonths), dtWide)) + 24;
    if (dLabels <= 7.5 && dLabels * iLabel <= dPixels) {
      iMonthStep = iMonths;
      return dStep;
    }
  }
  iMonthStep = 120;
  return 3652;
}

int TDateTicker::getSubTickCount(double) { return 5; }

QString TDateTicker::getTickLabel(double dTick, const QLocale&, QChar, int) {
  if (iMonthStep == 0) {
    // a zoomed axis still says which year: at its first label and where a new one begins
    const auto it = std::lower_bound(vTicks.cbegin(), vTicks.cend(), dTick);
    int y = 0, yPrev = 0, m = 0, d = 0;
    DecodeDate(dTick, y, m, d);
    if (it != vTicks.cbegin()) DecodeDate(*std::prev(it), yPrev, m, d);
    if (it == vTicks.cbegin() || yPrev != y) return FormatDateTime(FormatWithYearF(), dTick);
  }
  return FormatDateTime(FormatF(iMonthStep), dTick);
}

QVector<double> TDateTicker::createTickVector(double dTickStep, const QCPRange& xRange) {
  QVector<double> v;
  if (xRange.size() <= 0 || !std::isfinite(xRange.lower) || !std::isfinite(xRange.upper)) return v;
  if (iMonthStep == 0) {
    // days and weeks: whole days (weeks start on Monday)
    double dFirst = std::ceil(xRange.lower);
    if (dTickStep == 7 || dTickStep == 14)
      while (DayOfWeek(dFirst) != 2) dFirst += 1;
    for (double d = dFirst; d <= xRange.upper && v.size() < 1000; d += dTickStep) v << d;
    vTicks = v;
    return v;
  }
  // the first of every n-th month
  int y, m, d;
  DecodeDate(std::max(xRange.lower, 1.0), y, m, d);
  int iIdx = y * 12 + (m - 1);
  iIdx -= iIdx % iMonthStep;
  for (int k = 0; v.size() < 1000; k += iMonthStep) {
    const int iMonthIdx = iIdx + k;
    TDateTime dt = 0;
    if (!TryEncodeDate(iMonthIdx / 12, iMonthIdx % 12 + 1, 1, dt)) break;
    if (dt > xRange.upper) break;
    if (dt >= xRange.lower) v << dt;
  }
  return v;
}

QVector<double> TLogTicker::createTickVector(double dTickStep, const QCPRange& xRange) {
  if (!(xRange.lower > 0) || !(xRange.upper > xRange.lower)) return QCPAxisTickerLog::createTickVector(dTickStep, xRange);
  if (xRange.upper / xRange.lower < 20) return QCPAxisTicker::createTickVector(dTickStep, xRange);
  const bool f125 = std::log10(xRange.upper / xRange.lower) <= 4;
  QVector<double> v;
  const int iFrom = static_cast<int>(std::floor(std::log10(xRange.lower)));
  const int iTo = static_cast<int>(std::ceil(std::log10(xRange.upper)));
  for (int k = iFrom; k <= iTo; ++k)
    for (double m : {1.0, 2.0, 5.0}) {
      if (!f125 && m != 1.0) continue;
      const double t = m * std::pow(10.0, k);
      if (t >= xRange.lower && t <= xRange.upper) v << t;
    }
  return v;
}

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

void TCursorPart::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QColor c = QColor::fromRgba(xCursor->AlphaColor());
  if (eKind == ckCaption) {
    // the caption reads upwards along the bar
    p.setPen(palette().color(QPalette::WindowText));
    p.translate(0, height());
    p.rotate(-90);
    p.drawText(QRect(0, 0, height(), width()), Qt::AlignLeft | Qt::AlignVCenter, sText);
    return;
  }
  c.setAlphaF(c.alphaF() * 0.6);
  p.setPen(Qt::NoPen);
  p.setBrush(c);
  if (eKind == ckBar)
    p.drawRect(rect());
  else
    p.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
  if (hasFocus()) {  // the part that takes the keys shows it
    p.setPen(QPen(QColor(0, 0, 0, 140), 1, Qt::DotLine));
    p.setBrush(Qt::NoBrush);
    if (eKind == ckBar)
      p.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    else
      p.drawEllipse(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5));
  }
}

void TCursorPart::mousePressEvent(QMouseEvent* e) {
  Guard(this, [&] {
    setFocus(Qt::MouseFocusReason);
    if (e->button() == Qt::LeftButton) xCursor->PartMouseDown(e->position());
  });
}

void TCursorPart::mouseMoveEvent(QMouseEvent* e) {
  Guard(this, [&] { xCursor->PartMouseMove(e->position()); });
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

double TChartCursor::dValueToPixelF(double v) const { return std::nearbyint(AxisF()->coordToPixel(v)); }

double TChartCursor::dPixelToValueF(double p) const { return AxisF()->pixelToCoord(std::nearbyint(p)); }

double TChartCursor::XValue() const { return dPixelToValueF(dXPos); }

void TChartCursor::SetXValue(double v) {
  LogDebugP(sFormatF(QStringLiteral("SetXValue: Val=%g"), {v}));
  SetXPos(dValueToPixelF(v));
}

void TChartCursor::SetXPos(double v) {
  const QCPRange r = AxisF()->range();
  const double pMin = dValueToPixelF(std::nearbyint(r.lower));
  const double pMax = dValueToPixelF(std::nearbyint(r.upper));
  const double t = v > pMin ? v : pMin;
  const double dFix = t >= pMax ? pMax : t;
  if (!fSameValueF(dFix, v)) LogDebugP(sFormatF(QStringLiteral("XPosMinMax: In=%g, Fix=%g"), {v, dFix}));
  dXPos = dFix;
  LogDebugP(sFormatF(QStringLiteral("LinePos: XPos=%g"), {dXPos}));
  const int iLeft = static_cast<int>(std::lround(dXPos - iBarWidth / 2.0));
  xLine->move(iLeft, xLine->y());
  xCirc->move(iLeft + (iBarWidth - iKnobSize) / 2, xCirc->y());
  TextLayoutP();
  ChangeNotifyP();
}

void TChartCursor::SetAlphaColor(QRgb x) {
  xColor = x;
  xLine->update();
  xCirc->update();
}

QString TChartCursor::TextValue() const { return xTxt ? xTxt->sText : QString(); }

void TChartCursor::SetTextValue(const QString& s) {
  xTxtGetF()->sText = s;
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
  TextLayoutP();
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
  xMovePosDown = p;
}

void TChartCursor::PartMouseMove(QPointF p) {
  if (fInMove) SetXPos(dXPos - xMovePosDown.x() + p.x());
}

void TChartCursor::PartMouseUp() {
  fInMove = false;
  if (xKxChart->OnDragEnd) xKxChart->OnDragEnd();
}

void TChartCursor::PartDblClick() {
  if (OnDblClick) OnDblClick(this);
}

void TChartCursor::PartKeyDown(int iKey, Qt::KeyboardModifiers eMods) {
  const int n = (eMods & Qt::ShiftModifier) ? 5 : 1;
  switch (iKey) {
    case Qt::Key_Left: SetXPos(dXPos - n); break;
    case Qt::Key_Right: SetXPos(dXPos + n); break;
    case Qt::Key_Home: SetXPos(0); break;
    case Qt::Key_End: SetXPos(2147483647.0); break;
    case Qt::Key_PageUp: SetXValue(IncMonth(XValue(), -n)); break;
    case Qt::Key_PageDown: SetXValue(IncMonth(XValue(), n)); break;
    default: break;
  }
}

// ---- helper ----

TKxChart::TKxChart(QCustomPlot* xChart_) : QObject(xChart_), xChart(xChart_) {}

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
  auto Y = [&](int i) { return (d->constBegin() + i)->value; };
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

void TKxChart::CalculateRelativeSeriesP(const QCPGraph* xSerRef, QCPGraph* xSerRel, double dXValRel) {
  xSerRel->data()->clear();
  const double dBase = dSerValueGetInterpolatedF(xSerRef, dXValRel);
  if (dBase == 0) return;
  const double dSign = dBase > 0 ? 1 : -1;
  const auto d = xSerRef->data();
  QVector<double> vX, vY;
  vX.reserve(d->size());
  vY.reserve(d->size());
  for (auto it = d->constBegin(); it != d->constEnd(); ++it) {
    vX << it->key;
    vY << it->value * dSign * 100 / dBase - 100;
  }
  xSerRel->setData(vX, vY, true);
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
  xChart->installEventFilter(this);
  connect(xChart, &QCustomPlot::mouseMove, this, Guarded(this, [this](QMouseEvent* e) { OnMouseMoveP(e->position().x()); }));
  connect(xChart, &QCustomPlot::mouseRelease, this, Guarded(this, [this] { OnMouseUpP(); }));
}

bool TKxChart::eventFilter(QObject* xWatched, QEvent* xEv) {
  if (xWatched == xChart && xEv->type() == QEvent::Resize) Guard(this, [this] { OnResizeP(); });
  return false;
}

// ---- date ticker ----

double TDateTicker::getTickStep(const QCPRange& xRange) {
  // aim at about six labels, on steps people read as dates
  const double dDays = xRange.size() / 6.0;
  static const std::pair<double, int> aSteps[] = {{1, 0},  {2, 0},   {7, 0},   {14, 0},  {30.44, 1},
                                                  {61, 2}, {91, 3},  {183, 6}, {365, 12}, {730, 24}, {1826, 60}};
  for (const auto& [dStep, iMonths] : aSteps)
    if (dDays <= dStep * 1.2) {
      iMonthStep = iMonths;
      return dStep;
    }
  iMonthStep = 120;
  return 3652;
}

int TDateTicker::getSubTickCount(double) { return 5; }

QString TDateTicker::getTickLabel(double dTick, const QLocale&, QChar, int) { return FormatDateTime(sFormat, dTick); }

QVector<double> TDateTicker::createTickVector(double dTickStep, const QCPRange& xRange) {
  QVector<double> v;
  if (xRange.size() <= 0 || !std::isfinite(xRange.lower) || !std::isfinite(xRange.upper)) return v;
  if (iMonthStep == 0) {
    // days and weeks: whole days (weeks start on Monday)
    double dFirst = std::ceil(xRange.lower);
    if (dTickStep == 7 || dTickStep == 14)
      while (DayOfWeek(dFirst) != 2) dFirst += 1;
    for (double d = dFirst; d <= xRange.upper && v.size() < 1000; d += dTickStep) v << d;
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

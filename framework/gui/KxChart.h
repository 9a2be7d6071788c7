#pragma once
// The chart helper: owns the cursors of one chart, passes the chart's mouse
// and resize events to them, and provides the numeric services the chart
// frames rest on: a series' value at any x (linear interpolation) and the
// relative series against a reference value.
//
// Series x values are date-time values (days since 30 December 1899); they
// are handed to the plot as they are, with a date ticker of our own.
#include "DateTime.h"
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <qcustomplot.h>
#include <vector>

class TKxChart;
class TChartCursor;

// A chart line that may draw the points of another line through a linear
// map (a stored value v is shown as v * Scale + Shift) instead of points of
// its own. A percent line is its price line against one close: sharing the
// price line's points saves a copy of every close (16 bytes each, 25 MB at
// 200 rates x 30 years) and the pass that rewrote the copy at every step of
// a cursor drag. data() gives the stored points; while they are shared they
// are the other line's, so nothing writes through this line before OwnP.
// Whoever reads values to show them maps them (dShownF; TKxChart's readers do).
class TKxGraph : public QCPGraph {
  Q_OBJECT
public:
  TKxGraph(QCPAxis* xKeyAxis, QCPAxis* xValueAxis) : QCPGraph(xKeyAxis, xValueAxis) {}
  // The points of xSource from now on, shown through the map (dScale > 0:
  // the order of values, which the line's sampling relies on, is kept).
  void ShareP(const QCPGraph* xSource, double dScale, double dShift);
  // Points of its own again (the shared ones are left alone), shown as stored.
  void OwnP();
  bool fSharedF() const { return fShared; }
  double ValueF(double dStored) const { return dStored * dScale + dShift; }
  // The value line xSer shows for a stored value (any other graph shows it as stored).
  static double dShownF(const QCPGraph* xSer, double dStored);
  QCPRange getValueRange(bool& fFound, QCP::SignDomain eSignDomain = QCP::sdBoth,
                         const QCPRange& xInKeyRange = QCPRange()) const override;

protected:
  void getOptimizedLineData(QVector<QCPGraphData>* pLineData, const QCPGraphDataContainer::const_iterator& itBegin,
                            const QCPGraphDataContainer::const_iterator& itEnd) const override;
  void getOptimizedScatterData(QVector<QCPGraphData>* pScatterData, QCPGraphDataContainer::const_iterator itBegin,
                               QCPGraphDataContainer::const_iterator itEnd) const override;

private:
  void MapP(QVector<QCPGraphData>* p) const;
  bool fShared = false;
  double dScale = 1, dShift = 0;
};

// A plot that draws itself again once per pass of the event loop, however
// often its size changes in that pass (a window that opens or a splitter
// that moves resizes it several times; each would redraw every line).
class TKxPlot : public QCustomPlot {
  Q_OBJECT
public:
  explicit TKxPlot(QWidget* xParent = nullptr) : QCustomPlot(xParent) {
    // the zoom rectangle is drawn with the rest: no second full-size buffer
    // per plot kept just for it
    layer(QStringLiteral("overlay"))->setMode(QCPLayer::lmLogical);
  }

protected:
  void resizeEvent(QResizeEvent*) override {
    setViewport(rect());
    replot(rpQueuedReplot);
  }
};

// Bar, knob and caption of a cursor: plain widgets over the plot, so moving a
// cursor never re-renders the curves.
class TCursorPart : public QWidget {
  Q_OBJECT
public:
  enum TKind { ckBar, ckKnob, ckCaption };
  TCursorPart(TChartCursor* xCursor, TKind eKind, QWidget* xParent);
  QString sText;

protected:
  void paintEvent(QPaintEvent*) override;
  void changeEvent(QEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

private:
  QString sPictureKeyF() const;
  void PictureRenderP();
  TChartCursor* xCursor;
  TKind eKind;
  QPixmap xPicture;     // the part as drawn last, for the look sPictureKey describes
  QString sPictureKey;
};

// A cursor stands on a calendar day (its value); the pixel of its bar is
// derived from that day whenever the axis range or the chart's geometry
// changes, so the date under the bar and the date in its caption agree.
class TChartCursor {
public:
  explicit TChartCursor(TKxChart* xKxChart);
  ~TChartCursor();  // removes bar, knob and caption from the chart
  TChartCursor(const TChartCursor&) = delete;
  TChartCursor& operator=(const TChartCursor&) = delete;

  std::function<void(TChartCursor*)> OnChange;
  std::function<void(TChartCursor*)> OnDblClick;

  bool InMove() const { return fInMove; }
  // Nothing is shown and no value is read before the first placement.
  bool Placed() const { return !std::isnan(dDay); }
  // Pixel of the bar's centre in chart coordinates, derived from the day.
  double XPos() const;
  // Placement by pixel: the whole day nearest to that pixel, within the range.
  void SetXPos(double v);
  // The cursor's day (NaN before the first placement).
  double XValue() const { return dDay; }
  // Placement by value, snapped to the whole day and clamped to the axis range.
  void SetXValue(double v);
  // The day the cursor stands on when it is in view (see dWanted).
  double WantedValue() const { return dWanted; }
  // Takes another cursor's day and wanted day (cursors that name one day).
  void FollowP(const TChartCursor* x);
  QRgb AlphaColor() const { return xColor; }
  void SetAlphaColor(QRgb x);
  QString TextValue() const;
  // The caption; it is also the accessible name of bar and knob.
  void SetTextValue(const QString& s);
  // A cursor is drawn only while shown and placed.
  void SetShown(bool f);

  // First and last whole day inside the bottom axis' range.
  void DayRangeP(double& dFirst, double& dLast) const;

  // Called by the helper.
  void LayoutP();  // height and pixel from the chart's last layout
  // After the axis range changed: the cursor stands on its wanted day, or
  // on the edge nearest to it when the day is out of view; notifies a move.
  void ClampP();
  void MoveEndP() { fInMove = false; }

  // Pointer and keys on bar or knob (pointer positions in chart coordinates).
  void PartMouseDown(QPointF p);
  void PartMouseMove(QPointF p);
  void PartMouseUp();
  void PartDblClick();
  void PartKeyDown(int iKey, Qt::KeyboardModifiers eMods);

  QWidget* Bar() const { return xLine; }
  QWidget* Knob() const { return xCirc; }
  QWidget* Caption() const { return xTxt; }

  static constexpr int iBarWidth = 7;
  static constexpr int iKnobSize = 24;

private:
  // dNew becomes the cursor's day (clamped to the axis range); unless it is
  // only a range change that moves it (fWanted false), it also becomes the
  // day the cursor wants to stand on.
  void DaySetP(double dNew, bool fWanted = true);
  void PlaceP();
  void ChangeNotifyP();
  TCursorPart* xTxtGetF();
  void TextLayoutP();
  QCPAxis* AxisF() const;

  bool fChangeing = false;
  bool fOnChangeLock = false;
  bool fInMove = false;
  bool fShown = true;
  double dGrabOffset = 0;  // pointer minus bar centre at the mouse-down
  double dDay = std::numeric_limits<double>::quiet_NaN();
  // The day last chosen by the user or the program: a zoom that leaves it
  // out moves the cursor to the edge, a wider range brings it back.
  double dWanted = std::numeric_limits<double>::quiet_NaN();
  QRgb xColor = 0xFFDC143C;  // crimson
  TKxChart* xKxChart;
  QPointer<TCursorPart> xLine;
  QPointer<TCursorPart> xCirc;
  QPointer<TCursorPart> xTxt;
};

class TKxChart : public QObject {
  Q_OBJECT
public:
  explicit TKxChart(QCustomPlot* xChart);
  ~TKxChart() override;

  QCustomPlot* Chart() const { return xChart; }
  const std::vector<std::unique_ptr<TChartCursor>>& Cursors() const { return xCursors; }

  TChartCursor* xCursorAddF();
  void CursorDeleteP(TChartCursor* xCc);
  QCPGraph* xSeriesByTitleF(const QString& sTitle) const;
  static double dSerValueGetInterpolatedF(const QCPGraph* xSer, double dXVal);
  // The value of the point at dXVal or of the last point before it (a close
  // holds until the next one); false before the first point. Points without
  // a value (NaN: a day whose close is missing, where the line breaks) are
  // passed over.
  static bool fSerValueAtF(const QCPGraph* xSer, double dXVal, double* pValue);
  // The key of the first / last point with a value in [dFrom, dTo]; false
  // when there is none.
  static bool fSerKeysWithValueF(const QCPGraph* xSer, double dFrom, double dTo, double* pFirst, double* pLast);
  // xSerRel shows xSerRef's points as the change in percent against its
  // close at dXValRel (or the last before it); empty without such a close
  // above 0. It shares xSerRef's points: no copy is made.
  static void CalculateRelativeSeriesP(const QCPGraph* xSerRef, TKxGraph* xSerRel, double dXValRel);
  // Each day's return over the iYears years before it, in percent (a year
  // a year over more than one): against the close that held on the same day
  // iYears earlier. Days without such a close (the first iYears of the
  // series) have no point; a day without a close stays a gap. Points of
  // xSerRel's own.
  static void CalculateRollingSeriesP(const QCPGraph* xSerRef, TKxGraph* xSerRel, int iYears);
  // Calendar years from dFrom to dTo (dFrom <= dTo): whole years counted on
  // the calendar (so 1 March to 1 March is exactly 1), the rest as a share of
  // the year that follows.
  static double dYearsBetweenF(double dFrom, double dTo);
  // A change from dV0 to dV1 (both above 0) over dYears as a change per
  // year, in percent.
  static double dAnnualisedF(double dV0, double dV1, double dYears);
  void SampleDataCreateP(QCPGraph* xSer, int iCnt, double dYMin, double dYMax, double dXOffs, double dXStep);

  void OnMouseMoveP(double dX);
  void OnMouseUpP();
  // Called when the user lets go of a dragged cursor (the chart then draws
  // at full quality again).
  std::function<void()> OnDragEnd;
  // The first and last day in view on which there is something to read
  // (Home and End of a cursor go there); false: the whole axis range.
  std::function<bool(double& dFirst, double& dLast)> OnDataDays;
  // Lays out every cursor after the chart's layout (size or axis) changed.
  void OnResizeP();
  // Routes the chart's mouse-move and mouse-up events to the handlers above.
  void AttachP();

private:
  TChartCursor* xCursorFindF(const std::function<bool(TChartCursor*)>& fnPred) const;
  QCustomPlot* xChart;
  std::vector<std::unique_ptr<TChartCursor>> xCursors;
};

// The runtime's float comparison: equal within 1e-12 relative (1e-12 at least).
bool fSameValueF(double a, double b);

// Date ticks for an axis whose coordinates are date-time values: whole days,
// weeks, months or years, as many as fit the axis' width without touching.
// Days are labelled with day and month name in the order of the short date
// format ("3 Mar"), months with month and year ("Jan 2026"), years alone.
class TDateTicker : public QCPAxisTicker {
public:
  explicit TDateTicker(const QCPAxis* xAxis) : xAxis(xAxis) {}
  // The label format of the ticks of a step (iMonthStep 0 for days and weeks).
  static QString FormatF(int iMonthStep);
  // Days and weeks with the year: the first label, and one in a new year.
  static QString FormatWithYearF();

protected:
  double getTickStep(const QCPRange& xRange) override;
  int getSubTickCount(double dTickStep) override;
  QString getTickLabel(double dTick, const QLocale& xLocale, QChar cFormat, int iPrecision) override;
  QVector<double> createTickVector(double dTickStep, const QCPRange& xRange) override;

private:
  const QCPAxis* xAxis;
  int iMonthStep = 0;  // > 0 while ticks fall on the first of every n-th month
  QVector<double> vTicks;  // the last ticks of days and weeks, whose labels are asked for next
};

// Value ticks whose labels carry a unit ("%").
class TSuffixTicker : public QCPAxisTicker {
public:
  explicit TSuffixTicker(const QString& sSuffix) : sSuffix(sSuffix) {}

protected:
  QString getTickLabel(double dTick, const QLocale& xLocale, QChar cFormat, int iPrecision) override {
    return QCPAxisTicker::getTickLabel(dTick, xLocale, cFormat, iPrecision) + sSuffix;
  }

private:
  QString sSuffix;
};

// Ticks for a log axis: the usual round steps over a narrow range (less
// than a factor 20), where powers of ten would leave the axis without
// labels; 1-2-5 in every decade over up to four decades, so that a line's
// level can be read (21 lies just above 20); powers of ten over wider ones.
class TLogTicker : public QCPAxisTickerLog {
public:
  // The ticks for a range, as the axis asks for them.
  QVector<double> TicksF(const QCPRange& xRange) { return createTickVector(getTickStep(xRange), xRange); }

protected:
  QVector<double> createTickVector(double dTickStep, const QCPRange& xRange) override;
  int getSubTickCount(double) override { return 0; }
};

#pragma once
// Common base of the two chart frames: the chart with its look, a hidden
// template series every displayed series is made from, and a legend panel
// at the right with one row per displayed series.
#include "ChartLegend.h"
#include "KxChart.h"
#include "KxFr.h"
#include "KxSpan.h"
#include <QScrollArea>
#include <QSplitter>
#include <array>
#include <optional>

class QMenu;

class TfrBaseChart : public TfrKx {
  Q_OBJECT
public:
  explicit TfrBaseChart(QWidget* xOwner);
  void InitP() override;
  virtual void ChartInitP();

  TKxGraph* xSeriesAddF();
  // Series iIdx (from 1; every series is made by xSeriesAddF).
  TKxGraph* LineF(int iIdx) const { return qobject_cast<TKxGraph*>(chart->graph(iIdx)); }
  void SeriesDataSetP(int iIdx, const TSeriesData& xSd);
  TSeriesData xSeriesDataGetF(int iIdx) const;
  TfrChartLegend* LegendRowF(int iIdx) const;
  // The colour of series iIdx and of its legend box.
  void SeriesColourSetP(int iIdx, const QColor& xColour);
  int SeriesCount() const { return chart->graphCount(); }

  int LegendWidth() const { return saLegend->width(); }
  bool LegendInViewF(int iIdx) const { return saLegend->fRowInViewF(LegendRowF(iIdx)); }
  void SetLegendWidth(int iWidth);
  // The legend as wide as its longest name and its shown columns need, up to
  // a share of the frame, on both charts; once the user moved the splitter
  // the user's width stays (0: fitted again).
  void LegendFitP();
  // Widens a value column of every row, and its header, to the widest text
  // it shows now: a number is never cut (the names give way). Called after
  // the rows' values were set.
  void ColumnsWidenP();
  // Whether a legend refresh writes row i: always, but while a cursor of
  // either chart is dragged only the rows in view — a drag step then costs
  // the same for 20 rates as for 200; the drag's end writes every row.
  bool fRowRefreshF(int i) const;
  int LegendWidthUser() const { return iLegendUser; }
  void SetLegendWidthUser(int iWidth);
  // Value columns of the legend (a column whose toggle is empty is always shown).
  const QList<TLegendColumn>& LegendColumns() const { return saLegend->Columns(); }
  bool ColumnShownF(const QString& sName) const { return saLegend->ColumnShownF(sName); }
  bool ColumnHiddenByUserF(const QString& sName) const { return saLegend->ColumnHiddenByUserF(sName); }
  void SetColumnShownP(const QString& sName, bool fShown);
  // The legend header says whether the lines are total returns.
  void RateHeaderP(const QString& sShown) { saLegend->RateHeaderP(sShown); }
  TAction* ColumnActionF(const QString& sName) const { return saLegend->ColumnActionF(sName); }
  // The rates whose lines the user unticked; they stay unticked when the
  // charts are built again.
  const QSet<int>& HiddenRates() const { return xHiddenRates; }
  void SetHiddenRatesP(const QSet<int>& x) { xHiddenRates = x; }
  // Forgets the unticked rates that are no longer in the chart: a rate that
  // left the tree comes back ticked.
  void HiddenRatesPruneP();
  // The other chart of the pair: it shares this chart's time range and
  // legend width (null while it does not exist).
  virtual TfrBaseChart* PartnerF() const = 0;
  // This chart and its partner (null while it does not exist), in that order.
  std::array<TfrBaseChart*, 2> PairF() { return {this, PartnerF()}; }
  std::array<const TfrBaseChart*, 2> PairF() const { return {this, PartnerF()}; }
  // Recomputes every legend value and cursor caption from the cursors' days
  // and the series as they are now; the one way legend and captions change.
  virtual void LegendRefreshP() = 0;
  // The bottom axis follows the data until a period is set.
  void SetBottomAxisAuto(bool f) { fBottomAuto = f; }
  // Fits the value axis to the ticked lines in the visible time range (and
  // the bottom axis to the data while automatic).
  void AxesAutoP();
  // The time range a period chose (the view "reset zoom" returns to); the
  // user's zooms stay within it and the data.
  void SetHomeRangeP(const QCPRange& xRange);
  void ZoomResetP();
  // Log scale of the value axis: refused (false, with the reason) while a
  // series holds a value of 0 or below, which it cannot show.
  bool SetLogScaleF(bool fOn, QString* pWhy = nullptr);
  bool LogScale() const { return fLogScale; }
  bool fLogScaleFitsF(QString* pWhy) const;
  // While the user drags a cursor that redraws the curves, they are drawn
  // without antialiasing; letting go draws them at full quality again.
  void DragQualityP(bool fDragging);
  void ReplotP(QCustomPlot::RefreshPriority ePriority);
  // Each row's downloads in words as its tooltip, and the stale mark for a
  // rate whose last close (the last point of xAbs's series) is too old;
  // xAbs's rows are told first, and their texts are taken over.
  void StatusShowP(const TfrBaseChart* xAbs);
  // The chart whose series hold the closes (the price chart; the percent
  // chart derives its lines from it).
  virtual const TfrBaseChart* PricesF() const { return this; }
  // What the closes of series iIdx say of the risk between two days, from an
  // index kept until the series or the risk-free rate changes.
  TSpanFigures SpanFiguresF(int iIdx, double dFrom, double dTo, double dRiskFree) const;
  // Series iIdx has new points: its index is built again when next asked.
  void SeriesChangedP(int iIdx);
  // A series of a single point is drawn as a dot (a line needs two).
  static void PointsMarkP(QCPGraph* g);
  // True while any rate shown has a close.
  bool fHasDataF() const;
  // The first and last day in view on which a ticked rate has a close.
  bool fDataDaysF(double& dFirst, double& dLast) const;
  // The hint shown instead of cursors while there is nothing to show.
  QString HintText() const;

  // Pointing at the plot: the day under the pointer and each ticked line's
  // value there, beside a thin line over that day (empty text: hidden).
  void ReadoutP(const QPointF& xAt);
  QString sReadoutF(double dDay) const;
  // A click on the plot puts the analysis cursor (fReference: the reference
  // cursor) on the day under the pointer, in both charts.
  virtual void CursorPlaceP(double dDay, bool fReference) = 0;
  QLabel* lbReadout;
  QWidget* wgCrosshair;

  // Told after every change of the view a user may want back at the next
  // start (ticked lines, columns, legend width, scale).
  std::function<void()> OnViewChange;
  // Adds a row's own entries to its context menu (the window's: the benchmark).
  std::function<void(const TfrChartLegend* xRow, QMenu* xMenu)> OnRowMenu;

  // The i-th colour of the lines: a fixed list first, then as many more,
  // all distinct, as there are rates.
  static QColor ColourF(int i);
  // Wide enough for a name and a price with the fonts of today's desktops.
  static constexpr int iLegendWidth = 200;
  // The least of a name the legend shows beside its columns, in characters;
  // columns the user may hide give way before a name is cut shorter.
  static constexpr int iNameChars = 12;

  QCustomPlot* chart;
  QCPGraph* serMow;
  TLegendPanel* saLegend;
  QSplitter* spLegend;
  TKxChart* xKxChart = nullptr;

protected:
  // The value columns of this chart's legend, set by the concrete frames
  // before InitP (which hands them to the legend).
  QList<TLegendColumn> xColumns;
  // The value axis' ticker on the linear scale.
  QSharedPointer<QCPAxisTicker> xLinearTicker;
  bool eventFilter(QObject* xWatched, QEvent* xEv) override;
  void resizeEvent(QResizeEvent* e) override;
  void changeEvent(QEvent* e) override;
  // Colours of plot, grid, axes, texts and lines from the palette, readable
  // on a light and on a dark one; again whenever the palette changes.
  virtual void LookApplyP();
  void layLegendResize();
  // Shows the hint or the cursors, whichever fits the data.
  void HintUpdateP();
  // A hint shown over lines and cursors while there are closes but nothing
  // can be drawn from them (empty: none).
  virtual QString sHintWithDataF() const { return {}; }
  // Line iIdx's value at the day for the readout ("–" before its first close).
  virtual QString sReadoutValueF(int iIdx, double dDay) const = 0;
  void spLegendDblClick();
  void layLegendDblClick();

private:
  void TimeRangeChangedP(const QCPRange& xRange);
  // Hides (for want of room) the fewest optional columns, widest first, with
  // which every name keeps iNameChars characters within iRoom pixels; gives
  // the widths then wanted for whole names and for the shortest ones.
  std::pair<int, int> LegendSqueezeF(int iRoom);
  // The user's zooms stay within the data of both charts and the home range.
  QCPRange ZoomLimitedF(const QCPRange& xRange) const;
  void ViewChangedP();
  // The pixels of a value label's text (remembered by text for the label font).
  int TextWidthF(const TfrChartLegend& r, const TKxLabelCell& x) const;
  mutable QHash<QString, int> xTextWidths;
  mutable QFont xWidthFont;
  bool fBottomAuto = true;
  bool fLogScale = false;
  std::optional<QCPRange> xHomeRange;
  int iLegendUser = 0;
  QSet<int> xHiddenRates;
  QLabel* lbHint;
  QPointF xPressedAt{-1, -1};  // a left press on the plot, for a click that places a cursor
  // By series, its legend row (none for series 0, which is never shown):
  // asked for many times per row at every step of a drag.
  std::vector<TfrChartLegend*> vRows{nullptr};
  // By series: the index of its closes for the span figures. The first
  // question after a change is answered by the plain walk over the span
  // (the start-up asks once per series, and an index covers every close);
  // the second builds the index (a drag asks at every step).
  struct TSpanCache {
    std::unique_ptr<TSpanIndex> xIndex;
    bool fAsked = false;
  };
  mutable std::vector<TSpanCache> vSpanIndex;
};

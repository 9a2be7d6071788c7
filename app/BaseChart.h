#pragma once
// Common base of the two chart frames: the chart with its look, a hidden
// template series every displayed series is made from, and a legend panel
// at the right with one row per displayed series.
#include "ChartLegend.h"
#include "KxChart.h"
#include "KxFr.h"
#include <QSplitter>

class TfrBaseChart : public TfrKx {
  Q_OBJECT
public:
  explicit TfrBaseChart(QWidget* xOwner);
  void InitP() override;
  virtual void ChartInitP();

  QCPGraph* xSeriesAddF();
  void SeriesDataSetP(int iIdx, const TSeriesData& xSd);
  TSeriesData xSeriesDataGetF(int iIdx) const;
  TfrChartLegend* LegendRowF(int iIdx) const;
  // The colour of series iIdx and of its legend box.
  void SeriesColourSetP(int iIdx, const QColor& xColour);
  int SeriesCount() const { return chart->graphCount(); }

  int LegendWidth() const { return layLegend->width(); }
  void SetLegendWidth(int iWidth);
  // The other chart of the pair: it shares this chart's time range and
  // legend width (null while it does not exist).
  virtual TfrBaseChart* PartnerF() const = 0;
  // Recomputes every legend value and cursor caption from the cursors' days
  // and the series as they are now; the one way legend and captions change.
  virtual void LegendRefreshP() = 0;
  // The bottom axis follows the data until a period is set.
  void SetBottomAxisAuto(bool f) { fBottomAuto = f; }
  // Fits the value axis to the visible data (and the bottom axis while automatic).
  void AxesAutoP();
  // While the user drags a cursor that redraws the curves, they are drawn
  // without antialiasing; letting go draws them at full quality again.
  void DragQualityP(bool fDragging);
  void ReplotP(QCustomPlot::RefreshPriority ePriority);
  // Each row's downloads in words as its tooltip, and the stale mark for a
  // rate whose last close (the last point of xAbs's series) is too old.
  void StatusShowP(const TfrBaseChart* xAbs);
  // True while any displayed series has points.
  bool fHasDataF() const;
  // The hint shown instead of cursors while there is nothing to show.
  QString HintText() const;

  static const QList<QColor>& Palette();
  // Wide enough for a name and a price with the fonts of today's desktops.
  static constexpr int iLegendWidth = 200;

  QCustomPlot* chart;
  QCPGraph* serMow;
  QWidget* layLegend;
  QSplitter* spLegend;
  TKxChart* xKxChart = nullptr;

protected:
  bool eventFilter(QObject* xWatched, QEvent* xEv) override;
  void resizeEvent(QResizeEvent* e) override;
  void layLegendResize();
  // Shows the hint or the cursors, whichever fits the data.
  void HintUpdateP();
  void spLegendDblClick();
  void layLegendDblClick();

private:
  void TimeRangeChangedP(const QCPRange& xRange);
  bool fBottomAuto = true;
  bool fLegendSized = false;
  QVBoxLayout* xLegendLayout;
  QLabel* lbHint;
};

#pragma once
// The chart of absolute prices: one line per rate of the user's tree, from
// all stored closes; the analysis cursor shows each price at a date.
#include "BaseChart.h"

class TfrChartAbs : public TfrBaseChart {
  Q_OBJECT
public:
  explicit TfrChartAbs(QWidget* xOwner);
  void InitP() override;
  void ChartInitP() override;
  void SeriesDataUpdateP();
  void xCcIsChange(TChartCursor* xSender);

  TChartCursor* xCcIs = nullptr;

protected:
  void layLegendResize() override;

private:
  void SeriesBuildP();  // one series per row of the tree table
};

extern TfrChartAbs* frChartAbs;

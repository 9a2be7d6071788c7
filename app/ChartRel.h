#pragma once
// The chart of relative performance: for every rate of the absolute chart
// the percent change against its price at the reference cursor's date.
#include "BaseChart.h"

class TfrChartRel : public TfrBaseChart {
  Q_OBJECT
public:
  explicit TfrChartRel(QWidget* xOwner);
  void InitP() override;
  void ChartInitP() override;
  void ChartCalcP();
  void xCc100Change(TChartCursor* xSender);
  void xCcDiffChange(TChartCursor* xSender);

  TChartCursor* xCc100 = nullptr;
  TChartCursor* xCcDiff = nullptr;

protected:
  void tmInitTimer() override;
  void layLegendResize() override;
};

extern TfrChartRel* frChartRel;

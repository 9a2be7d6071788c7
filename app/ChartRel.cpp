/*
 * Builds the relative chart as a mirror of the absolute one. ChartInitP adds one series per
 * absolute series with the same rate data, and ChartCalcP recomputes every curve against the date
 * of the reference cursor. The reference cursor triggers that recalculation on every change. The
 * difference cursor shows signed percents and drags the absolute chart's cursor along.
 */
#include "ChartRel.h"
#include "ChartAbs.h"
#include "KxLog.h"

TfrChartRel* frChartRel = nullptr;

TfrChartRel::TfrChartRel(QWidget* xOwner) : TfrBaseChart(xOwner) { setObjectName(QStringLiteral("frChartRel")); }

void TfrChartRel::InitP() {
  TfrBaseChart::InitP();
  xKxChart->AttachP();
  xCc100 = xKxChart->xCursorAddF();
  xCc100->SetAlphaColor(0xFF90EE90);  // light green
  xCc100->OnChange = [this](TChartCursor* c) { xCc100Change(c); };
  xCcDiff = xKxChart->xCursorAddF();
  xCcDiff->OnChange = [this](TChartCursor* c) { xCcDiffChange(c); };
  xKxChart->OnResizeP();
}

void TfrChartRel::tmInitTimer() {
  TfrBaseChart::tmInitTimer();
  // Start positions are pixel positions, not dates.
  xCc100->SetXPos(100);
  xCcDiff->SetXPos(300);
}

void TfrChartRel::ChartInitP() {
  TfrBaseChart::ChartInitP();
  // frChartAbs must already be built, so that the indices match one to one from 1 up.
  for (int i = 1; i < frChartAbs->SeriesCount(); ++i) {
    xSeriesAddF();
    SeriesDataSetP(i, frChartAbs->xSeriesDataGetF(i));
  }
  ChartCalcP();
}

void TfrChartRel::ChartCalcP() {
  const int nAbs = frChartAbs->SeriesCount(), nRel = SeriesCount();
  if (nAbs != nRel) LogP(sFormatF(QStringLiteral("ser cnt mismatch %d<>%d"), {nAbs, nRel}));
  // Each move of the reference cursor recomputes and redraws every curve, so the curves are drawn
  // without antialiasing while it moves.
  DragQualityP(xCc100->InMove());
  const double dRef = xCc100->XValue();
  // When the counts differ, only the indices both charts have are recomputed.
  for (int i = 1; i < std::min(nAbs, nRel); ++i)
    xKxChart->CalculateRelativeSeriesP(frChartAbs->chart->graph(i), chart->graph(i), dRef);
  AxesAutoP();
}

void TfrChartRel::xCc100Change(TChartCursor* xSender) {
  xSender->SetTextValue(DateToStr(xSender->XValue()) + QStringLiteral(" is 100% ref."));
  ChartCalcP();
}

void TfrChartRel::xCcDiffChange(TChartCursor* xSender) {
  const double dX = xSender->XValue();
  for (int i = 1; i < chart->graphCount(); ++i) {
    QCPGraph* g = chart->graph(i);
    if (g->data()->isEmpty()) continue;
    LegendRowF(i)->lbValue->setText(FormatFloat(QStringLiteral("+0;-0"), TKxChart::dSerValueGetInterpolatedF(g, dX)) +
                                    u'%');
  }
  xSender->SetTextValue(QStringLiteral("Analyse cursor at ") + DateToStr(dX));
  if (xSender->InMove() && frChartAbs && frChartAbs->xCcIs) frChartAbs->xCcIs->SetXPos(xSender->XPos());
}

void TfrChartRel::layLegendResize() {
  if (frChartAbs) frChartAbs->SetLegendWidth(LegendWidth());
}

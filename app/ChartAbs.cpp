/*
 * Fills the absolute chart from the database. ChartInitP first builds one series and legend row
 * per row of the tree table, then loads each rate's stored closes into its series and refits the
 * axes. Each change of the analysis cursor writes every series' interpolated price into its legend
 * row. While the cursor is dragged, its pixel position is carried over to the relative chart's
 * difference cursor.
 */
#include "ChartAbs.h"
#include "ChartRel.h"
#include "DataMain.h"
#include "KxLog.h"

TfrChartAbs* frChartAbs = nullptr;

TfrChartAbs::TfrChartAbs(QWidget* xOwner) : TfrBaseChart(xOwner) { setObjectName(QStringLiteral("frChartAbs")); }

void TfrChartAbs::InitP() {
  TfrBaseChart::InitP();
  xKxChart->AttachP();
  xCcIs = xKxChart->xCursorAddF();
  xCcIs->OnChange = [this](TChartCursor* c) { xCcIsChange(c); };
}

void TfrChartAbs::ChartInitP() {
  TfrBaseChart::ChartInitP();
  SeriesBuildP();
  SeriesDataUpdateP();
}

void TfrChartAbs::SeriesBuildP() {
  dmMain->ConnectP();
  // The destructor pairs the ConnectP above with DisconnectP, also when a table call throws.
  struct TDisconnect {
    ~TDisconnect() { dmMain->DisconnectP(); }
  } xDisconnect;
  dmMain->tbRate.Open();
  dmMain->tbQvnTree.Open();
  dmMain->tbQvnTree.Refresh();
  for (dmMain->tbQvnTree.First(); !dmMain->tbQvnTree.Eof(); dmMain->tbQvnTree.Next()) {
    xSeriesAddF();
    const int iIdx = chart->graphCount() - 1;
    const qint64 iRate = dmMain->tbQvnTreeRate.AsInteger();
    // If the tree row's rate is not in tbRate, its legend row keeps iRate 0. SeriesDataUpdateP
    // then finds no rate for it, and "no data" stays.
    if (dmMain->tbRate.Locate(QStringLiteral("Rate"), iRate))
      SeriesDataSetP(iIdx, TSeriesData::Create(static_cast<int>(iRate), dmMain->tbRateISIN.AsString(),
                                               dmMain->tbQvnTreeName.AsString()));
    LegendRowF(iIdx)->lbValue->setText(QStringLiteral("no data"));
  }
}

void TfrChartAbs::SeriesDataUpdateP() {
  LogP(QStringLiteral("chartabs: data update"));
  dmMain->ConnectP();
  struct TDisconnect {
    ~TDisconnect() { dmMain->DisconnectP(); }
  } xDisconnect;
  dmMain->tbRate.Open();
  for (int i = 1; i < chart->graphCount(); ++i) {
    TfrChartLegend* xRow = LegendRowF(i);
    if (!dmMain->tbRate.Locate(QStringLiteral("Rate"), xRow->iRate)) continue;
    dmMain->tbRateValue.Open();  // now on this rate's quotes, oldest first
    QVector<double> vX, vY;
    vX.reserve(dmMain->tbRateValue.RecordCount());
    vY.reserve(dmMain->tbRateValue.RecordCount());
    const TField xDate = dmMain->tbRateValueDate(), xClose = dmMain->tbRateValueClose();
    for (dmMain->tbRateValue.First(); !dmMain->tbRateValue.Eof(); dmMain->tbRateValue.Next()) {
      vX << xDate.AsDateTime();
      vY << xClose.AsFloat();  // an empty close reads as 0
    }
    // alreadySorted is true because the quotes come oldest first; that order is also why the last
    // value is the latest close shown in the row.
    chart->graph(i)->setData(vX, vY, true);
    if (!vY.isEmpty()) xRow->lbValue->setText(FloatToStr(vY.last()));
  }
  AxesAutoP();
}

void TfrChartAbs::xCcIsChange(TChartCursor* xSender) {
  const double dX = xSender->XValue();
  for (int i = 1; i < chart->graphCount(); ++i) {
    QCPGraph* g = chart->graph(i);
    // Series without points keep their last legend text.
    if (g->data()->isEmpty()) continue;
    LegendRowF(i)->lbValue->setText(FormatFloat(QStringLiteral("0.##"), TKxChart::dSerValueGetInterpolatedF(g, dX)));
  }
  xSender->SetTextValue(QStringLiteral("Analyse cursor at ") + DateToStr(dX));
  if (xSender->InMove()) {
    LogDebugP(sFormatF(QStringLiteral("ccischange=%g"), {xSender->XPos()}));
    // Both charts have plot areas of one width, so one pixel position stands for one date in each.
    if (frChartRel && frChartRel->xCcDiff) frChartRel->xCcDiff->SetXPos(xSender->XPos());
  }
}

void TfrChartAbs::layLegendResize() {
  if (frChartRel) frChartRel->SetLegendWidth(LegendWidth());
}

// The charts with 20 rates x 1,300 closes on a 1200 x 450 chart: rebuild of
// the absolute chart from the database, recompute of the relative chart, a
// move of each cursor; reload and drag also with every rate shown in one
// currency. With --shot FILE it saves a picture of both charts with five
// rates instead, and beside it (FILE.export.png) what "Export charts"
// writes of them.
#include "Application.h"
#include "BenchData.h"
#include "ChartAbs.h"
#include "ChartExport.h"
#include "ChartRel.h"
#include "DataMain.h"
#include "QuoteCheck.h"
#include <QHBoxLayout>
#include <QTemporaryDir>
#include <sqlite3.h>

namespace {
// Every second rate quoted in dollars, a reference rate for each business
// day of the closes, and the charts set to show euros.
void ConversionOnP() {
  {
    const TConnectScope xScope(*dmMain);
    TSqlConnection& c = dmMain->dbConnection;
    c.ExecSql(QStringLiteral("update Rate set Currency = case when Rate % 2 = 0 then 'U' else 'E' end"));
    c.StartTransaction();
    TSqlStatement q(c, QStringLiteral("insert or replace into QvnExchangeRate (Currency, Date, PerEuro) values ('USD', :d, :r)"));
    for (TDateTime dt = IncMonth(Date(), -12 * 31); dt <= Date(); dt += 1) {
      if (DayOfWeek(dt) == 1 || DayOfWeek(dt) == 7) continue;
      q.BindText(QStringLiteral("d"), sDateToIsoF(dt));
      q.BindDouble(QStringLiteral("r"), 1.1 + 0.05 * std::sin(dt / 90));
      q.Execute();
    }
    c.Commit();
  }
  frChartAbs->SetShowIn(QStringLiteral("EUR"));
}
}  // namespace

int main(int argc, char** argv) {
  KxConsoleInitP({"bench"});
  TApplication xApp(argc, argv);
  const QStringList a = xApp.arguments();
  const bool fShot = a.size() >= 3 && a[1] == u"--shot";
  // --big: the drag at scale, 200 rates x 30 years (its rows keyed apart)
  const bool fBig = a.contains(QStringLiteral("--big"));
  const int iRates = fShot ? 5 : fBig ? 200 : 20;
  QTemporaryDir xTmp;
  const QString sDb = xTmp.path() + "/chart.db3";
  BigCatalogueCreateP(sDb, iRates);
  DemoTreeStoreP(sDb, iRates, {"SAP SE", "Siemens AG", "Allianz SE", "BASF SE", "Deutsche Telekom AG"}, fBig ? 30 : 5);
  dmMain = new TdmMain(nullptr);
  dmMain->TdmBase::DataModuleCreate();
  dmMain->LoadDbP(sDb);
  dmMain->DisconnectP();

  QWidget xHost;
  auto xLay = new QHBoxLayout(&xHost);
  xLay->setContentsMargins(0, 0, 0, 0);
  frChartAbs = TfrKx::Create<TfrChartAbs>(&xHost);
  frChartRel = TfrKx::Create<TfrChartRel>(&xHost);
  xLay->addWidget(frChartAbs);
  xLay->addWidget(frChartRel);
  xHost.resize(fShot ? 1400 : 2 * (1200 + 160 + 13), fShot ? 520 : 450);
  xHost.show();
  frChartAbs->ShowP();
  frChartRel->ShowP();
  for (int i = 0; i < 10; ++i) xApp.processEvents();
  QThread::msleep(50);
  xApp.processEvents();

  const double dInit = dMedianMsF(fShot ? 1 : 5, [&](int) {
    frChartAbs->ChartInitP();
    frChartRel->ChartInitP();
  });
  // a one-year period up to the last close, as the main window sets it
  frChartAbs->PeriodSetP(12);
  frChartAbs->xCcIs->SetXValue(IncMonth(frChartAbs->xCcIs->XValue(), -4));
  xApp.processEvents();
  if (fShot) {
    for (int i = 0; i < 20; ++i) {
      xApp.processEvents();
      QThread::msleep(10);
    }
    xHost.grab().save(a[2]);
    ChartsExportP(a[2] + ".export.png", QSize(1400, 1000));
    std::printf("saved %s and %s.export.png\n", qPrintable(a[2]), qPrintable(a[2]));
    return 0;
  }
  std::printf("chart width %d x %d pixels, %d rates x %d closes\n", frChartAbs->chart->width(), frChartAbs->chart->height(),
              iRates, frChartAbs->chart->graph(1)->data()->size());
  PrintFigure("rebuild of both charts (ChartInitP, data from the database)", dInit, "ms", "< 100 ms");
  const double dAbs = dMedianMsF(5, [&](int) { frChartAbs->ChartInitP(); });
  PrintFigure("absolute chart ChartInitP + SeriesDataUpdateP", dAbs, "ms", "< 100 ms");
  bool fMiss = false;
  {
    // the raw reference: the same closes selected with the C API straight into
    // the points of a bare plot of the same size, then drawn with the same pens
    QCustomPlot xRawPlot;
    xRawPlot.setPlottingHint(QCP::phFastPolylines, true);  // the library's own setting for many points
    xRawPlot.resize(frChartAbs->chart->size());
    xRawPlot.show();
    sqlite3* xDb = nullptr;
    sqlite3_open_v2(sDb.toUtf8().constData(), &xDb, SQLITE_OPEN_READONLY, nullptr);
    const double dRawLoad = dMedianMsF(5, [&](int) {
      xRawPlot.clearGraphs();
      sqlite3_stmt* q = nullptr;
      sqlite3_prepare_v2(xDb, "select Date, Close from RateValue where Rate = ? order by Date", -1, &q, nullptr);
      for (int r = 1; r <= iRates; ++r) {
        sqlite3_bind_int(q, 1, r);
        QVector<double> vX, vY;
        while (sqlite3_step(q) == SQLITE_ROW) {
          const char* p = reinterpret_cast<const char*>(sqlite3_column_text(q, 0));
          vX << QDate((p[0] - '0') * 1000 + (p[1] - '0') * 100 + (p[2] - '0') * 10 + (p[3] - '0'), (p[5] - '0') * 10 + (p[6] - '0'),
                      (p[8] - '0') * 10 + (p[9] - '0')).toJulianDay();
          vY << sqlite3_column_double(q, 1);
        }
        sqlite3_reset(q);
        QCPGraph* g = xRawPlot.addGraph();
        g->setPen(frChartAbs->chart->graph(r)->pen());  // drawn the same way
        g->setData(vX, vY, true);
      }
      sqlite3_finalize(q);
      xRawPlot.rescaleAxes();
      xRawPlot.replot(QCustomPlot::rpImmediateRefresh);
    });
    sqlite3_close(xDb);
    const double dOurs = dMedianMsF(5, [&](int) {
      frChartAbs->SeriesDataUpdateP();
      frChartAbs->chart->replot(QCustomPlot::rpImmediateRefresh);
    });
    if (fBig)
      fMiss |= fTableRowF("rebuild200", "chart reload from the database, 200 rates x 30 years, drawn", dOurs, dRawLoad, "ms",
                          TGoal::RatioAtMost, 2);
    else
      fMiss |= fTableRowF("rebuild", "chart reload from the database, 20 x 1,300 closes, drawn", dOurs, dRawLoad, "ms",
                          TGoal::RatioAtMost, 2);
    // the same with total return on: every day's adjusted close read and chained
    {
      const TConnectScope xScope(*dmMain);
      dmMain->dbConnection.ExecSql(QStringLiteral("update RateValue set AdjClose = Close * 0.98"));
    }
    frChartAbs->SetTotalReturn(true);
    const double dTotal = dMedianMsF(5, [&](int) {
      frChartAbs->SeriesDataUpdateP();
      frChartAbs->chart->replot(QCustomPlot::rpImmediateRefresh);
    });
    frChartAbs->SetTotalReturn(false);
    if (fBig)
      fMiss |= fTableRowF("rebuildtr200", "the same with total return on", dTotal, dRawLoad, "ms", TGoal::RatioAtMost, 2);
    else
      PrintFigure("the same with total return on", dTotal, "ms", "-");
    // the same in one currency: half the rates quoted in dollars, every close
    // turned into euros with the reference rate of its day
    ConversionOnP();
    const double dFx = dMedianMsF(5, [&](int) {
      frChartAbs->SeriesDataUpdateP();
      frChartAbs->chart->replot(QCustomPlot::rpImmediateRefresh);
    });
    frChartAbs->SetShowIn({});
    frChartAbs->SeriesDataUpdateP();
    fMiss |= fBig ? fTableRowF("rebuildfx200", "the same, shown in one currency (half the rates converted)", dFx, dRawLoad, "ms",
                               TGoal::RatioAtMost, 2)
                  : fTableRowF("rebuildfx", "the same, shown in one currency (half the rates converted)", dFx, dRawLoad, "ms",
                               TGoal::RatioAtMost, 2);
  }
  const double dCalc = dMedianMsF(21, [&](int) { frChartRel->ChartCalcP(); });
  PrintFigure("relative chart ChartCalcP, all series", dCalc, "ms", "< 2 ms");
  const double dRef = dMedianMsF(21, [&](int i) {
    frChartRel->xCc100->SetXPos(200 + i * 7);
    frChartRel->chart->replot(QCustomPlot::rpImmediateRefresh);
  });
  PrintFigure("reference cursor placed (recompute, legend, redraw)", dRef, "ms", "-");
  // the raw reference: a bare plot of the same size that replaces the same
  // relative series and redraws them with the same look (series pens, grid,
  // axes, background) and fast polylines, without antialiasing as during a
  // drag: what is left between the two is our work, not the look's
  QCustomPlot xRaw;
  xRaw.setPlottingHint(QCP::phFastPolylines, true);
  xRaw.resize(frChartRel->chart->size());
  xRaw.setNotAntialiasedElements(QCP::aePlottables);
  const QCustomPlot* xOurs = frChartRel->chart;
  xRaw.setBackground(QBrush(QColor(0xEE, 0xEE, 0xEE)));
  xRaw.axisRect()->setBackground(xOurs->axisRect()->backgroundBrush());
  for (auto [xTo, xFrom] : {std::pair{xRaw.xAxis, xOurs->xAxis}, std::pair{xRaw.yAxis, xOurs->yAxis2}}) {
    xTo->setTicker(xFrom->ticker());
    xTo->setBasePen(xFrom->basePen());
    xTo->setTickPen(xFrom->tickPen());
    xTo->setSubTickPen(xFrom->subTickPen());
    xTo->setSubTicks(xFrom->subTicks());
    xTo->setTickLabelColor(xFrom->tickLabelColor());
    xTo->grid()->setPen(xFrom->grid()->pen());
    xTo->grid()->setZeroLinePen(xFrom->grid()->zeroLinePen());
  }
  xRaw.xAxis->setRange(frChartRel->chart->xAxis->range());
  xRaw.yAxis->setRange(frChartRel->chart->yAxis2->range());
  xRaw.show();
  xApp.processEvents();
  // the median drag step of ours and of the raw redraw of the same series
  auto fnDrag = [&] {
    std::vector<std::pair<QVector<double>, QVector<double>>> vSeries;
    xRaw.clearGraphs();
    for (int i = 1; i < frChartRel->SeriesCount(); ++i) {
      xRaw.addGraph()->setPen(frChartRel->chart->graph(i)->pen());
      QVector<double> vX, vY;
      const QCPGraph* g = frChartRel->chart->graph(i);
      for (const auto& p : *g->data()) {
        vX << p.key;
        vY << TKxGraph::dShownF(g, p.value);  // the percent line shows the price line's points
      }
      vSeries.emplace_back(vX, vY);
    }
    // ours and the raw redraw in turns, so that a busy moment of the machine
    // falls on both alike
    const double dX = frChartRel->xCc100->XPos();
    frChartRel->xCc100->PartMouseDown(QPointF(dX, 100));
    std::vector<double> vDrag, vRaw;
    for (int i = 0; i < 41; ++i) {
      QElapsedTimer t;
      t.start();
      frChartRel->xCc100->PartMouseMove(QPointF(dX + (i % 2 ? 7 : -7), 100));
      frChartRel->chart->replot(QCustomPlot::rpImmediateRefresh);
      vDrag.push_back(t.nsecsElapsed() / 1e6);
      t.start();
      for (int g = 0; g < xRaw.graphCount(); ++g) {
        QVector<double> vY = vSeries[g].second;
        for (double& y : vY) y += i % 2;
        xRaw.graph(g)->setData(vSeries[g].first, vY, true);
      }
      xRaw.replot(QCustomPlot::rpImmediateRefresh);
      vRaw.push_back(t.nsecsElapsed() / 1e6);
    }
    frChartRel->xCc100->PartMouseUp();
    std::sort(vDrag.begin(), vDrag.end());
    std::sort(vRaw.begin(), vRaw.end());
    return std::pair{vDrag[20], vRaw[20]};
  };
  if (fBig) {
    // the check of every rate's quotes against a plain pass over the same
    // rows (each day and close read once, in the key's order)
    QStringList xIsins;
    for (int r = 1; r <= iRates; ++r) xIsins << QStringLiteral("DE%1").arg(r, 10, 10, QChar(u'0'));
    const TConnectScope xScope(*dmMain);
    TSqlConnection& c = dmMain->dbConnection;
    size_t nRows = 0;
    const double dCheck = dMedianMsF(3, [&](int) { nRows = QuoteCheckF(c, xIsins, Date()).size(); });
    double dSum = 0;
    const double dPlain = dMedianMsF(3, [&](int) {
      TSqlStatement q(c, QStringLiteral("select Rate, Date, Close from RateValue order by Rate, Date"));
      while (q.Step()) dSum += q.ColumnDateF(1) + q.ColumnDoubleF(2);
    });
    if (nRows != static_cast<size_t>(iRates) || dSum == 0) std::fprintf(stderr, "the check saw %zu rates\n", nRows);
    fMiss |= fTableRowF("check200", "check quotes, 200 rates x 30 years", dCheck, dPlain, "ms", TGoal::RatioAtMost, 2);
  }
  const auto [dDrag, dRaw] = fnDrag();
  if (fBig)
    fMiss |= fTableRowF("drag200", "reference cursor drag, 200 rates x 30 years", dDrag, dRaw, "ms", TGoal::RatioAtMost, 1.2);
  else
    fMiss |= fTableRowF("drag", "reference cursor drag (recompute, legends, redraw)", dDrag, dRaw, "ms", TGoal::RatioAtMost, 1.5);
  {
    // every risk column shown and a benchmark chosen: the figures between
    // the cursors at every step, beta and correlation against the first rate
    for (const char* sName : {"lbRecovery", "lbSharpe", "lbSortino"}) frChartRel->SetColumnShownP(QString::fromLatin1(sName), true);
    frChartRel->SetBenchmarkP(frChartAbs->LegendRowF(1)->iRate);
    const auto [dDragRisk, dRawRisk] = fnDrag();
    fMiss |= fBig ? fTableRowF("dragrisk200", "the same with every risk column and a benchmark", dDragRisk, dRawRisk, "ms",
                               TGoal::RatioAtMost, 1.5)
                  : fTableRowF("dragrisk", "the same with every risk column and a benchmark", dDragRisk, dRawRisk, "ms",
                               TGoal::RatioAtMost, 1.5);
    for (const char* sName : {"lbRecovery", "lbSharpe", "lbSortino"}) frChartRel->SetColumnShownP(QString::fromLatin1(sName), false);
    frChartRel->SetBenchmarkP(0);
  }
  {
    // every rate in one currency, then with total return on as well
    frChartAbs->SetShowIn(QStringLiteral("EUR"));
    frChartAbs->SeriesDataUpdateP();
    frChartRel->ChartCalcP();
    const auto [dDragFx, dRawFx] = fnDrag();
    fMiss |= fBig ? fTableRowF("dragfx200", "the same, shown in one currency", dDragFx, dRawFx, "ms", TGoal::RatioAtMost, 1.2)
                  : fTableRowF("dragfx", "the same, shown in one currency", dDragFx, dRawFx, "ms", TGoal::RatioAtMost, 1.5);
    if (fBig) {
      frChartAbs->SetTotalReturn(true);
      frChartAbs->SeriesDataUpdateP();
      frChartRel->ChartCalcP();
      const auto [dDragTr, dRawTr] = fnDrag();
      fMiss |= fTableRowF("dragtr200", "the same with total return on as well", dDragTr, dRawTr, "ms", TGoal::RatioAtMost, 1.2);
      frChartAbs->SetTotalReturn(false);
    }
  }
  const double dDiff = dMedianMsF(21, [&](int i) { frChartRel->xCcDiff->SetXPos(400 + i * 7); });
  PrintFigure("analysis cursor move (legend values and caption)", dDiff, "ms", "< 2 ms");
  return fMiss ? 1 : 0;
}

// The chart frames over a small database: series per tree row, legend rows,
// data updates, cursors and the relative mirror.
#include "ChartAbs.h"
#include "ChartExport.h"
#include "ChartRel.h"
#include "DataMain.h"
#include "DbTestUtil.h"
#include "FxRates.h"
#include "TestBase.h"
#include "TotalReturn.h"
#include <QHBoxLayout>

class TestCharts : public QObject {
  Q_OBJECT
  QTemporaryDir xTmp;
  std::unique_ptr<QWidget> xHost;

  QStringList Titles(TfrBaseChart* f) {
    QStringList x;
    for (int i = 1; i < f->SeriesCount(); ++i) x << f->chart->graph(i)->name();
    return x;
  }
  QStringList Labels(TfrBaseChart* f) {
    QStringList x;
    for (int i = 1; i < f->SeriesCount(); ++i) x << f->LegendRowF(i)->lbValue->Text();
    return x;
  }

private slots:
  void init() {
    const QString sDb = xTmp.path() + "/charts.db3";
    CatalogueCreateP(sDb, {{1, "DE0000000001", "One", "", ""}, {2, "DE0000000002", "Two", "", ""}, {3, "DE0000000003", "Three", "", ""}});
    ExecOnP(sDb, TdmMain::sCreateQvnTree);
    ExecOnP(sDb, "insert into QvnTree values ('', 1, 'A'), ('', 3, 'C'), ('', 99, 'X'), ('G', 2, 'B')");
    ExecOnP(sDb, "insert into RateValue (Rate, Date, Close) values (2, '2016-01-04', 12.5)");
    TSqlConnection c;
    c.Params["Database"] = sDb;
    c.StartTransaction();
    TSqlStatement q(c, "insert into RateValue (Rate, Date, Close) values (3, :d, :c)");
    for (int i = 0; i < 250; ++i) {
      q.BindText("d", sDateToIsoF(EncodeDate(2015, 1, 1) + i));
      q.BindDouble("c", 100 + i);
      q.Execute();
    }
    c.Commit();
    delete dmMain;
    dmMain = new TdmMain(nullptr);
    dmMain->TdmBase::DataModuleCreate();
    dmMain->LoadDbP(sDb);
    dmMain->DisconnectP();
    xHost = std::make_unique<QWidget>();
    xHost->resize(1200, 450);
    auto xLay = new QHBoxLayout(xHost.get());
    frChartAbs = TfrKx::Create<TfrChartAbs>(xHost.get());
    frChartRel = TfrKx::Create<TfrChartRel>(xHost.get());
    xLay->addWidget(frChartAbs);
    xLay->addWidget(frChartRel);
    xHost->show();
    frChartAbs->ShowP();
    frChartRel->ShowP();
    QVERIFY(QTest::qWaitForWindowExposed(xHost.get()));
  }
  void cleanup() {
    xHost.reset();
    frChartAbs = nullptr;
    frChartRel = nullptr;
  }
  void cleanupTestCase() {
    delete dmMain;
    dmMain = nullptr;
  }

  // The total return line from closes and adjusted closes, worked out by
  // hand: a payout keeps the line where the price falls by it; where the
  // rows of two downloads or an import meet only the price moves it (known
  // from where each row came from; rows of unknown origin count a rising
  // factor only); within one origin a falling factor is a reverse split; a
  // change within the rounding is no payout; no adjusted close at all:
  // price only (empty).
  void totalReturnLine_data() {
    const double N = std::nan("");
    QTest::addColumn<QList<double>>("closes");
    QTest::addColumn<QList<double>>("adjusted");
    QTest::addColumn<QList<qlonglong>>("origins");  // empty: not known
    QTest::addColumn<QList<double>>("expected");
    QTest::newRow("no adjusted closes") << QList<double>{100, 98} << QList<double>{N, N} << QList<qlonglong>{} << QList<double>{};
    QTest::newRow("adjusted = close") << QList<double>{100, 105, 98} << QList<double>{100, 105, 98} << QList<qlonglong>{1, 1, 1}
                                      << QList<double>{100, 105, 98};
    // 2 paid out on the third day: the price falls from 100 to 98, the holder keeps 100
    QTest::newRow("a dividend") << QList<double>{100, 100, 98} << QList<double>{98, 98, 98} << QList<qlonglong>{1, 1, 1}
                                << QList<double>{98, 98, 98};
    QTest::newRow("a dividend, origin not known") << QList<double>{100, 100, 98} << QList<double>{98, 98, 98} << QList<qlonglong>{}
                                                  << QList<double>{98, 98, 98};
    // first download: days 1-2 (factor 1); second: days 3-4, adjusted for 2 paid on day 4
    const QList<double> xTwo = {100 / (100.0 / 102 * (1 / 0.98)) / (102.0 / 101) / (101.0 / 100),
                                100 / (100.0 / 102 * (1 / 0.98)) / (102.0 / 101), 100 / (100.0 / 102 * (1 / 0.98)), 100};
    QTest::newRow("two downloads") << QList<double>{100, 101, 102, 100} << QList<double>{100, 101, 99.96, 100}
                                   << QList<qlonglong>{1, 1, 2, 2} << xTwo;
    QTest::newRow("two downloads, origin not known") << QList<double>{100, 101, 102, 100} << QList<double>{100, 101, 99.96, 100}
                                                     << QList<qlonglong>{} << xTwo;
    // an import between two downloads whose factor rises at the seam: no payout there
    QTest::newRow("rising factor at a seam") << QList<double>{100, 99, 97.2} << QList<double>{98, 99, 97.2}
                                             << QList<qlonglong>{1, 2, 3} << QList<double>{100, 99, 97.2};
    // a file of unadjusted closes with adjusted ones: a 1-for-10 reverse
    // split on day 3, then 1 % down: the factor falls within the file
    QTest::newRow("reverse split within one import") << QList<double>{10, 10, 100, 99} << QList<double>{100, 100, 100, 99}
                                                     << QList<qlonglong>{5, 5, 5, 5} << QList<double>{100, 100, 100, 99};
    // adjusted closes rounded to cents: their noise is no payout
    QTest::newRow("rounding is no payout") << QList<double>{10.01, 10.02, 10.03, 10.04} << QList<double>{9.81, 9.82, 9.83, 9.84}
                                           << QList<qlonglong>{1, 1, 1, 1} << QList<double>{10.01, 10.02, 10.03, 10.04};
    QTest::newRow("a day without close or adjusted close") << QList<double>{100, N, 110, 121} << QList<double>{90, N, N, 121}
                                                           << QList<qlonglong>{1, 1, 1, 1} << QList<double>{110 / 1.1, N, 121 / 1.1, 121};
  }
  void totalReturnLine() {
    QFETCH(QList<double>, closes);
    QFETCH(QList<double>, adjusted);
    QFETCH(QList<qlonglong>, origins);
    QFETCH(QList<double>, expected);
    const std::vector<double> v = TotalReturnF(std::vector<double>(closes.begin(), closes.end()),
                                               std::vector<double>(adjusted.begin(), adjusted.end()),
                                               std::vector<long long>(origins.begin(), origins.end()));
    QCOMPARE(static_cast<qsizetype>(v.size()), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) {
      if (std::isnan(expected[i])) {
        QVERIFY(std::isnan(v[i]));
        continue;
      }
      QVERIFY2(std::abs(v[i] - expected[i]) < 1e-9 * expected[i], qPrintable(QString("%1: %2 for %3").arg(i).arg(v[i]).arg(expected[i])));
    }
  }

  // Closes turned into another currency with the reference rates (units per
  // euro) of their day or the last day before; none before the first rate.
  void currencyConvert_data() {
    const double N = std::nan("");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QList<double>>("expected");  // for closes 10, 20, 30, 40 on days 1, 2, 3, 4
    QTest::addColumn<double>("firstDay");
    // USD per euro: day 2 1.25, day 4 1.6 (none on day 3: day 2's holds); GBP per euro: day 1 0.8
    QTest::newRow("USD in EUR") << "USD" << "EUR" << QList<double>{N, 20 / 1.25, 30 / 1.25, 40 / 1.6} << 2.0;
    QTest::newRow("EUR in USD") << "EUR" << "USD" << QList<double>{N, 20 * 1.25, 30 * 1.25, 40 * 1.6} << 2.0;
    QTest::newRow("USD in GBP, through the euro") << "USD" << "GBP" << QList<double>{N, 20 / 1.25 * 0.8, 30 / 1.25 * 0.8, 40 / 1.6 * 0.8}
                                                  << 2.0;
    QTest::newRow("pence in EUR") << "GBp" << "EUR" << QList<double>{0.1 / 0.8, 0.2 / 0.8, 0.3 / 0.8, 0.4 / 0.8} << 1.0;
    QTest::newRow("pence in GBP") << "GBX" << "GBP" << QList<double>{0.1, 0.2, 0.3, 0.4} << 1.0;
    QTest::newRow("a currency without rates") << "CHF" << "EUR" << QList<double>{N, N, N, N} << qInf();
  }
  void currencyConvert() {
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QList<double>, expected);
    QFETCH(double, firstDay);
    QHash<QString, TFxSeries> xFx;
    xFx["EUR"].fEuro = true;
    xFx["USD"].v = {{2, 1.25}, {4, 1.6}};
    xFx["GBP"].v = {{1, 0.8}};
    xFx["CHF"];
    const TCurrencyUnit xUnit = CurrencyUnitF(from);
    const QVector<double> vX = {1, 2, 3, 4};
    QVector<double> vY = {10, 20, 30, 40};
    QCOMPARE(CurrencyConvertP(vX, vY, xUnit.dScale, xFx[xUnit.sCode], xFx[to]), firstDay);
    for (qsizetype i = 0; i < expected.size(); ++i) {
      if (std::isnan(expected[i])) QVERIFY2(std::isnan(vY[i]), qPrintable(QString::number(i)));
      else QVERIFY2(std::abs(vY[i] - expected[i]) < 1e-12 * expected[i], qPrintable(QString("%1: %2").arg(i).arg(vY[i])));
    }
  }

  // A rate more than five business days before a close is not used for it
  // (day 2 is Monday 1 January 1900: day 9 is five weekdays on, day 10 six).
  void staleRateNotUsed() {
    TFxSeries xEur, xUsd;
    xEur.fEuro = true;
    xUsd.v = {{2, 1.25}, {12, 1.6}};
    const QVector<double> vX = {2, 9, 10, 11, 12};
    QVector<double> vY = {20, 30, 40, std::nan(""), 50};
    std::vector<double> vStale;
    QCOMPARE(CurrencyConvertP(vX, vY, 1, xUsd, xEur, &vStale), 2.0);
    QCOMPARE(vY[0], 16.0);
    QCOMPARE(vY[1], 24.0);
    QVERIFY(std::isnan(vY[2]) && std::isnan(vY[3]));
    QCOMPARE(vY[4], 50 / 1.6);
    QCOMPARE(vStale, std::vector<double>{10});  // a day without a close is no close without a rate
  }

  void rateCurrency_data() {
    QTest::addColumn<QString>("letter");
    QTest::addColumn<QString>("fromSource");
    QTest::addColumn<QString>("expected");
    QTest::newRow("catalogue letter") << "U" << "" << "USD";
    QTest::newRow("letter K") << "K" << "" << "DKK";
    QTest::newRow("unknown letter") << "X" << "" << "";
    QTest::newRow("the source's word wins") << "P" << "GBp" << "GBp";
    QTest::newRow("no currency from the source") << "E" << "usd1" << "EUR";
  }
  void rateCurrency() {
    QFETCH(QString, letter);
    QFETCH(QString, fromSource);
    QFETCH(QString, expected);
    QCOMPARE(sRateCurrencyF(letter, fromSource), expected);
  }

  // A picture of 40 rates: the rows that do not fit under one another
  // stand in further tables, each row whole (none drawn over another) and
  // inside the picture's room for the legend, which is as wide as the tables.
  void pictureLegendOfManyRates() {
    TfrChartAbs* f = frChartAbs;
    f->TfrBaseChart::ChartInitP();
    for (int i = 1; i <= 40; ++i) {
      f->xSeriesAddF();
      f->SeriesDataSetP(i, TSeriesData::Create(i, QString("DE%1").arg(i, 10, 10, QChar('0')), QString("Rate number %1").arg(i)));
      f->chart->graph(i)->setData({1.0, 2.0}, {1.0, 2.0 + i}, true);
    }
    const int iHeight = 300;
    const int iSide = iPictureSideWidthF(*f, iHeight);
    QVERIFY(iSide > iPictureSideWidthF(*f, 2000) * 2);  // at least three tables
    const QRect xArea(1200 - iSide, 30, iSide, iHeight - 30);
    const QList<QRect> xRows = PictureLegendRowsF(*f, iHeight, xArea);
    QCOMPARE(xRows.size(), 40);
    const QFontMetrics xFm(f->chart->legend->font());
    for (qsizetype i = 0; i < xRows.size(); ++i) {
      QVERIFY2(xArea.contains(xRows[i]), qPrintable(QString::number(i)));
      QVERIFY2(xRows[i].height() >= xFm.height(), qPrintable(QString::number(i)));
      // room for the name and the values of the shown columns
      const TfrChartLegend* r = f->LegendRowF(static_cast<int>(i) + 1);
      int iNeed = xFm.horizontalAdvance(r->Description());
      for (const TLegendColumn& c : f->LegendColumns())
        if (f->ColumnShownF(c.sName)) iNeed += xFm.horizontalAdvance(r->ColumnF(c.sName)->Text());
      QVERIFY2(xRows[i].width() >= iNeed, qPrintable(QString::number(i)));
      for (qsizetype k = i + 1; k < xRows.size(); ++k)
        QVERIFY2(!xRows[i].adjusted(0, 0, -1, -1).intersects(xRows[k].adjusted(0, 0, -1, -1)), qPrintable(QString("%1 %2").arg(i).arg(k)));
    }
  }

  void seriesAndRows() {
    TfrChartAbs* f = frChartAbs;
    f->TfrBaseChart::ChartInitP();
    QCOMPARE(f->SeriesCount(), 1);
    QVERIFY(!f->serMow->visible());
    for (int i = 0; i < 3; ++i) f->xSeriesAddF();
    QStringList xNames;
    int iLastY = -1;
    for (int i = 1; i <= 3; ++i) {
      TfrChartLegend* r = f->LegendRowF(i);
      xNames << r->objectName();
      QVERIFY(r->cbxVisible->isChecked());
      QCOMPARE(r->rectColor->xColor, f->chart->graph(i)->pen().color());
      QCOMPARE(r->Description(), QString("cbx"));
      QCOMPARE(r->lbValue->Text(), QString("Value"));
      QApplication::processEvents();
      QVERIFY(r->y() > iLastY);  // stacked from the top
      iLastY = r->y();
    }
    QCOMPARE(xNames, (QStringList{"frCl0", "frCl1", "frCl2"}));
    QCOMPARE(f->chart->graph(1)->pen().color(), TfrBaseChart::ColourF(0));
    QCOMPARE(f->chart->graph(2)->pen().color(), TfrBaseChart::ColourF(1));
    f->SeriesDataSetP(2, TSeriesData::Create(7, "DE0000000007", "Seven"));
    const TSeriesData x = f->xSeriesDataGetF(2);
    QCOMPARE(x.iRate, 7);
    QCOMPARE(x.sIsin, QString("DE0000000007"));
    QCOMPARE(x.sDesc, QString("Seven"));
    QCOMPARE(f->chart->graph(2)->name(), QString("Seven"));
    QCOMPARE(f->xSeriesDataGetF(1).sDesc, QString("cbx"));
    QCOMPARE(f->xSeriesDataGetF(1).iRate, 0);
    // the name takes the room the value columns leave: a long one is cut
    // there, and whole in a row as wide as the row says it wants
    auto xRow = std::make_unique<TfrChartLegend>(nullptr, f->LegendColumns());
    xRow->SetDescription("A rather long description of a rate");
    xRow->show();
    xRow->resize(200, 24);
    QApplication::processEvents();
    QVERIFY(xRow->cbxVisible->geometry().right() < xRow->lbValue->RectInParentF().left());
    QVERIFY(xRow->cbxVisible->text() != xRow->Description());
    xRow->resize(xRow->WidthWantedF(), 24);
    QApplication::processEvents();
    QCOMPARE(xRow->cbxVisible->text(), xRow->Description());
    // what it wants follows a new name, a larger font of the desktop, the
    // italics of a stale rate and the mark of a line of closes
    xRow->SetDescription("Another, somewhat longer description of a rate");
    QVERIFY(xRow->WidthWantedF() > 0);
    QFont xLarger = xRow->font();
    xLarger.setPointSizeF(xLarger.pointSizeF() * 1.5);
    xRow->setFont(xLarger);
    xRow->SetStatus("last close long ago", true);
    xRow->SetPriceOnlyP(true);
    xRow->resize(xRow->WidthWantedF(), 24);
    QApplication::processEvents();
    QCOMPARE(xRow->cbxVisible->text(), xRow->Description() + TfrChartLegend::sPriceOnlyMark);
    // hiding and showing a series by its row
    f->LegendRowF(3)->lbValue->SetTextP("kept");
    f->LegendRowF(3)->cbxVisible->setChecked(false);
    QVERIFY(!f->chart->graph(3)->visible());
    f->LegendRowF(3)->cbxVisible->setChecked(true);
    QVERIFY(f->chart->graph(3)->visible());
    QCOMPARE(f->LegendRowF(3)->lbValue->Text(), QString("kept"));
    // unique names fill gaps; after a reset the numbers start again
    delete f->LegendRowF(2);
    QCOMPARE(sComponentNameUniqueF(f, "frCl"), QString("frCl1"));
    f->TfrBaseChart::ChartInitP();
    QCOMPARE(f->saLegend->layLegend->findChildren<TfrChartLegend*>().size(), 0);
    f->xSeriesAddF();
    QCOMPARE(f->LegendRowF(1)->objectName(), QString("frCl0"));
  }

  void noTemplate() {
    frChartAbs->chart->clearGraphs();
    QVERIFY_THROWS_EXCEPTION(EOwnUnexpected, frChartAbs->xSeriesAddF());
  }

  void absoluteFromDatabase() {
    ExecOnP(dmMain->DbFull(), "insert into RateValue (Rate, Date, Close) values (2, '2016-01-06', null)");
    TLogScope xLog;
    frChartAbs->ChartInitP();
    QCOMPARE(Titles(frChartAbs), (QStringList{"A", "C", "", "B"}));  // the order written; rate 99 is missing
    QCOMPARE(frChartAbs->LegendRowF(3)->Description(), QString("cbx"));
    QCOMPARE(frChartAbs->xSeriesDataGetF(3).iRate, 0);
    // no cursor day yet: no number either
    QCOMPARE(Labels(frChartAbs), (QStringList{"no data", "\u2013", "no data", "\u2013"}));
    QVERIFY(!frChartAbs->xCcIs->Placed());
    QCOMPARE(frChartAbs->xCcIs->TextValue(), QString());
    QCOMPARE(frChartAbs->chart->graph(2)->data()->size(), 250);
    QCOMPARE(frChartAbs->chart->graph(1)->data()->size(), 0);
    // a NULL close is a point without a value (the line breaks there), never a price of 0
    QCOMPARE(frChartAbs->chart->graph(4)->data()->size(), 2);
    QVERIFY(std::isnan(frChartAbs->chart->graph(4)->data()->at(1)->value));
    QVERIFY(xLog.xCapture.Contains("chart init frChartAbs"));
    QVERIFY(xLog.xCapture.Contains("chartabs: data update"));
    frChartAbs->SeriesDataUpdateP();
    frChartAbs->SeriesDataUpdateP();
    QCOMPARE(frChartAbs->chart->graph(2)->data()->size(), 250);  // no duplicates
    QCOMPARE(dmMain->ConnectCount(), 0);

    // the analysis cursor reads the close of its day, or the last one before it
    frChartAbs->SetBottomAxisAuto(false);
    frChartAbs->chart->xAxis->setRange(EncodeDate(2014, 12, 1), EncodeDate(2016, 2, 1));
    frChartAbs->xCcIs->SetXValue(EncodeDate(2016, 1, 4));
    QCOMPARE(Labels(frChartAbs), (QStringList{"no data", "349", "no data", "12.5"}));
    QCOMPARE(frChartAbs->xCcIs->TextValue(), "Analyse cursor at " + DateToStr(EncodeDate(2016, 1, 4)));
    frChartAbs->xCcIs->SetXValue(EncodeDate(2015, 1, 10));
    QCOMPARE(Labels(frChartAbs), (QStringList{"no data", "109", "no data", "\u2013"}));  // before B's first close
    ExecOnP(dmMain->DbFull(), "update RateValue set Close = 12.3456 where Rate = 2");
    frChartAbs->xCcIs->SetXValue(EncodeDate(2016, 1, 7));
    frChartAbs->SeriesDataUpdateP();  // a reload shows the values at the cursor's day, not the last close
    QCOMPARE(Labels(frChartAbs), (QStringList{"no data", "349", "no data", "12.35"}));
  }

  // Rows stored on days that cannot be (by an older version, another
  // program): left out and named once, and no other line loses a point.
  void impossibleStoredDays() {
    ExecOnP(dmMain->DbFull(), "insert into RateValue (Rate, Date, Close) values (2, '11476-08-15', 99), (2, '1899-12-31', 98), "
                              "(2, '2100-01-04', 97), (2, '2016-xx-05', 96), (3, '9999-12-31', 95)");
    TLogScope xLog;
    frChartAbs->ChartInitP();
    frChartAbs->SeriesDataUpdateP();
    QCOMPARE(frChartAbs->chart->graph(2)->data()->size(), 250);  // C
    QCOMPARE(frChartAbs->chart->graph(4)->data()->size(), 1);    // B: only 2016-01-04
    QCOMPARE(frChartAbs->chart->graph(4)->data()->at(0)->value, 12.5);
    QVERIFY(xLog.xCapture.IndexOf("B (DE0000000002): 4 stored close(s) on days that cannot be (the first on \"11476-08-15\")") >= 0);
    QCOMPARE(xLog.xCapture.Texts().filter("stored close(s) on days that cannot be").size(), 2);  // once per rate, not per reload
  }

  void emptyTree() {
    ExecOnP(dmMain->DbFull(), "delete from QvnTree");
    TLogScope xLog;
    frChartAbs->ChartInitP();
    frChartRel->ChartInitP();
    QCOMPARE(frChartAbs->SeriesCount(), 1);
    QCOMPARE(frChartRel->SeriesCount(), 1);
    QVERIFY(xLog.xCapture.Contains("chartabs: data update"));
    QVERIFY(frChartAbs->saLegend->layLegend->findChildren<TfrChartLegend*>().isEmpty());
    // a hint instead of cursors with dates from nowhere
    frChartAbs->PeriodSetP(12);
    for (TfrBaseChart* f : {static_cast<TfrBaseChart*>(frChartAbs), static_cast<TfrBaseChart*>(frChartRel)}) {
      QCOMPARE(f->HintText(), QString("No rates to show \u2014 Ctrl+2 chooses rates"));
      for (const auto& c : f->xKxChart->Cursors()) QVERIFY(!c->Bar()->isVisible() && !(c->Caption() && c->Caption()->isVisible()));
    }
  }

  void relativeMirror() {
    TLogScope xLog;
    frChartAbs->ChartInitP();
    frChartRel->ChartInitP();
    QCOMPARE(frChartRel->SeriesCount(), frChartAbs->SeriesCount());
    QCOMPARE(Titles(frChartRel), (QStringList{"A", "C", "cbx", "B"}));  // the missing rate's row text becomes a title here
    for (int i = 1; i < frChartAbs->SeriesCount(); ++i) {
      QCOMPARE(frChartRel->xSeriesDataGetF(i).sDesc, frChartAbs->xSeriesDataGetF(i).sDesc);
      QCOMPARE(frChartRel->chart->graph(i)->pen().color(), frChartAbs->chart->graph(i)->pen().color());
    }
    QCOMPARE(xLog.xCapture.IndexOf("ser cnt mismatch"), -1);
    QVERIFY(!Labels(frChartRel).contains("Value"));  // never the design text once built
    // reference on 2015-01-11 (close 110): every point is 100 * y / 110 - 100
    frChartRel->SetBottomAxisAuto(false);
    frChartRel->chart->xAxis->setRange(EncodeDate(2015, 1, 1), EncodeDate(2016, 1, 10));
    QCOMPARE(frChartAbs->chart->xAxis->range(), frChartRel->chart->xAxis->range());  // one time range
    frChartRel->xCc100->SetXValue(EncodeDate(2015, 1, 11));
    const QCPGraph* g = frChartRel->chart->graph(2);
    QCOMPARE(g->data()->size(), 250);
    QCOMPARE(TKxGraph::dShownF(g, g->data()->at(0)->value), 100 * 100 / 110.0 - 100);
    QCOMPARE(frChartRel->xCc100->TextValue(), DateToStr(EncodeDate(2015, 1, 11)) + " is 100% ref.");
    QCOMPARE(frChartRel->chart->graph(4)->data()->size(), 0);  // B has no close on or before the reference day
    frChartRel->xCcDiff->SetXValue(EncodeDate(2015, 1, 1));
    QCOMPARE(Labels(frChartRel), (QStringList{"no data", FormatFloat("+0;-0", 100 * 100 / 110.0 - 100) + "%", "no data", "n/a"}));
    // moving the reference re-bases the legend at once
    frChartRel->xCcDiff->SetXValue(EncodeDate(2015, 9, 1));  // close 343
    frChartRel->xCc100->SetXValue(EncodeDate(2015, 3, 1));   // close 159
    QCOMPARE(Labels(frChartRel)[1], FormatFloat("+0;-0", 343 * 100 / 159.0 - 100) + "%");
    frChartRel->xCc100->SetXValue(EncodeDate(2016, 1, 5));  // B's single close 12.5 is the base: 0 %
    QCOMPARE(Labels(frChartRel)[3], QString("\u2013"));  // the analysis day lies before B's first close
  }

  void analysisCursorsShareTheDay() {
    frChartAbs->ChartInitP();
    frChartRel->ChartInitP();
    frChartAbs->PeriodSetP(12);
    QCOMPARE(frChartRel->chart->xAxis->range(), frChartAbs->chart->xAxis->range());
    QCOMPARE(frChartAbs->xCcIs->XValue(), EncodeDate(2016, 1, 4));  // the last close day
    QCOMPARE(frChartRel->xCcDiff->XValue(), EncodeDate(2016, 1, 4));
    QCOMPARE(frChartRel->xCc100->XValue(), EncodeDate(2015, 1, 4));  // first close on or after 4 Jan 2015
    // placed by program, by keys or by dragging: the other one names the same day
    frChartAbs->xCcIs->SetXValue(EncodeDate(2015, 6, 1));
    QCOMPARE(frChartRel->xCcDiff->XValue(), EncodeDate(2015, 6, 1));
    frChartRel->xCcDiff->PartKeyDown(Qt::Key_Right, Qt::NoModifier);
    QCOMPARE(frChartAbs->xCcIs->XValue(), EncodeDate(2015, 6, 2));
    frChartAbs->xCcIs->PartKeyDown(Qt::Key_End, Qt::NoModifier);
    QCOMPARE(frChartRel->xCcDiff->XValue(), EncodeDate(2016, 1, 4));
    frChartAbs->chart->replot();
    const double dX = frChartAbs->xCcIs->XPos();
    frChartAbs->xCcIs->PartMouseDown(QPointF(dX, 3));
    frChartAbs->xCcIs->PartMouseMove(QPointF(dX - 200, 3));
    frChartAbs->xCcIs->PartMouseUp();
    QVERIFY(frChartAbs->xCcIs->XValue() < EncodeDate(2016, 1, 4));
    QCOMPARE(frChartRel->xCcDiff->XValue(), frChartAbs->xCcIs->XValue());
    QCOMPARE(frChartRel->xCcDiff->TextValue(), frChartAbs->xCcIs->TextValue());
  }

  // A value wider than its column's sample widens the column in every row
  // and in the header: the number is shown whole, never cut at the left.
  void hugeValuesShownWhole() {
    ExecOnP(dmMain->DbFull(), "update RateValue set Close = 123456789.5 where Rate = 3 and Date = '2015-06-01'");
    frChartAbs->ChartInitP();
    frChartRel->ChartInitP();
    frChartRel->SetBottomAxisAuto(false);
    frChartRel->chart->xAxis->setRange(EncodeDate(2015, 1, 1), EncodeDate(2016, 1, 10));
    frChartRel->xCc100->SetXValue(EncodeDate(2015, 1, 11));  // close 110
    frChartAbs->xCcIs->SetXValue(EncodeDate(2015, 6, 1));
    QCOMPARE(frChartAbs->LegendRowF(2)->lbValue->Text(), QString("123456789.5"));
    QCOMPARE(frChartRel->LegendRowF(2)->lbValue->Text(), FormatFloat("+0;-0", 123456789.5 * 100 / 110.0 - 100) + "%");
    for (TfrBaseChart* f : {static_cast<TfrBaseChart*>(frChartAbs), static_cast<TfrBaseChart*>(frChartRel)}) {
      const TfrChartLegend* r = f->LegendRowF(2);
      const TKxLabelCell* x = r->lbValue;
      QVERIFY2(r->wgValues->fontMetrics().horizontalAdvance(x->Text()) <= x->Width(), qPrintable(x->Text()));
      for (int i = 1; i < f->SeriesCount(); ++i) QCOMPARE(f->LegendRowF(i)->lbValue->Width(), x->Width());  // one column
      QCOMPARE(f->findChild<QLabel*>("hdValue")->width(), x->Width());
    }
  }

  void singleCloseIsAPoint() {
    frChartAbs->ChartInitP();
    frChartRel->ChartInitP();
    frChartRel->xCc100->SetXValue(EncodeDate(2016, 1, 4));  // B's only close is its own base
    for (TfrBaseChart* f : {static_cast<TfrBaseChart*>(frChartAbs), static_cast<TfrBaseChart*>(frChartRel)}) {
      QCOMPARE(f->chart->graph(4)->data()->size(), 1);  // B
      QCOMPARE(f->chart->graph(4)->scatterStyle().shape(), QCPScatterStyle::ssDisc);
      QCOMPARE(f->chart->graph(2)->scatterStyle().shape(), QCPScatterStyle::ssNone);  // C: a line
    }
  }

  // Any number of rates gets colours that can be told apart: no two of the
  // first 40 closer than a clear step in RGB.
  void manyColoursStayDistinct() {
    QList<QColor> x;
    for (int i = 0; i < 40; ++i) x << TfrBaseChart::ColourF(i);
    for (int i = 0; i < x.size(); ++i)
      for (int j = 0; j < i; ++j) {
        const double d = std::hypot(x[i].red() - x[j].red(), x[i].green() - x[j].green(), x[i].blue() - x[j].blue());
        QVERIFY2(d > 20, qPrintable(QString("colours %1 and %2: %3").arg(j).arg(i).arg(d)));
      }
  }

  void legendWidthsStayEqual() {
    frChartAbs->SetLegendWidth(220);
    QApplication::processEvents();
    QTRY_COMPARE(frChartAbs->LegendWidth(), 220);
    QTRY_COMPARE(frChartRel->LegendWidth(), 220);
    frChartRel->SetLegendWidth(180);
    QTRY_COMPARE(frChartAbs->LegendWidth(), 180);
  }
};

QVN_TEST_MAIN(TestCharts)
#include "tst_charts.moc"

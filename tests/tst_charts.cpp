// The chart frames over a small database: series per tree row, legend rows,
// data updates, cursors and the relative mirror.
#include "ChartAbs.h"
#include "ChartRel.h"
#include "DataMain.h"
#include "DbTestUtil.h"
#include "TestBase.h"
#include <QHBoxLayout>

class TestCharts : public QObject {
  Q_OBJECT
  QTemporaryDir xTmp;
  // Owns the window that hosts both chart frames; resetting it in cleanup() deletes the frames as
  // its children, so the frChartAbs and frChartRel globals are nulled right after.
  std::unique_ptr<QWidget> xHost;

  // Starts at 1 because graph 0 exists even with no tree rows (SeriesCount() is 1 after a bare
  // ChartInitP), so each list has one entry per added series.
  QStringList Titles(TfrBaseChart* f) {
    QStringList x;
    for (int i = 1; i < f->SeriesCount(); ++i) x << f->chart->graph(i)->name();
    return x;
  }
  QStringList Labels(TfrBaseChart* f) {
    QStringList x;
    for (int i = 1; i < f->SeriesCount(); ++i) x << f->LegendRowF(i)->lbValue->text();
    return x;
  }

private slots:
  void init() {
    const QString sDb = xTmp.path() + "/charts.db3";
    // Rates 1 to 3 exist in the catalogue; the tree below also names rate 99, which has no
    // catalogue row and so yields a series without data.
    CatalogueCreateP(sDb, {{1, "DE0000000001", "One", "", ""}, {2, "DE0000000002", "Two", "", ""}, {3, "DE0000000003", "Three", "", ""}});
    ExecOnP(sDb, TdmMain::sCreateQvnTree);
    ExecOnP(sDb, "insert into QvnTree values ('', 3, 'C'), ('', 1, 'A'), ('G', 2, 'B'), ('', 99, 'X')");
    // Rate 2 (tree row B) gets a single close, while rate 1 (A) gets none, so the legend shows a
    // one-point series and an empty one.
    ExecOnP(sDb, "insert into RateValue (Rate, Date, Close) values (2, '2016-01-04', 12.5)");
    TSqlConnection c;
    c.Params["Database"] = sDb;
    c.StartTransaction();
    TSqlStatement q(c, "insert into RateValue (Rate, Date, Close) values (3, :d, :c)");
    // 250 daily closes for rate 3 from 2015-01-01, valued 100 to 349: offset 10 is 2015-01-11 with
    // close 110, and the last is 2015-09-07 with close 349, the "349" label in
    // absoluteFromDatabase.
    for (int i = 0; i < 250; ++i) {
      q.BindText("d", sDateToIsoF(EncodeDate(2015, 1, 1) + i));
      q.BindDouble("c", 100 + i);
      q.Execute();
    }
    // All 250 inserts are committed together, on a connection separate from the data module loaded
    // below.
    c.Commit();
    // Each test gets a fresh global data module over the new file; DisconnectP leaves it with no
    // open connection, which the ConnectCount() checks rely on.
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
    // Both frames are shown before the window is exposed, so their init timer can place the
    // relative cursors that relativeCursorsStartAtTheirPixels expects.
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

  void seriesAndRows() {
    TfrChartAbs* f = frChartAbs;
    // The base init runs without reading the tree, so only the template graph remains and new
    // series get placeholder rows ("cbx", "Value").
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
      QCOMPARE(r->lbValue->text(), QString("Value"));
      QApplication::processEvents();
      QVERIFY(r->y() > iLastY);  // stacked from the top
      iLastY = r->y();
    }
    QCOMPARE(xNames, (QStringList{"frCl0", "frCl1", "frCl2"}));
    // Series colours come from the palette in order: series 1 takes entry 0, series 2 entry 1.
    QCOMPARE(f->chart->graph(1)->pen().color(), TfrBaseChart::Palette()[0]);
    QCOMPARE(f->chart->graph(2)->pen().color(), TfrBaseChart::Palette()[1]);
    f->SeriesDataSetP(2, TSeriesData::Create(7, "DE0000000007", "Seven"));
    const TSeriesData x = f->xSeriesDataGetF(2);
    QCOMPARE(x.iRate, 7);
    QCOMPARE(x.sIsin, QString("DE0000000007"));
    QCOMPARE(x.sDesc, QString("Seven"));
    QCOMPARE(f->chart->graph(2)->name(), QString("Seven"));
    QCOMPARE(f->xSeriesDataGetF(1).sDesc, QString("cbx"));
    QCOMPARE(f->xSeriesDataGetF(1).iRate, 0);
    // a row 200 wide has a check box 120 wide
    f->LegendRowF(1)->resize(200, 24);
    QCOMPARE(f->LegendRowF(1)->cbxVisible->width(), 120);
    // hiding and showing a series by its row
    f->LegendRowF(3)->lbValue->setText("kept");
    f->LegendRowF(3)->cbxVisible->setChecked(false);
    QVERIFY(!f->chart->graph(3)->visible());
    f->LegendRowF(3)->cbxVisible->setChecked(true);
    QVERIFY(f->chart->graph(3)->visible());
    QCOMPARE(f->LegendRowF(3)->lbValue->text(), QString("kept"));
    // unique names fill gaps; after a reset the numbers start again
    delete f->LegendRowF(2);
    QCOMPARE(sComponentNameUniqueF(f, "frCl"), QString("frCl1"));
    f->TfrBaseChart::ChartInitP();
    QCOMPARE(f->layLegend->findChildren<TfrChartLegend*>().size(), 0);
    f->xSeriesAddF();
    QCOMPARE(f->LegendRowF(1)->objectName(), QString("frCl0"));
  }

  void noTemplate() {
    frChartAbs->chart->clearGraphs();
    // With graph 0 cleared there is nothing to copy a series from, and adding one throws instead
    // of creating a bare graph.
    QVERIFY_THROWS_EXCEPTION(EOwnUnexpected, frChartAbs->xSeriesAddF());
  }

  void absoluteFromDatabase() {
    TLogScope xLog;
    frChartAbs->ChartInitP();
    QCOMPARE(Titles(frChartAbs), (QStringList{"A", "C", "", "B"}));  // Parent, then Rate; rate 99 is missing
    QCOMPARE(frChartAbs->LegendRowF(3)->Description(), QString("cbx"));
    QCOMPARE(frChartAbs->xSeriesDataGetF(3).iRate, 0);
    // The row with no data in the database reads "no data", the 250-close series shows its last
    // close 349, and B shows its only close 12.5.
    QCOMPARE(Labels(frChartAbs), (QStringList{"no data", "349", "no data", "12.5"}));
    QCOMPARE(frChartAbs->chart->graph(2)->data()->size(), 250);
    QCOMPARE(frChartAbs->chart->graph(1)->data()->size(), 0);
    QVERIFY(xLog.xCapture.Contains("chart init frChartAbs"));
    QVERIFY(xLog.xCapture.Contains("chartabs: data update"));
    // Calling the update twice more must replace points, not append them, so the count stays 250.
    frChartAbs->SeriesDataUpdateP();
    frChartAbs->SeriesDataUpdateP();
    QCOMPARE(frChartAbs->chart->graph(2)->data()->size(), 250);  // no duplicates
    QCOMPARE(dmMain->ConnectCount(), 0);

    // the analysis cursor reads the values at its date
    frChartAbs->chart->replot();
    // The cursor needs a replotted axis before a date can become a position; at 2016-01-04 only B
    // has a close.
    frChartAbs->xCcIs->SetXValue(EncodeDate(2016, 1, 4));
    QCOMPARE(frChartAbs->LegendRowF(4)->lbValue->text(), QString("12.5"));
    QCOMPARE(frChartAbs->LegendRowF(1)->lbValue->text(), QString("no data"));
    QCOMPARE(frChartAbs->xCcIs->TextValue(), "Analyse cursor at " + DateToStr(frChartAbs->xCcIs->XValue()));
    // After the data is reloaded, a close of 12.3456 is shown rounded to two decimals.
    ExecOnP(dmMain->DbFull(), "update RateValue set Close = 12.3456 where Rate = 2");
    frChartAbs->SeriesDataUpdateP();
    frChartAbs->xCcIs->SetXValue(EncodeDate(2016, 1, 4));
    QCOMPARE(frChartAbs->LegendRowF(4)->lbValue->text(), QString("12.35"));
  }

  void emptyTree() {
    // Rows are removed through the data module's own database, so both frames rebuild from an
    // empty tree and keep just the template graph.
    ExecOnP(dmMain->DbFull(), "delete from QvnTree");
    TLogScope xLog;
    frChartAbs->ChartInitP();
    frChartRel->ChartInitP();
    QCOMPARE(frChartAbs->SeriesCount(), 1);
    QCOMPARE(frChartRel->SeriesCount(), 1);
    QVERIFY(xLog.xCapture.Contains("chartabs: data update"));
    QVERIFY(frChartAbs->layLegend->findChildren<TfrChartLegend*>().isEmpty());
  }

  void relativeMirror() {
    TLogScope xLog;
    frChartAbs->ChartInitP();
    frChartRel->ChartInitP();
    QCOMPARE(frChartRel->SeriesCount(), frChartAbs->SeriesCount());
    // Unlike the absolute frame's blank title, the relative frame names the missing rate's series
    // after its legend text.
    QCOMPARE(Titles(frChartRel), (QStringList{"A", "C", "cbx", "B"}));  // the missing rate's row text becomes a title here
    for (int i = 1; i < frChartAbs->SeriesCount(); ++i) {
      QCOMPARE(frChartRel->xSeriesDataGetF(i).sDesc, frChartAbs->xSeriesDataGetF(i).sDesc);
      QCOMPARE(frChartRel->chart->graph(i)->pen().color(), frChartAbs->chart->graph(i)->pen().color());
    }
    QCOMPARE(xLog.xCapture.IndexOf("ser cnt mismatch"), -1);
    // the time axis followed the data, so the placed analysis cursor showed the values at its new date
    QCOMPARE(Labels(frChartRel)[0], QString("Value"));  // no points: label kept
    // reference on 2015-01-11 (close 110): every point is 100 * y / 110 - 100
    frChartRel->chart->xAxis->setRange(EncodeDate(2015, 1, 1), EncodeDate(2015, 9, 7));
    frChartRel->SetBottomAxisAuto(false);
    frChartRel->chart->replot();
    frChartRel->xCc100->SetXValue(EncodeDate(2015, 1, 11));
    // The reference is read from the absolute series at the cursor's date; on 2015-01-11 that is
    // 110, so the first close 100 maps to 100 * 100 / 110 - 100, about -9.09.
    const double dRef = TKxChart::dSerValueGetInterpolatedF(frChartAbs->chart->graph(2), frChartRel->xCc100->XValue());
    const QCPGraph* g = frChartRel->chart->graph(2);
    QCOMPARE(g->data()->size(), 250);
    QCOMPARE(g->data()->at(0)->value, 100 * 100 / dRef - 100);
    QVERIFY(frChartRel->xCc100->TextValue().endsWith(" is 100% ref."));
    QCOMPARE(frChartRel->chart->graph(4)->data()->size(), 1);  // B's single close: 0 % everywhere
    frChartRel->xCcDiff->SetXValue(EncodeDate(2015, 1, 1));
    // Percent labels round to whole numbers with an explicit sign, so -9.09 is shown as "-9%".
    QCOMPARE(frChartRel->LegendRowF(2)->lbValue->text(), FormatFloat("+0;-0", 100 * 100 / dRef - 100) + "%");
    QCOMPARE(frChartRel->LegendRowF(4)->lbValue->text(), QString("+0%"));
    QCOMPARE(frChartRel->LegendRowF(1)->lbValue->text(), QString("Value"));  // no points: label kept
  }

  void cursorsFollowOnlyWhileDragged() {
    frChartAbs->ChartInitP();
    frChartRel->ChartInitP();
    for (TfrBaseChart* f : {static_cast<TfrBaseChart*>(frChartAbs), static_cast<TfrBaseChart*>(frChartRel)}) {
      f->chart->xAxis->setRange(EncodeDate(2015, 1, 1), EncodeDate(2016, 1, 10));
      f->SetBottomAxisAuto(false);
      f->chart->replot();
    }
    frChartRel->xCcDiff->SetXPos(50);
    // Placing a cursor by program leaves the linked cursor in the other frame where it is.
    frChartAbs->xCcIs->SetXPos(200);  // placed by program: the other stays
    QCOMPARE(frChartRel->xCcDiff->XPos(), 50.0);
    frChartAbs->xCcIs->PartMouseDown(QPointF(3, 3));
    // A 20-pixel drag from 200 moves this cursor to 220, and the linked cursor jumps to the same
    // 220.
    frChartAbs->xCcIs->PartMouseMove(QPointF(23, 3));  // dragged: the other follows
    QCOMPARE(frChartRel->xCcDiff->XPos(), 220.0);
    frChartAbs->xCcIs->PartMouseUp();
    // The arrow key moves only the relative cursor (to 221); the absolute one stays at 220 because
    // nothing is being dragged.
    frChartRel->xCcDiff->PartKeyDown(Qt::Key_Right, Qt::NoModifier);
    QCOMPARE(frChartAbs->xCcIs->XPos(), 220.0);
    frChartRel->xCcDiff->PartMouseDown(QPointF(3, 3));
    frChartRel->xCcDiff->PartMouseMove(QPointF(13, 3));
    // Dragging the relative cursor 10 pixels from 221 brings both to 231, so linking works in both
    // directions.
    QCOMPARE(frChartAbs->xCcIs->XPos(), 231.0);
    frChartRel->xCcDiff->PartMouseUp();
  }

  void legendWidthsStayEqual() {
    frChartAbs->SetLegendWidth(220);
    QApplication::processEvents();
    // The width reaches the other frame asynchronously, hence the retrying compares.
    QTRY_COMPARE(frChartAbs->LegendWidth(), 220);
    QTRY_COMPARE(frChartRel->LegendWidth(), 220);
    frChartRel->SetLegendWidth(180);
    QTRY_COMPARE(frChartAbs->LegendWidth(), 180);
  }

  void relativeCursorsStartAtTheirPixels() {
    // The init timer places the difference cursor at pixel 300 and the 100% cursor at pixel 100.
    QTRY_COMPARE(frChartRel->xCcDiff->XPos(), 300.0);  // set by the frame's init timer
    QCOMPARE(frChartRel->xCc100->XPos(), 100.0);
  }
};

QVN_TEST_MAIN(TestCharts)
#include "tst_charts.moc"

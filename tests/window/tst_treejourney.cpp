// The rate tree as a user meets it, on the real main window over a temporary
// data folder: every edit survives the end of the program, a save that fails
// leaves the editor intact, the picker's filter stays inside the picker, and
// the user's order is the charts' order, also after a restart.
#include "AppTestUtil.h"
#include "DownloadTestUtil.h"
#include "FakeServer.h"
#include "TestBase.h"
#include <QHeaderView>
#include <QToolButton>
#include <csignal>
#include <unistd.h>

class TestTreeJourney : public QObject {
  Q_OBJECT
  QTemporaryDir xTmp;
  QString sDb;

  static QStringList ChartTitles(TfrBaseChart* f) {
    QStringList x;
    for (int i = 1; i < f->SeriesCount(); ++i) x << f->chart->graph(i)->name();
    return x;
  }
  static void Restart(const QString& sDb) {
    AppStopP();
    AppStartP(sDb);
  }
  static void SelectTop(int i) { frConfRate->tvw->setCurrentItem(frConfRate->tvw->topLevelItem(i)); }
  // Shortcuts reach only the active window.
  static void Activate() {
    fmMain->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(fmMain));
  }

private slots:
  void init() {
    sDb = xTmp.path() + "/tree.db3";
    ErrorBoxes().clear();
  }
  void cleanup() { AppStopP(); }

  void editsSurviveEveryEnd_data() {
    QTest::addColumn<QString>("end");
    QTest::newRow("close button") << "close";
    QTest::newRow("SIGTERM") << "signal";
  }
  void editsSurviveEveryEnd() {
    QFETCH(QString, end);
    AppDbCreateP(sDb, {{"", 1, "SAP"}, {"", 2, "Siemens"}, {"", 3, "Apple"}});
    AppStartP(sDb);
    TApplication::Instance()->SetMainForm(fmMain);
    fmMain->acConfRate->Execute();
    Activate();
    SelectTop(0);
    QTest::keyClick(frConfRate->tvw, Qt::Key_Delete);
    QCOMPARE(TopItems(), (QStringList{"Siemens", "Apple"}));
    if (end == "signal") {
      TApplication::Instance()->CloseMainFormOnSignals();  // as the program does at its start
      ::kill(::getpid(), SIGTERM);  // the program closes its main window as the user would
    }
    else
      fmMain->close();
    QTRY_COMPARE(StoredTree(sDb), QString("/2/Siemens;/3/Apple"));
    TApplication::Instance()->SetMainForm(nullptr);
    Restart(sDb);
    QCOMPARE(TopItems(), (QStringList{"Siemens", "Apple"}));
  }

  void deleteCanBeUndone() {
    AppDbCreateP(sDb, {{"", 1, "SAP"}, {"", 2, "Siemens"}});
    AppStartP(sDb);
    fmMain->acConfRate->Execute();
    SelectTop(0);
    frConfRate->acDelete->Execute();
    Activate();
    QTest::keySequence(frConfRate->tvw, QKeySequence::Undo);
    QCOMPARE(TopItems(), (QStringList{"SAP", "Siemens"}));
    SelectTop(1);
    frConfRate->acDelete->Execute();
    fmMain->acChart->Execute();  // leaving the editor: the delete is for good
    QCOMPARE(StoredTree(sDb), QString("/1/SAP"));
    fmMain->acConfRate->Execute();
    QVERIFY(!frConfRate->acUndo->isEnabled());
  }

  void firstRateOnAnEmptyTree() {
    AppDbCreateP(sDb, {});
    AppStartP(sDb);
    fmMain->acChart->Execute();  // the charts first, with nothing in them
    fmMain->acConfRate->Execute();
    QCOMPARE(fmMain->FrameActive(), frRateAdd);  // no rates: straight into the picker
    QTest::keyClicks(frRateAdd->edDesc, "SAP");
    QCOMPARE(frRateAdd->edDesc->text(), QString("SAP"));  // no placeholder in front of it
    QCOMPARE(frRateAdd->xGrid->rowCount(), 1);
    QTest::mouseClick(frRateAdd->SpeedButton1, Qt::LeftButton);  // adds the highlighted row
    QCOMPARE(TopItems(), QStringList{"SAP SE"});
    QTest::mouseClick(frRateAdd->SpeedButton1, Qt::LeftButton);  // a second click adds nothing
    QCOMPARE(frRateAdd->lbHint->text(), QString("DE0007164600 is already in your tree"));
    QCOMPARE(TopItems(), QStringList{"SAP SE"});
    fmMain->acChart->Execute();
    QCOMPARE(ChartTitles(frChartAbs), QStringList{"SAP SE"});
    QCOMPARE(frChartAbs->LegendRowF(1)->lbValue->Text(), FormatFloat("0.##", 39));  // 10 * 1 + 29, the last close
    Restart(sDb);
    QCOMPARE(TopItems(), QStringList{"SAP SE"});
  }

  void failedSaveKeepsTheEditor() {
    AppDbCreateP(sDb, {{"", 1, "SAP"}, {"", 2, "Siemens"}});
    AppStartP(sDb);
    fmMain->acConfRate->Execute();
    SelectTop(0);
    frConfRate->acDelete->Execute();
    dmMain->dbConnection.Close();
    dmMain->dbConnection.Params["BusyTimeout"] = "200";
    TSqlConnection xOther;  // another program holds the write lock
    xOther.Params["Database"] = sDb;
    xOther.StartTransaction();
    QTest::mouseClick(qobject_cast<QToolButton*>(frConfRate->tbrConfRate->widgetForAction(frConfRate->acDone)), Qt::LeftButton);
    QCOMPARE(ErrorBoxes().size(), 1);
    QVERIFY2(ErrorBoxes()[0].startsWith("The rate tree could not be saved: database is locked"), qPrintable(ErrorBoxes()[0]));
    QCOMPARE(fmMain->FrameActive(), frConfRate);  // still there, with the edit
    QVERIFY(frConfRate->isVisible());
    QCOMPARE(TopItems(), QStringList{"Siemens"});
    fmMain->xChartBar->acX1Y->Execute();  // a period without charts does nothing
    fmMain->acChart->Execute();  // tried again, still locked: nothing else happens
    QCOMPARE(ErrorBoxes().size(), 2);
    QCOMPARE(fmMain->FrameActive(), frConfRate);
    xOther.Rollback();
    fmMain->acChart->Execute();
    QCOMPARE(fmMain->FrameActive(), fmMain->frKxFrDual);
    QCOMPARE(StoredTree(sDb), QString("/2/Siemens"));
    QCOMPARE(ChartTitles(frChartAbs), QStringList{"Siemens"});
    fmMain->xChartBar->acX1Y->Execute();
  }

  void interruptedRewriteKeepsTheOldTree() {
    AppDbCreateP(sDb, {{"", 1, "SAP"}, {"", 2, "Siemens"}});
    // every insert into the tree fails after the rewrite has emptied it
    ExecOnP(sDb, "create table Gone (x)");
    ExecOnP(sDb, "create trigger TreeIns after insert on QvnTree begin insert into Gone values (1); end");
    ExecOnP(sDb, "drop table Gone");
    AppStartP(sDb);
    QCOMPARE(dmMain->dbConnection.ScalarF("PRAGMA journal_mode").toString(), QString("delete"));  // a rollback can undo
    fmMain->acConfRate->Execute();
    SelectTop(0);
    frConfRate->acDelete->Execute();
    fmMain->acChart->Execute();
    QCOMPARE(ErrorBoxes().size(), 1);
    QCOMPARE(StoredTree(sDb), QString("/1/SAP;/2/Siemens"));
    QCOMPARE(fmMain->FrameActive(), frConfRate);
  }

  void discardLeavesWithoutSaving() {
    AppDbCreateP(sDb, {{"", 1, "SAP"}, {"", 2, "Siemens"}});
    AppStartP(sDb);
    fmMain->acConfRate->Execute();
    SelectTop(0);
    frConfRate->acDelete->Execute();
    frConfRate->acDiscard->Execute();
    QCOMPARE(TopItems(), (QStringList{"SAP", "Siemens"}));
    fmMain->acChart->Execute();
    QCOMPARE(StoredTree(sDb), QString("/1/SAP;/2/Siemens"));
  }

  void pickerFilterStaysInThePicker() {
    AppDbCreateP(sDb, {{"", 1, "SAP"}});
    ExecOnP(sDb, "update Rate set DateMin = null, DateMax = null where Rate = 1");
    // the first source fails, the second try goes to the other one
    TFakeServer xSrv([](const httplib::Request& req, httplib::Response& res) {
      if (req.path == "/ratevalue") {
        res.status = 500;
        return;
      }
      res.set_content(std::string("Date,Open,High,Low,Close,Volume,Adj Close\n2016-01-04,1,1,1,7.5,1,7.5\n"), "text/csv");
    });
    SourcesIniUseP(xTmp.path() + "/q.ini", xSrv.Url());
    TLogScope xLog;
    AppStartP(sDb);  // loading the tree starts the download
    fmMain->acConfRate->Execute();
    frConfRate->acAddRate->Execute();
    frRateAdd->edDesc->setText("Apple");  // a filter that hides SAP while the second try is queued
    QCOMPARE(frRateAdd->xGrid->rowCount(), 1);
    QVERIFY(fDownloadsDoneF());
    QCOMPARE(xLog.xCapture.IndexOf("rate [DE0007164600] not found (get)"), -1);
    QVERIFY(xLog.xCapture.Contains("rate [DE0007164600]: 1 values"));
    QCOMPARE(ScalarOnF(sDb, "select Close from RateValue where Rate = 1 and Date = '2016-01-04'").toDouble(), 7.5);
    delete xIni;
    xIni = nullptr;
  }

  void userOrderIsTheChartsOrder() {
    AppDbCreateP(sDb, {{"", 1, "SAP"}, {"", 2, "Siemens"}, {"", 3, "Apple"}});
    AppStartP(sDb);
    fmMain->acChart->Execute();
    const QColor xSiemens = frChartAbs->chart->graph(2)->pen().color();
    fmMain->acConfRate->Execute();
    Activate();
    SelectTop(2);
    QTest::keyClick(frConfRate->tvw, Qt::Key_Up, Qt::ControlModifier);
    SelectTop(0);
    frConfRate->acDelete->Execute();
    fmMain->acChart->Execute();
    QCOMPARE(ChartTitles(frChartAbs), (QStringList{"Apple", "Siemens"}));
    QCOMPARE(ChartTitles(frChartRel), (QStringList{"Apple", "Siemens"}));
    // colours stay with their rates, and no two rates share one
    QCOMPARE(frChartAbs->chart->graph(2)->pen().color(), xSiemens);
    QVERIFY(frChartAbs->chart->graph(1)->pen().color() != xSiemens);
    QCOMPARE(frChartRel->chart->graph(2)->pen().color(), xSiemens);
    QCOMPARE(frChartAbs->LegendRowF(2)->rectColor->xColor, xSiemens);
    Restart(sDb);
    QCOMPARE(TopItems(), (QStringList{"Apple", "Siemens"}));
    fmMain->acChart->Execute();
    QCOMPARE(ChartTitles(frChartAbs), (QStringList{"Apple", "Siemens"}));
  }

  void pickerKeys_data() {
    QTest::addColumn<QString>("keys");  // what the user does, in order
    QTest::addColumn<QString>("frame");  // where the user ends up
    QTest::addColumn<QString>("isin");   // the ISIN edit at the end
    QTest::addColumn<QStringList>("tree");
    QTest::newRow("Esc goes back to the tree") << "esc" << "frConfRate" << "" << QStringList{"SAP"};
    // the catalogue by name: Apple, Münchener Rück, SAP, Siemens, TotalEnergies
    QTest::newRow("Down copies the row") << "grid down" << "frRateAdd" << "DE0008430026" << QStringList{"SAP"};
    QTest::newRow("Enter on a row adds it") << "grid down enter" << "frRateAdd" << "DE0008430026"
                                           << QStringList{"SAP", "Münchener Rückversicherungs-Ges. AG"};
    QTest::newRow("a long name and Enter") << "desc:versicherungs-Ges._AG enter" << "frRateAdd" << ""
                                          << QStringList{"SAP", "Münchener Rückversicherungs-Ges. AG"};
    QTest::newRow("Down from the search field, Enter") << "desc:SE down enter" << "frRateAdd" << ""
                                                      << QStringList{"SAP", "TotalEnergies SE"};
    QTest::newRow("the next add goes the same way") << "desc:SE down enter desc:apple enter esc" << "frConfRate" << ""
                                                   << QStringList{"SAP", "TotalEnergies SE", "Apple Inc."};
    QTest::newRow("the highlighted rate already in the tree") << "desc:SE enter" << "frRateAdd" << ""
                                                             << QStringList{"SAP"};
    QTest::newRow("an ISIN not in the catalogue") << "type:XX0000000000 enter" << "frRateAdd" << "XX0000000000"
                                                 << QStringList{"SAP"};
    QTest::newRow("an ISIN already in the tree") << "type:DE0007164600 enter" << "frRateAdd" << "DE0007164600"
                                                << QStringList{"SAP"};
  }
  void pickerKeys() {
    QFETCH(QString, keys);
    QFETCH(QString, frame);
    QFETCH(QString, isin);
    QFETCH(QStringList, tree);
    AppDbCreateP(sDb, {{"", 1, "SAP"}});
    AppStartP(sDb);
    fmMain->acConfRate->Execute();
    frConfRate->acAddRate->Execute();
    Activate();
    TfrRateAdd* p = frRateAdd;
    for (const QString& k : keys.split(' ')) {
      QWidget* xFocus = QApplication::focusWidget() ? QApplication::focusWidget() : p->sgdRate;
      if (k == "esc") QTest::keyClick(xFocus, Qt::Key_Escape);
      if (k == "grid") {  // on the first row
        p->sgdRate->setFocus();
        p->sgdRate->setCurrentIndex(p->xGrid->index(0, 0));
      }
      if (k == "down") QTest::keyClick(xFocus, Qt::Key_Down);
      if (k == "enter") QTest::keyClick(xFocus, Qt::Key_Return);
      if (k.startsWith("type:")) {
        p->edIsin->setFocus();
        QTest::keyClicks(p->edIsin, k.mid(5));
      }
      if (k.startsWith("desc:")) {  // after an add the search is selected: typing replaces it
        QCOMPARE(QApplication::focusWidget(), p->edDesc);
        QTest::keyClicks(p->edDesc, k.mid(5).replace('_', ' '));
      }
    }
    QCOMPARE(fmMain->FrameActive()->objectName(), frame);
    if (frame == "frRateAdd") QCOMPARE(p->edIsin->text(), isin);
    QCOMPARE(TopItems(), tree);
    if (keys.startsWith("type:XX")) QCOMPARE(p->lbHint->text(), QString("XX0000000000 is not in the catalogue"));
    if (keys.startsWith("type:DE") || keys == "desc:SE enter")
      QCOMPARE(p->lbHint->text(), QString("DE0007164600 is already in your tree"));
  }

  void pickerHeadersSort() {
    AppDbCreateP(sDb, {{"", 1, "SAP"}});
    AppStartP(sDb);
    fmMain->acConfRate->Execute();
    frConfRate->acAddRate->Execute();
    TfrRateAdd* p = frRateAdd;
    QHeaderView* h = p->sgdRate->horizontalHeader();
    auto fnClick = [&](int iCol) { QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, QPoint(h->sectionViewportPosition(iCol) + 5, 5)); };
    fnClick(1);
    QCOMPARE(p->xGrid->CellF(0, 1), QString("DE0007164600"));
    QCOMPARE(p->xGrid->CellF(4, 1), QString("US0378331005"));
    fnClick(1);
    QCOMPARE(p->xGrid->CellF(0, 1), QString("US0378331005"));
    p->edDesc->setText("se");  // the filter works on the sorted rows
    fnClick(0);
    fnClick(0);  // descending, then
    fnClick(0);  // ascending again
    QStringList x;
    for (int i = 0; i < p->xGrid->rowCount(); ++i) x << p->xGrid->CellF(i, 0);
    QCOMPARE(x, (QStringList{"SAP SE", "TotalEnergies SE"}));
    fnClick(0);
    QCOMPARE(p->xGrid->CellF(0, 0), QString("TotalEnergies SE"));
  }

  void countOnlyOpenConnections() {
    AppDbCreateP(sDb, {});
    TdmMain xDm(nullptr);
    xDm.TdmBase::DataModuleCreate();
    xDm.LoadDbP(sDb);
    xDm.DisconnectP();
    xDm.dbConnection.Params["Database"] = xTmp.path() + "/no/such/folder.db3";  // can never be opened
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, xDm.ConnectP());
    QCOMPARE(xDm.ConnectCount(), 0);
  }
};

QVN_TEST_MAIN(TestTreeJourney)
#include "tst_treejourney.moc"

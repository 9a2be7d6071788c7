// The rate tree editor and the rate picker, hosted by the main window.
#include "AppTestUtil.h"
#include "FakeServer.h"
#include "HttpData.h"
#include "DownloadTestUtil.h"
#include "KxLook.h"
#include "TestBase.h"
#include "DataMain.h"
#include "IniFile.h"
#include "RateAdd.h"
#include <QAccessible>
#include <QToolTip>

class TestRateSelect : public QObject {
  Q_OBJECT
  QTemporaryDir xTmp;
  QString sDb;

private slots:
  void init() {
    sDb = xTmp.path() + "/rs.db3";
    ErrorBoxes().clear();
  }
  void cleanup() { AppStopP(); }

  // Every key of the menus works from every view, the buttons show the way
  // to the other views, and Esc in the picker goes back to where it was
  // opened from.
  void keysFromEveryView_data() {
    QTest::addColumn<QString>("from");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QString>("view");
    QTest::newRow("charts: rate tree") << "charts" << QStringList{"Ctrl+2"} << "tree";
    QTest::newRow("tree: charts") << "tree" << QStringList{"Ctrl+1"} << "charts";
    QTest::newRow("charts: new rate") << "charts" << QStringList{"Ctrl+N"} << "picker";
    QTest::newRow("charts: new rate, Esc") << "charts" << QStringList{"Ctrl+N", "Esc"} << "charts";
    QTest::newRow("tree: new rate, Esc") << "tree" << QStringList{"Ctrl+N", "Esc"} << "tree";
    QTest::newRow("picker from charts: charts") << "charts" << QStringList{"Ctrl+N", "Ctrl+1"} << "charts";
    QTest::newRow("picker from charts: tree") << "charts" << QStringList{"Ctrl+N", "Ctrl+2"} << "tree";
    QTest::newRow("tree: a period") << "tree" << QStringList{"Alt+1"} << "charts";
    QTest::newRow("tree: export data") << "tree" << QStringList{"Ctrl+Shift+E"} << "charts";
  }
  void keysFromEveryView() {
    QFETCH(QString, from);
    QFETCH(QStringList, keys);
    QFETCH(QString, view);
    AppDbCreateP(sDb, {{"", 1, "SAP"}, {"", 2, "Siemens"}});
    AppStartP(sDb);
    fmMain->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(fmMain));
    (from == "charts" ? fmMain->acChart : fmMain->acConfRate)->Execute();
    TChartBar::OnAskExport = [](TfmExport*) { return false; };
    for (const QString& k : keys) {
      QWidget* w = QApplication::focusWidget() ? QApplication::focusWidget() : fmMain;
      QTest::keySequence(w, QKeySequence(k));
    }
    TChartBar::OnAskExport = nullptr;
    const QMap<QString, TfrKx*> xViews = {{"charts", fmMain->frKxFrDual}, {"tree", frConfRate}, {"picker", frRateAdd}};
    QCOMPARE(xViews.key(fmMain->FrameActive()), view);
    QCOMPARE(fmMain->acChart->isVisible(), view != "charts");
    QCOMPARE(fmMain->acConfRate->isVisible(), view != "tree");
  }

  void loadingOrderAndDownloads() {
    AppDbCreateP(sDb, {{"", 5, "A"}, {"", 3, "B"}, {"b", 1, "child"}, {"Z", 2, "orphan"}});
    ExecOnP(sDb, "update Rate set DateMin = null, DateMax = null");
    TFakeServer xSrv([](const httplib::Request&, httplib::Response& res) { res.status = 404; });
    SourcesIniUseP(xTmp.path() + "/q.ini", xSrv.Url());
    TLogScope xLog;
    AppStartP(sDb);
    QCOMPARE(TopItems(), (QStringList{"A", "B"}));  // the order written
    QTreeWidgetItem* xB = frConfRate->tvw->topLevelItem(1);
    QCOMPARE(xB->childCount(), 1);  // the group name matches without regard to ASCII case
    QCOMPARE(xB->child(0)->text(0), QString("child"));
    QCOMPARE(TfrConfRate::sItemIsinF(xB->child(0)), QString("DE0007164600"));
    QCOMPARE(frConfRate->tvw->currentItem(), frConfRate->tvw->topLevelItem(0));
    // one download per loaded row, the hidden one included
    for (const char* s : {"FR0000120271", "US0378331005", "DE0007164600", "DE0007236101"})
      QVERIFY2(xLog.xCapture.IndexOf(QString("rate [%1] get [").arg(s)) >= 0, s);
    while (!xHttpThreadList().isEmpty()) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    QTest::qWait(300);
    while (!xHttpThreadList().isEmpty()) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    delete xIni;
    xIni = nullptr;
  }

  void editingMarksTheTree() {
    AppDbCreateP(sDb, {{"", 1, "SAP"}, {"", 2, "Siemens"}, {"", 3, "Apple"}});
    AppStartP(sDb);
    fmMain->acConfRate->Execute();
    fmMain->SetChangedTree(false);
    frConfRate->tvw->setCurrentItem(nullptr);
    frConfRate->acMoveUp->Execute();  // nothing selected: nothing happens
    QVERIFY(!fmMain->ChangedTree());
    frConfRate->tvw->setCurrentItem(frConfRate->tvw->topLevelItem(0));
    frConfRate->acMoveUp->Execute();  // the first cannot move up, but the tree counts as changed
    QCOMPARE(TopItems(), (QStringList{"SAP", "Siemens", "Apple"}));
    QVERIFY(fmMain->ChangedTree());
    frConfRate->acMoveDown->Execute();
    QCOMPARE(TopItems(), (QStringList{"Siemens", "SAP", "Apple"}));
    frConfRate->tvw->setCurrentItem(frConfRate->tvw->topLevelItem(2));
    frConfRate->acMoveDown->Execute();
    QCOMPARE(TopItems(), (QStringList{"Siemens", "SAP", "Apple"}));
    frConfRate->acMoveUp->Execute();
    QCOMPARE(TopItems(), (QStringList{"Siemens", "Apple", "SAP"}));
    frConfRate->acDelete->Execute();
    QCOMPARE(TopItems(), (QStringList{"Siemens", "SAP"}));
  }

  void rewrite() {
    AppDbCreateP(sDb, {{"", 1, "SAP"}, {"", 2, "Siemens"}});
    AppStartP(sDb);
    fmMain->acConfRate->Execute();
    // a duplicate and an unknown ISIN among the items
    auto xDup = new QTreeWidgetItem(frConfRate->tvw, QStringList{"SAP again"});
    xDup->setData(0, Qt::UserRole + 1, "DE0007164600");
    auto xGone = new QTreeWidgetItem(frConfRate->tvw, QStringList{"Gone"});
    xGone->setData(0, Qt::UserRole + 1, "XX0000000000");
    frConfRate->ChangedP();
    TLogScope xLog;
    fmMain->acChart->Execute();  // hides the editor: the tree is written
    QCOMPARE(StoredTree(sDb), QString("/1/SAP;/2/Siemens"));
    QVERIFY(xLog.xCapture.Contains("rewrite tree"));
    QVERIFY(xLog.xCapture.IndexOf("QvnTreeSave: ") >= 0);
    QVERIFY(xLog.xCapture.Contains("rate [XX0000000000] not found (tree)"));
    QCOMPARE(xLog.xCapture.Texts().filter("rewrite tree").size(), 1);  // one write per switch
  }

  void failedRewriteKeepsTheStoredTree() {
    AppDbCreateP(sDb, {{"", 1, "SAP"}, {"", 2, "Siemens"}});
    AppStartP(sDb);
    fmMain->acConfRate->Execute();
    frConfRate->tvw->setCurrentItem(frConfRate->tvw->topLevelItem(0));
    frConfRate->acDelete->Execute();
    dmMain->dbConnection.Close();
    dmMain->dbConnection.Params["BusyTimeout"] = "200";
    TSqlConnection xOther;  // another program holds the write lock
    xOther.Params["Database"] = sDb;
    xOther.StartTransaction();
    fmMain->acChart->trigger();  // through the guard, as a click would
    xOther.Rollback();
    QCOMPARE(ErrorBoxes().size(), 1);
    QVERIFY2(ErrorBoxes()[0].startsWith("The rate tree could not be saved: database is locked"), qPrintable(ErrorBoxes()[0]));
    QCOMPARE(StoredTree(sDb), QString("/1/SAP;/2/Siemens"));
    QCOMPARE(TopItems(), QStringList{"Siemens"});  // the user's edit is still on the screen
  }

  void emptyTreeOpensThePicker() {
    AppDbCreateP(sDb, {});
    AppStartP(sDb);
    TLogScope xLog;
    fmMain->acConfRate->Execute();
    QCOMPARE(fmMain->FrameActive(), frRateAdd);
    QCOMPARE(frRateAdd->lbHint->text(), QString("Select first rate to compare and click \"Add\" to add"));
    QCOMPARE(frRateAdd->edIsin->text(), QString());  // a placeholder, never content
    QCOMPARE(frRateAdd->edIsin->placeholderText(), QString("Isin."));
    QCOMPARE(frRateAdd->edDesc->placeholderText(), QString("Search name, ISIN or symbol"));
    QCOMPARE(frRateAdd->xGrid->rowCount(), 5);
  }

  // The picker shows what the catalogue says of each rate, by name; the
  // mark of the tree's rates is never cut; an empty list says so at once.
  void pickerShowsTheCatalogue() {
    AppDbCreateP(sDb, {{"", 1, "SAP"}});
    AppStartP(sDb);
    fmMain->acConfRate->Execute();
    frConfRate->acAddRate->Execute();
    TfrRateAdd* p = frRateAdd;
    QAccessibleInterface* xTable = QAccessible::queryAccessibleInterface(p->sgdRate);
    QStringList xHeads;
    for (int c = 0; c < xTable->tableInterface()->columnCount(); ++c)
      xHeads << xTable->tableInterface()->cellAt(0, c)->tableCellInterface()->columnHeaderCells().value(0)->text(QAccessible::Name);
    QCOMPARE(xHeads, QStringList({"Description", "ISIN", "Symbol", "Currency", "Market", "Sector", "Tree"}));
    QStringList xNames, xWant;
    for (int i = 0; i < p->xGrid->rowCount(); ++i) xNames << p->xGrid->CellF(i, 0);
    xWant = ScalarOnF(sDb, "select group_concat(Description, '|') from (select Description from Rate order by lower(Description))")
                .toString().split('|');
    QCOMPARE(xNames, xWant);
    for (int i = 0; i < p->xGrid->rowCount(); ++i)  // the catalogue's letter as a currency code
      QCOMPARE(p->xGrid->CellF(i, 3), p->xGrid->CellF(i, 1).startsWith("US") ? QString("USD") : QString("EUR"));
    const int iMark = p->xGrid->columnCount() - 1;
    QVERIFY(p->sgdRate->columnWidth(iMark) >= p->sgdRate->fontMetrics().horizontalAdvance("in tree") + 8);
    QTest::keyClicks(p->edDesc, "zzq");
    QCOMPARE(p->xGrid->rowCount(), 0);
    QVERIFY2(p->lbHint->text().startsWith("No rate matches \"zzq\""), qPrintable(p->lbHint->text()));
    p->edDesc->clear();
    QCOMPARE(p->lbHint->text(), QString("Select second rate"));
  }

  // A rate's facts, read from the catalogue and the stored closes when the
  // pointer rests on its name in the tree.
  void rateFactsInTheTree() {
    AppDbCreateP(sDb, {{"", 3, "Apple"}});
    ExecOnP(sDb, "update Rate set Symbol = 'AAPL', Market = '' where Rate = 3");
    AppStartP(sDb);
    fmMain->acConfRate->Execute();
    QVERIFY(QTest::qWaitForWindowExposed(fmMain));
    QTreeWidget* t = frConfRate->tvw;
    const QPoint xAt = t->visualItemRect(t->topLevelItem(0)).topLeft() + QPoint(10, 5);
    QHelpEvent e(QEvent::ToolTip, xAt, t->viewport()->mapToGlobal(xAt));
    QApplication::sendEvent(t->viewport(), &e);
    const int n = ScalarOnF(sDb, "select count(*) from RateValue where Rate = 3").toInt();
    const QString sFirst = ScalarOnF(sDb, "select min(Date) from RateValue where Rate = 3").toString();
    const QString sLast = ScalarOnF(sDb, "select max(Date) from RateValue where Rate = 3").toString();
    const QString sWant = QStringList{ScalarOnF(sDb, "select Description from Rate where Rate = 3").toString(),
                                      "ISIN US0378331005 \u00B7 symbol AAPL \u00B7 market none \u00B7 currency USD",
                                      "Quotes from the CSV service, else the quote server",
                                      QString("%1 closes stored, %2 to %3").arg(n).arg(DateToStr(dIsoToDateF(sFirst)),
                                                                                       DateToStr(dIsoToDateF(sLast)))}
                              .join('\n');
    QCOMPARE(QToolTip::text(), sWant);
    QCOMPARE(t->topLevelItem(0)->data(0, Qt::AccessibleDescriptionRole).toString(), sWant);  // for screen readers too
  }

  void pickerAddsRates() {
    AppDbCreateP(sDb, {});
    AppStartP(sDb);
    fmMain->acConfRate->Execute();
    TfrRateAdd* p = frRateAdd;
    // a whole ISIN typed into its edit: that rate, under the catalogue's name
    p->edIsin->setText("DE0007236101");
    QCOMPARE(p->xGrid->rowCount(), 1);
    p->acRateAdd->Execute();
    QCOMPARE(TopItems(), QStringList{"Siemens AG"});
    QCOMPARE(StoredTree(sDb), QString("/2/Siemens AG"));  // kept at once, not when the editor is left
    QCOMPARE(fmMain->FrameActive(), frRateAdd);             // open for the next rate
    QCOMPARE(p->lbHint->text(), QString("Siemens AG added. Select second rate, or \"Done\""));
    const int iMark = p->xGrid->columnCount() - 1;
    QCOMPARE(p->xGrid->CellF(0, iMark), QString("in tree"));
    // greyed, yet readable
    const QColor xMarked = p->xGrid->data(p->xGrid->index(0, 0), Qt::ForegroundRole).value<QBrush>().color();
    QVERIFY(xMarked != QPalette().color(QPalette::Text));
    QVERIFY2(dContrastF(xMarked, QPalette().color(QPalette::Base)) >= 4.5, qPrintable(xMarked.name()));
    p->edDesc->setText("tte");  // only the symbol column holds it
    QCOMPARE(p->xGrid->rowCount(), 1);
    QCOMPARE(p->xGrid->CellF(0, iMark), QString());
    for (const char* s : {"müNCHEN", "munchener", "RUCKVERSICHERUNG"}) {  // without case and accents
      p->edDesc->setText(QString::fromUtf8(s));
      QCOMPARE(p->xGrid->rowCount(), 1);
    }
    p->edIsin->setText("us03");  // part of an ISIN: the highlighted row is added
    QCOMPARE(p->xGrid->rowCount(), 1);
    p->acRateAdd->Execute();
    QCOMPARE(TopItems(), (QStringList{"Siemens AG", "Apple Inc."}));
    QCOMPARE(p->lbHint->text(), QString("Apple Inc. added. Select rate to compare, or \"Done\""));
    // an ISIN in lower case is the same ISIN: found, and known in the tree
    p->edIsin->setText("de0007236101");
    p->acRateAdd->Execute();
    QCOMPARE(p->lbHint->text(), QString("DE0007236101 is already in your tree"));
    p->edDesc->setText("zzz");
    p->acRateAdd->Execute();
    QCOMPARE(p->lbHint->text(), QString("No rate in the catalogue matches \"zzz\""));
    QCOMPARE(TopItems(), (QStringList{"Siemens AG", "Apple Inc."}));
    fmMain->acChart->Execute();
    QVERIFY(!dmMain->qRatePick.Filtered());  // the picker leaves its view unfiltered
    QCOMPARE(dmMain->ConnectCount(), 0);
    QCOMPARE(StoredTree(sDb), QString("/2/Siemens AG;/3/Apple Inc."));
  }
};

QVN_TEST_MAIN(TestRateSelect)
#include "tst_rateselect.moc"

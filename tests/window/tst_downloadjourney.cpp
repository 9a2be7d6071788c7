// Downloads as a user sees them on the real main window: each rate's state
// in the tree and in the legend, the activity bar, Refresh after the source
// comes back, stale rates, and quote files imported into a rate.
#include "AppTestUtil.h"
#include "DownloadTestUtil.h"
#include "FakeServer.h"
#include "FxData.h"
#include "NetTestUtil.h"
#include "ImportPreview.h"
#include "QuoteSources.h"
#include "SourceEdit.h"
#include "QuoteCheckView.h"
#include "QuoteTable.h"
#include <QAccessible>
#include "TestBase.h"
#include <QMimeData>

class TestDownloadJourney : public QObject {
  Q_OBJECT
  QTemporaryDir xTmp;
  QString sDb;

  static QString TreeStatus(int i) { return frConfRate->tvw->topLevelItem(i)->text(1); }
  static QString sFixtureF(const QString& s) { return QStringLiteral(QVN_FIXTURES_DIR "/yahoo/") + s; }
  // A file written in the temporary folder, a tree of SAP and Siemens on the
  // real window, Siemens selected and the file the one "Import quotes" takes.
  QString sSiemensImportF(const QString& sName, const QByteArray& xContent) {
    const QString sFile = xTmp.path() + "/" + sName;
    QFile f(sFile);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return {};
    f.write(xContent);
    f.close();
    AppDbCreateP(sDb, {{"", 1, "SAP"}, {"", 2, "Siemens"}});
    AppStartP(sDb);
    fmMain->acConfRate->Execute();
    frConfRate->tvw->setCurrentItem(frConfRate->tvw->topLevelItem(1));
    frConfRate->OnAskImportFile = [sFile] { return sFile; };
    return sFile;
  }
  int Stored(int iRate) { return ScalarOnF(sDb, QString("select count(*) from RateValue where Rate = %1").arg(iRate)).toInt(); }

private slots:
  void init() {
    sDb = xTmp.path() + "/dl.db3";
    ErrorBoxes().clear();
    TfrConfRate::OnAskImportPreview = [](TfmImportPreview*) { return true; };  // Import pressed
  }
  void cleanup() {
    QVERIFY(fDownloadsDoneF(60000));
    AppStopP();
    delete xIni;
    xIni = nullptr;
  }

  void failedThenRefreshed() {
    AppDbCreateP(sDb, {{"", 1, "SAP"}, {"", 2, "Siemens"}});
    ExecOnP(sDb, "delete from RateValue where Rate = 1");
    ExecOnP(sDb, "update Rate set DateMin = null, DateMax = null where Rate = 1");
    // nothing listens: both sources refuse
    const QString sSilent = sLoopbackUrlF(FreePort());
    SourcesIniUseP(xTmp.path() + "/q.ini", sSilent);
    TLogScope xLog;
    AppStartP(sDb);
    fmMain->acChart->Execute();
    QVERIFY(fDownloadsDoneF());
    QVERIFY2(TreeStatus(0).startsWith("failed: no answer from " + sSilent + " \u2014 is it running? (Quote sources\u2026); no closes stored"),
             qPrintable(TreeStatus(0)));
    // the log says it in words: the rate, the source, what comes next
    QVERIFY2(xLog.xCapture.Contains("SAP SE (DE0007164600): the CSV service at " + sSilent +
                                    ": the connection was refused \u2014 trying the quote server next"),
             qPrintable(xLog.xCapture.Texts().join("\n")));
    QVERIFY(xLog.xCapture.Contains("SAP SE (DE0007164600): the quote server at " + sSilent +
                                   ": the connection was refused \u2014 download failed; \"Retry download\" tries again"));
    QVERIFY2(TreeStatus(1).startsWith("up to date, last close " + DateToStr(Date())), qPrintable(TreeStatus(1)));
    QCOMPARE(fmMain->lbActivity->text(), QString("1 rate failed \u2014 see the rate tree"));
    QVERIFY(fmMain->pnlActivity->isVisible());
    QVERIFY(frChartAbs->LegendRowF(1)->toolTip().contains("failed: no answer from"));
    // the source comes back: Refresh (F5) brings the data without a restart
    TFakeServer xSrv([](const httplib::Request&, httplib::Response& res) {
      // SAP has a symbol: the CSV service is asked
      res.set_content("Date,Open,High,Low,Close,Volume,Adj Close\n" + sDateToIsoF(Date() - 1).toStdString() + ",1,1,1,42.5,1,42.5\n",
                      "text/csv");
    });
    SourcesIniUseP(xTmp.path() + "/q.ini", xSrv.Url());
    fmMain->acRefresh->Execute();
    QCOMPARE(fmMain->lbActivity->text(), QString("Downloading 1 of 1 rates\u2026"));
    QVERIFY(fDownloadsDoneF());
    QCOMPARE(Stored(1), 1);
    QVERIFY2(TreeStatus(0).startsWith("up to date, last close " + DateToStr(Date() - 1)), qPrintable(TreeStatus(0)));
    QCOMPARE(fmMain->lbActivity->text(), QString("1 rate up to date"));
    QCOMPARE(frChartAbs->LegendRowF(1)->lbValue->Text(), QString("42.5"));
    // a failed rate can be retried from the tree as well
    frConfRate->tvw->setCurrentItem(frConfRate->tvw->topLevelItem(0));
    xLog.xCapture.xLines.clear();
    frConfRate->acRetry->Execute();
    QCOMPARE(xLog.xCapture.IndexOf("rate [DE0007164600] get ["), -1);  // nothing due any more
    QCOMPARE(frConfRate->tvw->topLevelItem(0)->text(1), TreeStatus(0));
  }

  // "Reload whole history" on a rate's row in the tree: asked for although
  // nothing is due, from five years back; what the source says now replaces
  // the stored closes it covers, and the row says so.
  void reloadWholeHistoryFromTheTree() {
    AppDbCreateP(sDb, {{"", 1, "SAP"}});
    ExecOnP(sDb, "delete from RateValue where Rate = 1");
    QString sRows;
    for (int i = 3; i >= 1; --i) {
      ExecOnP(sDb, QString("insert into RateValue (Rate, Date, Close) values (1, '%1', %2)").arg(sDateToIsoF(Date() - i)).arg(103 - i));
      sRows += sDateToIsoF(Date() - i) + QString(",1,1,1,%1,1,\n").arg(i == 2 ? 101.5 : 103 - i);
    }
    sRows += sDateToIsoF(Date() - 40) + ",1,1,1,90,1,\n";  // before the stored days
    ExecOnP(sDb, QString("update Rate set DateMin = '%1', DateMax = '%2' where Rate = 1").arg(sDateToIsoF(Date() - 3), sDateToIsoF(Date() - 1)));
    TFakeServer xSrv([sRows](const httplib::Request&, httplib::Response& res) {
      res.set_content(("Date,Open,High,Low,Close,Volume,Adj Close\n" + sRows).toStdString(), "text/csv");
    });
    SourcesIniUseP(xTmp.path() + "/q.ini", xSrv.Url());
    AppStartP(sDb);
    fmMain->acConfRate->Execute();
    QVERIFY(fDownloadsDoneF());
    QCOMPARE(xSrv.Targets().size(), 0);  // nothing due
    frConfRate->tvw->setCurrentItem(frConfRate->tvw->topLevelItem(0));
    QAction* xReload = nullptr;
    for (QAction* a : frConfRate->tvw->actions())
      if (a->text() == "Reload whole history") xReload = a;
    QVERIFY(xReload);
    TLogScope xLog;
    xReload->trigger();
    QVERIFY(fDownloadsDoneF());
    QCOMPARE(xSrv.Targets().size(), 1);
    const int iYear = DateTimeToQ(Date() - 1825).date().year();
    QVERIFY2(xSrv.Targets()[0].contains(QString("&c=%1&").arg(iYear)), qPrintable(xSrv.Targets()[0]));
    QVERIFY(xLog.xCapture.Contains("## Exec [Reload whole history]"));
    QCOMPARE(ScalarOnF(sDb, "select group_concat(Close, ' ') from (select Close from RateValue where Rate = 1 order by Date)").toString(),
             QString("90.0 100.0 101.5 102.0"));
    QVERIFY2(TreeStatus(0).endsWith("; whole history read again: 1 of 3 stored closes replaced"), qPrintable(TreeStatus(0)));
  }

  // View → Check quotes…: a row per rate of the tree with headers a screen
  // reader reads, a row's context menu reads its whole history again, and
  // the check goes to a CSV file.
  void checkQuotesWindow() {
    AppDbCreateP(sDb, {{"", 1, "SAP"}, {"", 2, "Siemens"}});
    TFakeServer xSrv([](const httplib::Request&, httplib::Response& res) {
      res.set_content(std::string("Date,Open,High,Low,Close,Volume,Adj Close\n"), "text/csv");
    });
    SourcesIniUseP(xTmp.path() + "/q.ini", xSrv.Url());
    AppStartP(sDb);
    fmMain->acChart->Execute();
    QVERIFY(fDownloadsDoneF());
    const int iAsked = xSrv.Targets().size();
    const QString sCsv = xTmp.path() + "/check.csv";
    TfmQuoteCheck::OnAskExportFile = [sCsv] { return sCsv; };
    bool fShown = false;
    TfmQuoteCheck::OnAsk = [&](TfmQuoteCheck* x) {
      fShown = true;
      QCOMPARE(x->sgdCheck->rowCount(), 2);
      QCOMPARE(x->sgdCheck->item(0, 1)->text(), QString("DE0007164600"));
      QCOMPARE(x->sgdCheck->item(1, 1)->text(), QString("DE0007236101"));
      // every column's label is on the accessibility bus
      QAccessibleInterface* xTable = QAccessible::queryAccessibleInterface(x->sgdCheck);
      QVERIFY(xTable && xTable->tableInterface());
      QStringList xHeads;
      for (int c = 0; c < xTable->tableInterface()->columnCount(); ++c)
        if (QAccessibleInterface* h = xTable->tableInterface()->cellAt(0, c)) xHeads << h->tableCellInterface()->columnHeaderCells().value(0)->text(QAccessible::Name);
      QCOMPARE(xHeads, QuoteCheckColumnsF());
      x->sgdCheck->setCurrentCell(1, 0);
      QVERIFY(x->sgdCheck->actions().contains(x->acReload));
      x->acReload->trigger();
      QTest::mouseClick(x->btnExport, Qt::LeftButton);
    };
    TLogScope xLog;
    fmMain->acCheckQuotes->Execute();
    TfmQuoteCheck::OnAsk = nullptr;
    TfmQuoteCheck::OnAskExportFile = nullptr;
    QVERIFY(fShown);
    QVERIFY(xLog.xCapture.Contains("## Exec [Check quotes...]"));
    QVERIFY(fDownloadsDoneF());
    QCOMPARE(xSrv.Targets().size(), iAsked + 1);  // Siemens asked again although nothing was due
    QVERIFY(xLog.xCapture.IndexOf("rate [DE0007236101] get [") >= 0);
    QFile f(sCsv);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray x = f.readAll();
    QVERIFY(x.startsWith("\xEF\xBB\xBFRate,ISIN,Source,"));
    QCOMPARE(x.count('\n'), 3);
  }

  // The bottom bar's failure summary counts the rates the tree shows as
  // failed, comes back after other messages, and goes once the tree is seen.
  void failureSummaryStaysUntilSeen() {
    AppDbCreateP(sDb, {{"", 1, "SAP"}, {"", 2, "Siemens"}, {"", 3, "Apple"}});
    ExecOnP(sDb, "update Rate set DateMax = '2024-01-01' where Rate in (1, 2)");
    SourcesIniUseP(xTmp.path() + "/q.ini", sLoopbackUrlF(FreePort()));  // nothing listens
    TfmMain::iMessageMs = 100;
    AppStartP(sDb);
    fmMain->acChart->Execute();
    QVERIFY(fDownloadsDoneF());
    const QString sTwo = "2 rates failed \u2014 see the rate tree";
    QCOMPARE(fmMain->lbActivity->text(), sTwo);
    fmMain->xChartBar->acCopy->Execute();
    QCOMPARE(fmMain->lbActivity->text(), QString("Legends copied: 3 rates"));
    QTRY_COMPARE(fmMain->lbActivity->text(), sTwo);  // back once the other message has gone
    QVERIFY(fmMain->pnlActivity->isVisible());
    const int iCharts = fmMain->frKxFrDual->height();
    // one rate tried again: the round has one failure, the tree two
    frConfRate->tvw->setCurrentItem(frConfRate->tvw->topLevelItem(0));
    frConfRate->acRetry->Execute();
    QVERIFY(fDownloadsDoneF());
    QCOMPARE(fmMain->lbActivity->text(), sTwo);
    QTest::qWait(300);
    QVERIFY(fmMain->pnlActivity->isVisible());
    // a click shows the tree: seen
    QTest::mouseClick(fmMain->lbActivity, Qt::LeftButton);
    QCOMPARE(fmMain->FrameActive(), frConfRate);
    QVERIFY(!fmMain->pnlActivity->isVisible());
    fmMain->acChart->Execute();
    QTest::qWait(300);
    QVERIFY(!fmMain->pnlActivity->isVisible());
    QCOMPARE(fmMain->frKxFrDual->height(), iCharts);  // the bar's room stays: the charts do not move
    TfmMain::iMessageMs = 5000;
  }

  // A source that takes the connection and never answers is given up after
  // the settings' read time-out; meanwhile the rate's status counts the
  // seconds, and the log says that the other source comes next.
  void silentSourceIsGivenUp() {
    AppDbCreateP(sDb, {{"", 1, "SAP"}});
    ExecOnP(sDb, "update Rate set DateMax = '2024-01-01' where Rate = 1");
    std::atomic<bool> fRelease = false;
    TFakeServer xSilent([&](const httplib::Request&, httplib::Response& res) {
      for (int i = 0; i < 400 && !fRelease; ++i) QThread::msleep(25);
      res.status = 500;
    });
    const QString sRefusing = sLoopbackUrlF(FreePort());
    SourcesIniUseP(xTmp.path() + "/q.ini", sRefusing, xSilent.Url(), {"ReadTimeoutSeconds=2"});
    TLogScope xLog;
    AppStartP(sDb);  // SAP has a symbol: the CSV service is asked first
    QStringList xSeen;
    QVERIFY(fDownloadsDoneF(20000, [&] {
      if (frConfRate && frConfRate->tvw->topLevelItemCount() > 0 && !xSeen.contains(TreeStatus(0))) xSeen << TreeStatus(0);
    }));
    fRelease = true;
    QVERIFY2(xSeen.contains("waiting for " + xSilent.Url() + ": 1 s of 2 s"), qPrintable(xSeen.join("\n")));
    QVERIFY2(xLog.xCapture.Contains("SAP SE (DE0007164600): the CSV service at " + xSilent.Url() +
                                    ": no answer in time \u2014 trying the quote server next"),
             qPrintable(xLog.xCapture.Texts().join("\n")));
    QVERIFY2(TreeStatus(0).startsWith("failed: no answer from " + sRefusing), qPrintable(TreeStatus(0)));
  }

  // The sources in the window: the settings file's key is shown, not
  // edited; Test asks both sources for a rate of the tree and shows what came
  // back; OK keeps the rest as configuration items that the downloads use.
  void quoteSourcesDialog() {
    AppDbCreateP(sDb, {{"", 1, "SAP"}, {"", 4, "Munich Re"}});
    TFakeServer xSrv([](const httplib::Request& req, httplib::Response& res) {
      if (req.path == "/v8/finance/chart/") {  // a rate without a symbol there
        res.status = 404;
        res.set_content(std::string(R"({"chart":{"result":null,"error":{"code":"Not Found","description":"No data found, symbol may be delisted"}}})"),
                        "application/json");
      } else if (req.path.rfind("/v8/finance/chart/", 0) == 0)
        res.set_content(std::string(R"({"chart":{"result":[{"meta":{"gmtoffset":3600},"timestamp":[1705415400,1705501800],)"
                                    R"("indicators":{"quote":[{"close":[1.5,2.5]}]}}],"error":null}})"),
                        "application/json");
      else if (req.path == "/rates/eurofxref-hist.csv")
        res.set_content("Date,USD,CYP,\n2024-01-17,1.0900,N/A,\n2024-01-16,1.0875,N/A,\n", "text/csv");
      else
        res.set_content(req.get_param_value("isin") + ";20240116;1;1;7.5;1", "text/plain");
    });
    const QString sRefused = sLoopbackUrlF(FreePort());
    {
      QFile f(xTmp.path() + "/q.ini");
      QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
      f.write(QString("[Config]\nQuoteServerUrl=%1\n").arg(sRefused).toUtf8());
    }
    delete xIni;
    xIni = new TIniFile(xTmp.path() + "/q.ini");
    AppStartP(sDb);
    fmMain->acConfRate->Execute();
    QStringList xShown;
    bool fOwnEditable = true;
    QString sInvalid;
    TfmQuoteSources::OnAsk = [&](TfmQuoteSources* d) {
      fOwnEditable = d->edQuoteServer->isEnabled();
      d->edCsvService->setText("ftp://nowhere");
      sInvalid = d->sInvalidF();
      d->edCsvService->setText(xSrv.Url());
      d->edFxUrl->setText(xSrv.Url() + "/rates/eurofxref-hist.csv");
      // the chart API asked instead of the table form, as a person ticks them
      for (int i = 0; i < d->lvSources->count(); ++i) {
        QListWidgetItem* x = d->lvSources->item(i);
        if (x->text().startsWith("CSV service")) x->setCheckState(x->text().contains("chart API") ? Qt::Checked : Qt::Unchecked);
      }
      d->cbxTestRate->setCurrentIndex(0);
      for (const QString& sSource : {QString("Quote server"), QString("CSV service, chart API")}) {
        const auto xFound = d->lvSources->findItems(sSource, Qt::MatchStartsWith);
        if (xFound.isEmpty()) return false;
        d->lvSources->setCurrentItem(xFound[0]);
        d->btnTest->click();
        if (!QTest::qWaitFor([&] { return d->btnTest->isEnabled(); }, 20000)) return false;
        xShown << d->mmoTest->toPlainText();
      }
      return true;
    };
    frConfRate->acSources->Execute();
    TfmQuoteSources::OnAsk = nullptr;
    QVERIFY(!fOwnEditable);
    QVERIFY(sInvalid.contains("ftp://nowhere"));
    QCOMPARE(xShown.size(), 2);
    // the request sent, then the outcome in the words the tree uses for it
    QVERIFY2(xShown[0].startsWith("Quote server for DE0007164600: GET " + sRefused + "/ratevalue?mo=1&dmin=") &&
                 xShown[0].contains("&isin=DE0007164600\nfailed: no answer from " + sRefused + " \u2014 is it running?\n"),
             qPrintable(xShown[0]));
    QVERIFY2(xShown[1].startsWith("CSV service, chart API for DE0007164600: GET " + xSrv.Url() + "/v8/finance/chart/SAP.DE?period1=") &&
                 xShown[1].contains("\nHTTP 200, ") &&
                 xShown[1].contains("2 rows read: first 2024-01-16 1.5, last 2024-01-17 2.5\n"),
             qPrintable(xShown[1]));
    for (const QString& s : xShown)
      QVERIFY2(s.contains("Exchange rates " + xSrv.Url() + "/rates/eurofxref-hist.csv: 2 days of 2 currencies, the last " +
                          DateToStr(EncodeDate(2024, 1, 17))),
               qPrintable(s));
    // kept in the database; the settings file's key is not written over
    QCOMPARE(TSourceSettings::sBaseUrlF(pmYahoo), xSrv.Url());
    QCOMPARE(TSourceSettings::sBaseUrlF(pmOwn), sRefused);
    QCOMPARE(TFxData::sUrlF(), xSrv.Url() + "/rates/eurofxref-hist.csv");
    QStringList xOn;
    for (const TSourceEntry& e : TSourceSettings::SourcesF())
      if (e.fOn) xOn << e.xDef.sName;
    QCOMPARE(xOn, QStringList({"CSV service, chart API", "Quote server"}));
    QString sItem;
    const TConnectScope xScope(*dmMain);
    QVERIFY(!dmMain->fConfItemFindF("QuoteServerUrl", &sItem));
    // a rate at a quote server that does not answer says so and where to
    // look; a rate without a symbol is never sent to the CSV service
    ExecOnP(sDb, "update Rate set DateMax = '2024-01-01' where Rate = 4");
    fmMain->acRefresh->Execute();
    QVERIFY(fDownloadsDoneF());
    const QString sStatus = frConfRate->tvw->topLevelItem(1)->text(1);
    QVERIFY2(sStatus.startsWith("failed: no answer from " + sRefused + " \u2014 is it running? (Quote sources"), qPrintable(sStatus));
  }

  // The list of sources as a person edits it: a bundled source copied (off
  // until ticked), exported and imported again, one of their own added in
  // the form, moved and deleted; the bundled ones cannot be deleted. OK
  // keeps the order and the ticks; the rate tree's row menu ties a rate.
  void quoteSourcesListEdited() {
    AppDbCreateP(sDb, {{"", 1, "SAP"}});
    SourcesIniUseP(xTmp.path() + "/q.ini", sLoopbackUrlF(FreePort()));
    AppStartP(sDb);
    fmMain->acConfRate->Execute();
    const QString sFile = xTmp.path() + "/copy.json";
    QFile::remove(sFile);
    QStringList xRows;
    bool fBundledDeletable = true;
    TfmSourceEdit::OnAsk = [](TfmSourceEdit* e) {
      e->edName->setText("Lists");
      e->edUrl->setText("https://h.example/{SYMBOL}?p1={FROM:unix}");
      e->cbxForm->setCurrentIndex(e->cbxForm->findText("JSON"));
      e->edDates->setText("d");
      e->edCloses->setText("c");
      e->edDateForm->setText("unix");
      e->mmoHeaders->setPlainText("Accept: application/json");
      return true;
    };
    TfmQuoteSources::OnAskFile = [&](bool, const QString&) { return sFile; };
    TfmQuoteSources::OnAsk = [&](TfmQuoteSources* d) {
      d->lvSources->setCurrentItem(d->lvSources->findItems("Quote server", Qt::MatchStartsWith).value(0));
      fBundledDeletable = d->btnDelete->isEnabled();
      d->btnCopy->click();
      d->btnExport->click();
      d->btnImport->click();
      d->btnAdd->click();
      d->btnUp->click();
      d->lvSources->setCurrentItem(d->lvSources->findItems("Quote server (copy) (2)", Qt::MatchStartsWith).value(0));
      d->btnDelete->click();
      d->lvSources->setCurrentItem(d->lvSources->findItems("Lists", Qt::MatchStartsWith).value(0));
      d->lvSources->currentItem()->setCheckState(Qt::Unchecked);
      for (int i = 0; i < d->lvSources->count(); ++i) xRows << d->lvSources->item(i)->text();
      return true;
    };
    frConfRate->acSources->Execute();
    TfmQuoteSources::OnAsk = nullptr;
    TfmQuoteSources::OnAskFile = nullptr;
    TfmSourceEdit::OnAsk = nullptr;
    QVERIFY(!fBundledDeletable);
    QCOMPARE(xRows, QStringList({"CSV service, table form (bundled, CSV)", "CSV service, chart API (bundled, JSON)",
                                 "Quote server (bundled, quote server)", "Quote server (copy) (quote server)", "Lists (JSON)"}));
    // the exported file is a definition like any other, with the address it had here
    QFile f(sFile);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const TSourceDef xFile = DefOfFileF(f.readAll());
    QCOMPARE(xFile.sName, QString("Quote server (copy)"));
    QVERIFY(xFile.sUrl.startsWith(TSourceSettings::sBaseUrlF(pmOwn) + "/ratevalue?mo=1&dmin={FROM:yyyyMMdd}"));
    QStringList xKept;
    for (const TSourceEntry& e : TSourceSettings::SourcesF()) xKept << e.xDef.sName + (e.fOn ? "+" : "-");
    QCOMPARE(xKept, QStringList({"CSV service, table form+", "CSV service, chart API-", "Quote server+", "Quote server (copy)-", "Lists-"}));
    const TSourceDef xLists = TSourceSettings::SourcesF()[4].xDef;
    QCOMPARE(xLists.vHeaders.size(), size_t(1));
    QCOMPARE(xLists.vHeaders[0].second, QString("application/json"));
    // the row menu of the tree: a rate tied to a source shows it
    frConfRate->tvw->setCurrentItem(frConfRate->tvw->topLevelItem(0));
    QCOMPARE(frConfRate->tvw->headerItem()->text(2), QString("Source"));
    emit frConfRate->mnuRateSource->aboutToShow();
    QAction* xTie = nullptr;
    for (QAction* a : frConfRate->mnuRateSource->actions())
      if (a->text() == "Lists") xTie = a;
    QVERIFY(xTie);
    xTie->trigger();
    QCOMPARE(frConfRate->tvw->topLevelItem(0)->text(2), QString("Lists"));
    QCOMPARE(TSourceSettings::RateSourcesF().value("DE0007164600"), QString("Lists"));
    emit frConfRate->mnuRateSource->aboutToShow();
    QVERIFY(frConfRate->mnuRateSource->actions().value(0)->text() == "Every source, in their order");
    frConfRate->mnuRateSource->actions().value(0)->trigger();
    QCOMPARE(frConfRate->tvw->topLevelItem(0)->text(2), QString());
  }

  void refreshWithNothingDue() {
    AppDbCreateP(sDb, {{"", 1, "SAP"}, {"", 2, "Siemens"}});
    SourcesIniUseP(xTmp.path() + "/q.ini", sLoopbackUrlF(FreePort()));
    AppStartP(sDb);
    fmMain->acChart->Execute();
    QVERIFY(fDownloadsDoneF());
    fmMain->acRefresh->Execute();
    QCOMPARE(fmMain->lbActivity->text(), QString("All 2 rates up to date"));  // at once, no download to wait for
    QVERIFY(xHttpThreadList().isEmpty());
  }

  void staleRatesAreMarked() {
    AppDbCreateP(sDb, {{"", 1, "SAP"}, {"", 2, "Siemens"}});
    ExecOnP(sDb, QString("delete from RateValue where Rate = 2 and Date > '%1'").arg(sDateToIsoF(Date() - 12)));
    SourcesIniUseP(xTmp.path() + "/q.ini", sLoopbackUrlF(FreePort()));
    AppStartP(sDb);
    fmMain->acChart->Execute();
    for (TfrBaseChart* f : {static_cast<TfrBaseChart*>(frChartAbs), static_cast<TfrBaseChart*>(frChartRel)}) {
      QVERIFY(!f->LegendRowF(1)->Stale());
      QVERIFY(f->LegendRowF(2)->Stale());
      QVERIFY(f->LegendRowF(2)->cbxVisible->font().italic());
      QVERIFY2(f->LegendRowF(2)->toolTip().contains("stale: last close " + DateToStr(Date() - 12)), qPrintable(f->LegendRowF(2)->toolTip()));
    }
    QVERIFY(TreeStatus(1).startsWith("stale: last close "));
  }

  void staleRule_data() {
    QTest::addColumn<QDate>("lastClose");
    QTest::addColumn<QDate>("today");
    QTest::addColumn<bool>("stale");
    QTest::newRow("Friday, next Wednesday") << QDate(2026, 12, 4) << QDate(2026, 12, 9) << false;
    QTest::newRow("Friday, next Thursday") << QDate(2026, 12, 4) << QDate(2026, 12, 10) << true;
    QTest::newRow("Friday, the weekend after") << QDate(2026, 12, 4) << QDate(2026, 12, 6) << false;
    QTest::newRow("today") << QDate(2026, 12, 9) << QDate(2026, 12, 9) << false;
  }
  void staleRule() {
    QFETCH(QDate, lastClose);
    QFETCH(QDate, today);
    QFETCH(bool, stale);
    auto d = [](QDate x) { return EncodeDate(x.year(), x.month(), x.day()); };
    QCOMPARE(THttpData::fStaleF(d(lastClose), d(today)), stale);
  }

  // Reference rates are asked for when a working day before today is missing.
  void exchangeRatesDue_data() {
    QTest::addColumn<QDate>("lastRate");
    QTest::addColumn<QDate>("today");
    QTest::addColumn<bool>("due");
    QTest::newRow("Friday's, on Sunday") << QDate(2026, 12, 11) << QDate(2026, 12, 13) << false;
    QTest::newRow("Friday's, on Monday") << QDate(2026, 12, 11) << QDate(2026, 12, 14) << false;
    QTest::newRow("Friday's, on Tuesday") << QDate(2026, 12, 11) << QDate(2026, 12, 15) << true;
    QTest::newRow("Thursday's, on Saturday") << QDate(2026, 12, 10) << QDate(2026, 12, 12) << true;
    QTest::newRow("none stored") << QDate(1899, 12, 30) << QDate(2026, 12, 13) << true;
  }
  void exchangeRatesDue() {
    QFETCH(QDate, lastRate);
    QFETCH(QDate, today);
    QFETCH(bool, due);
    auto d = [](QDate x) { return EncodeDate(x.year(), x.month(), x.day()); };
    QCOMPARE(TFxData::fDueF(d(lastRate), d(today)), due);
  }

  void importFiles_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("rows");
    QTest::newRow("short") << "dmitrijs-balcers_machineTrading_table.csv" << 64;
    QTest::newRow("later format with nulls") << "Kornkawin_Derivatives_GDAXI_v7.csv" << 2545;
  }
  void importFiles() {
    QFETCH(QString, file);
    QFETCH(int, rows);
    if (!QFile::exists(sFixtureF(file))) QSKIP("the shared fixtures folder is not beside the checkout");
    AppDbCreateP(sDb, {{"", 1, "SAP"}, {"", 2, "Siemens"}});
    ExecOnP(sDb, "delete from RateValue where Rate = 2");
    AppStartP(sDb);
    fmMain->acConfRate->Execute();
    frConfRate->tvw->setCurrentItem(frConfRate->tvw->topLevelItem(1));
    frConfRate->OnAskImportFile = [&] { return sFixtureF(file); };
    frConfRate->acImport->Execute();
    QVERIFY(fDownloadsDoneF(60000));
    QCOMPARE(Stored(2), rows);
    QCOMPARE(fmMain->lbActivity->text(), QString("%1 closes imported").arg(rows));
    // again: nothing is stored twice
    frConfRate->acImport->Execute();
    QVERIFY(fDownloadsDoneF(60000));
    QCOMPARE(Stored(2), rows);
    QCOMPARE(fmMain->lbActivity->text(), QString("No new closes; %1 days stored already with the same close").arg(rows));
    QVERIFY(ErrorBoxes().isEmpty());
  }

  // A file whose closes are in other terms than the stored ones of the same
  // days (a split between them) is brought into one after asking: a newer
  // file restates the stored closes, an older one is restated itself; "no"
  // imports it as it is.
  void importAcrossASplit_data() {
    QTest::addColumn<QString>("file");    // day offsets before today = close
    QTest::addColumn<bool>("yes");
    QTest::addColumn<QString>("stored");  // every close afterwards, oldest first
    QTest::addColumn<QString>("asked");   // the start of the question
    // stored: 30 days ago 100, 20 days ago 102, 10 days ago 104
    QTest::newRow("a newer file: the stored closes restated") << "20=10.2 10=10.4 5=10.6" << true << "10 10.2 10.4 10.6"
                                                                << "On the 2 days that the file and the stored closes both have, the stored closes are 10 times the file's, as before a 10-for-1 split.";
    QTest::newRow("an older file: the file restated") << "40=9.8 30=10 20=10.2" << true << "98 100 102 104"
                                                        << "On the 2 days that the file and the stored closes both have, the stored closes are 10 times the file's, as after a 1-for-10 reverse split.";
    QTest::newRow("no: imported as it is") << "40=9.8 30=10 20=10.2" << false << "9.8 100 102 104" << "On the 2 days";
  }
  void importAcrossASplit() {
    QFETCH(QString, file);
    QFETCH(bool, yes);
    AppDbCreateP(sDb, {{"", 1, "SAP"}});
    ExecOnP(sDb, "delete from RateValue where Rate = 1");
    ExecOnP(sDb, QString("insert into RateValue (Rate, Date, Close) values (1, '%1', 100), (1, '%2', 102), (1, '%3', 104)")
                     .arg(sDateToIsoF(Date() - 30), sDateToIsoF(Date() - 20), sDateToIsoF(Date() - 10)));
    ExecOnP(sDb, QString("update Rate set DateMin = '%1', DateMax = '%2' where Rate = 1").arg(sDateToIsoF(Date() - 30), sDateToIsoF(Date())));
    const QString sFile = xTmp.path() + "/split.csv";
    QFile f(sFile);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("Date,Close\n");
    for (const QString& p : file.split(' '))
      f.write((sDateToIsoF(Date() - p.section('=', 0, 0).toInt()) + "," + p.section('=', 1) + "\n").toUtf8());
    f.close();
    AppStartP(sDb);
    fmMain->acConfRate->Execute();
    frConfRate->tvw->setCurrentItem(frConfRate->tvw->topLevelItem(0));
    frConfRate->OnAskImportFile = [&] { return sFile; };
    QString sAsked;
    TApplication::SetAskHook([&](const QString& s) {
      sAsked = s;
      return yes;
    });
    frConfRate->acImport->Execute();
    TApplication::SetAskHook(nullptr);
    QVERIFY(fDownloadsDoneF(60000));
    QFETCH(QString, asked);
    QVERIFY2(sAsked.startsWith(asked), qPrintable(sAsked));
    QFETCH(QString, stored);
    const QStringList xWant = stored.split(' ');
    const QStringList xGot =
        ScalarOnF(sDb, "select group_concat(Close, ' ') from (select Close from RateValue where Rate = 1 order by Date)").toString().split(' ');
    QCOMPARE(xGot.size(), xWant.size());
    for (int i = 0; i < xWant.size(); ++i)
      QVERIFY2(std::fabs(xGot[i].toDouble() - xWant[i].toDouble()) < 1e-9 * xWant[i].toDouble(), qPrintable(xGot.join(' ')));
  }

  // A file whose dates may be read either way: the preview names the rate,
  // asks for the date order before it imports, and Enter imports.
  void importPreviewAsksForTheDateOrder() {
    const QString sFile = sSiemensImportF("portal.csv", "Datum;Schluss\r\n01/02/2020;4.829,69\r\n03/02/2020;4.850,10\r\n2099-01-01;1\r\n");
    QVERIFY(!sFile.isEmpty());
    QString sTarget, sBefore, sProblems;
    bool fImportFirst = true;
    int iShown = 0;
    TfrConfRate::OnAskImportPreview = [&](TfmImportPreview* d) {
      d->show();
      sTarget = d->cbxTarget->currentText();
      fImportFirst = d->btnOk->isEnabled();
      sBefore = d->lbSummary->text();
      d->cbxDateOrder->setCurrentIndex(d->cbxDateOrder->findData(int(TDateOrder::DayMonthYear)));
      iShown = d->sgdRows->rowCount();
      sProblems = d->mmoProblems->toPlainText();
      QTest::keyClick(d->cbxDateOrder, Qt::Key_Return);
      return d->ModalResult() == mrOk;
    };
    frConfRate->acImport->Execute();
    QVERIFY(fDownloadsDoneF());
    QCOMPARE(sTarget, QString("Siemens (DE0007236101)"));
    QVERIFY(!fImportFirst);
    QVERIFY2(sBefore.contains("choose the date order"), qPrintable(sBefore));
    QCOMPARE(iShown, 2);
    QVERIFY2(sProblems.contains("line 4: 2099-01-01 lies after today"), qPrintable(sProblems));
    QCOMPARE(ScalarOnF(sDb, "select group_concat(Date || '=' || Close, ' ') from (select Date, Close from RateValue "
                            "where Rate = 2 and Date < '2021-01-01' order by Date)").toString(),
             QString("2020-02-01=4829.69 2020-02-03=4850.1"));
    QCOMPARE(fmMain->lbActivity->text(), QString("2 closes imported"));
  }

  // The preview proposes the selected rate and lets another be chosen; a
  // file far from the proposed rate's level is warned of before anything is
  // stored. The result names what was new, the same and kept.
  void importIntoTheChosenRate() {
    AppDbCreateP(sDb, {{"", 1, "SAP"}, {"", 2, "Siemens"}});
    ExecOnP(sDb, "update RateValue set Close = Close * 100 where Rate = 2");  // Siemens at a hundred times SAP's level
    auto sDay = [](int iBack) { return sDateToIsoF(Date() - iBack); };
    const double dSame = ScalarOnF(sDb, QString("select Close from RateValue where Rate = 2 and Date = '%1'").arg(sDay(29))).toDouble();
    const double dOther = ScalarOnF(sDb, QString("select Close from RateValue where Rate = 2 and Date = '%1'").arg(sDay(28))).toDouble() + 7;
    const QString sFile = xTmp.path() + "/siemens.csv";
    QFile f(sFile);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(QString("Date,Close\n%1,1990\n%2,1991\n%3,1992\n%4,1993\n%5,%6\n%7,%8\n")
                .arg(sDay(35), sDay(34), sDay(33), sDay(32), sDay(29))
                .arg(dSame)
                .arg(sDay(28))
                .arg(dOther)
                .toUtf8());
    f.close();
    const int iSapBefore = Stored(1), iSiemensBefore = Stored(2);
    AppStartP(sDb);
    fmMain->acConfRate->Execute();
    frConfRate->tvw->setCurrentItem(frConfRate->tvw->topLevelItem(0));  // SAP selected
    frConfRate->OnAskImportFile = [sFile] { return sFile; };
    QString sProposed, sWarning, sButton, sAfterWarning, sAfterButton;
    TfrConfRate::OnAskImportPreview = [&](TfmImportPreview* d) {
      d->show();
      sProposed = d->cbxTarget->currentText();
      sWarning = d->lbLevel->isVisible() ? d->lbLevel->text() : QString();
      sButton = d->btnOk->text();
      d->cbxTarget->setFocus();
      QTest::keyClick(d->cbxTarget, Qt::Key_Down);  // Siemens
      sAfterWarning = d->lbLevel->isVisible() ? d->lbLevel->text() : QString();
      sAfterButton = d->btnOk->text();
      QTest::keyClick(d->cbxTarget, Qt::Key_Return);
      return d->ModalResult() == mrOk;
    };
    frConfRate->acImport->Execute();
    QVERIFY(fDownloadsDoneF());
    QCOMPARE(sProposed, QString("SAP (DE0007164600)"));
    QVERIFY2(sWarning.contains("times the stored closes near its days") && sWarning.contains("probably another rate"), qPrintable(sWarning));
    QCOMPARE(sButton, QString("Import anyway"));
    QCOMPARE(sAfterWarning, QString());
    QCOMPARE(sAfterButton, QString("Import"));
    QCOMPARE(Stored(1), iSapBefore);
    QCOMPARE(Stored(2), iSiemensBefore + 4);
    QCOMPARE(frConfRate->tvw->currentItem()->text(0), QString("Siemens"));
    QCOMPARE(fmMain->lbActivity->text(), "4 closes imported; 1 day stored already with the same close; 1 day stored already and "
                                         "kept \u2014 the file differs on " + DateToStr(Date() - 28));
    QVERIFY(ErrorBoxes().isEmpty());
  }

  // Rates -> Show quotes: the stored closes as a table with readable column
  // labels; a wrong day and all the closes of one import are deleted, Undo
  // takes a step back, and only "Delete stored" changes the database.
  void quoteTableDeletesWithUndo() {
    AppDbCreateP(sDb, {{"", 1, "SAP"}});
    ExecOnP(sDb, TdmMain::sCreateQvnOrigin);
    ExecOnP(sDb, "alter table RateValue add column AdjClose FLOAT");
    ExecOnP(sDb, "alter table RateValue add column Origin INTEGER");
    ExecOnP(sDb, "insert into QvnOrigin (Origin, Rate, Kind, Source, Day) values (7, 1, 'import', '/home/u/wrong.csv', '2026-12-01')");
    ExecOnP(sDb, QString("update RateValue set Origin = 7 where Rate = 1 and Date between '%1' and '%2'")
                     .arg(sDateToIsoF(Date() - 20), sDateToIsoF(Date() - 18)));
    const QString sRange = ScalarOnF(sDb, "select DateMin || '/' || DateMax from Rate where Rate = 1").toString();
    const int iBefore = Stored(1);
    AppStartP(sDb);
    fmMain->acConfRate->Execute();
    frConfRate->tvw->setCurrentItem(frConfRate->tvw->topLevelItem(0));
    int iShown = -1, iAfterUndo = -1, iSameOrigin = -1;
    QStringList xHeads, xAsked;
    QString sOrigin;
    bool fStayed = false;
    TfrConfRate::OnShowQuoteTable = [&](TfmQuoteTable* d) {
      d->show();
      d->activateWindow();
      QVERIFY(QTest::qWaitForWindowActive(d));
      iShown = d->xModel->rowCount();
      QAccessibleInterface* xTable = QAccessible::queryAccessibleInterface(d->sgdQuotes);
      for (int c = 0; c < xTable->tableInterface()->columnCount(); ++c)
        if (QAccessibleInterface* h = xTable->tableInterface()->cellAt(0, c))
          xHeads << h->tableCellInterface()->columnHeaderCells().value(0)->text(QAccessible::Name);
      auto RowOf = [d](int iBack) {
        for (int i = 0; i < d->xModel->rowCount(); ++i)
          if (d->xModel->Row(i).dt == Date() - iBack) return i;
        return -1;
      };
      // a wrong day by the Delete key, then taken back
      d->sgdQuotes->setFocus();
      d->sgdQuotes->selectRow(RowOf(5));
      QTest::keyClick(d->sgdQuotes, Qt::Key_Delete);
      QTest::keyClick(d->sgdQuotes, Qt::Key_Z, Qt::ControlModifier);
      iAfterUndo = d->xModel->rowCount();
      d->sgdQuotes->selectRow(RowOf(5));
      d->btnDelete->click();
      // every close of the wrong import
      d->sgdQuotes->selectRow(RowOf(19));
      sOrigin = d->xModel->data(d->xModel->index(RowOf(19), TQuoteTableModel::colOrigin), Qt::DisplayRole).toString();
      d->btnSameOrigin->click();
      iSameOrigin = static_cast<int>(d->sgdQuotes->selectionModel()->selectedRows().size());
      d->btnDelete->click();
      // Esc with deletions pending asks; "Go back" keeps the table
      TApplication::SetAskHook([&](const QString& s) {
        xAsked << s;
        return false;
      });
      QTest::keyClick(d->sgdQuotes, Qt::Key_Escape);
      TApplication::SetAskHook(nullptr);
      fStayed = d->isVisible();
      d->btnOk->click();
    };
    TLogScope xLog;
    frConfRate->acShowQuotes->Execute();
    QCOMPARE(iShown, iBefore);
    QCOMPARE(xHeads, QStringList({"Day", "Close", "Adj. close", "Came from"}));
    QCOMPARE(iAfterUndo, iBefore);
    QCOMPARE(sOrigin, "import of wrong.csv on " + DateToStr(EncodeDate(2026, 12, 1)));
    QCOMPARE(iSameOrigin, 3);
    QCOMPARE(xAsked.size(), 1);
    QVERIFY2(xAsked[0].startsWith("4 deleted days are not stored yet"), qPrintable(xAsked.value(0)));
    QVERIFY(fStayed);
    QCOMPARE(Stored(1), iBefore - 4);
    QCOMPARE(ScalarOnF(sDb, "select count(*) from RateValue where Origin = 7").toInt(), 0);
    QCOMPARE(ScalarOnF(sDb, QString("select count(*) from RateValue where Rate = 1 and Date = '%1'").arg(sDateToIsoF(Date() - 5))).toInt(), 0);
    QCOMPARE(ScalarOnF(sDb, "select DateMin || '/' || DateMax from Rate where Rate = 1").toString(), sRange);  // not due again
    QVERIFY2(xLog.xCapture.IndexOf("rate [DE0007164600]: 4 stored closes deleted") >= 0, qPrintable(xLog.xCapture.Texts().join('\n')));
    QVERIFY(ErrorBoxes().isEmpty());
  }

  // A file that does not show its decimal mark: the preview names both
  // readings, Import waits until the mark is chosen (by keys, as a screen
  // reader user would), then the closes are stored as read with it.
  void importPreviewAsksForTheDecimalMark() {
    const QString sFile = sSiemensImportF("tabs.txt", "Date\tClose\n2020-01-02\t2,845\n2020-01-03\t2,861\n2020-01-06\t998\n");
    QVERIFY(!sFile.isEmpty());
    QString sBefore, sAfter;
    bool fImportFirst = true, fAsked = false;
    TfrConfRate::OnAskImportPreview = [&](TfmImportPreview* d) {
      d->show();
      fAsked = d->cbxDecimal->isVisible();
      fImportFirst = d->btnOk->isEnabled();
      sBefore = d->lbSummary->text();
      d->cbxDecimal->setFocus();
      QTest::keyClick(d->cbxDecimal, Qt::Key_Down);
      QTest::keyClick(d->cbxDecimal, Qt::Key_Down);  // "Decimal comma"
      sAfter = d->sgdRows->item(0, 2)->text();
      QTest::keyClick(d->cbxDecimal, Qt::Key_Return);
      return d->ModalResult() == mrOk;
    };
    frConfRate->acImport->Execute();
    QVERIFY(fDownloadsDoneF());
    QVERIFY(fAsked);
    QVERIFY(!fImportFirst);  // nothing is stored on a guess
    QVERIFY2(sBefore.contains("does not show its decimal mark (the close \"2,845\" may be 2845 or 2.845)"), qPrintable(sBefore));
    QCOMPARE(sAfter, QString("2.845"));
    QCOMPARE(ScalarOnF(sDb, "select group_concat(Close, ' ') from (select Close from RateValue where Rate = 2 and Date < '2021-01-01' "
                            "order by Date)").toString(),
             QString("2.845 2.861 998.0"));
  }

  void badFilesStoreNothing_data() {
    QTest::addColumn<QString>("content");  // empty: no such file
    QTest::addColumn<QString>("message");
    QTest::newRow("a web page") << "<html><body>Not found</body></html>" << "cannot be imported: line 1: expected a header with a date column";
    QTest::newRow("the other reply form") << "DE0007236101;20160104;1;1;7.5;1" << "cannot be imported: line 1: expected a header with a date column";
    QTest::newRow("a header alone") << "Date,Open,High,Low,Close,Volume,Adj Close\n" << "holds no closes";
    QTest::newRow("no such file") << "" << "cannot be read";
  }
  void badFilesStoreNothing() {
    QFETCH(QString, content);
    QFETCH(QString, message);
    AppDbCreateP(sDb, {{"", 2, "Siemens"}});
    ExecOnP(sDb, "delete from RateValue");
    const QString sFile = xTmp.path() + "/bad.csv";
    QFile::remove(sFile);
    if (!content.isEmpty()) {
      QFile f(sFile);
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write(content.toUtf8());
    }
    AppStartP(sDb);
    fmMain->acConfRate->Execute();
    frConfRate->OnAskImportFile = [&] { return sFile; };
    frConfRate->acImport->trigger();  // through the guard, as a click would
    QCOMPARE(ErrorBoxes().size(), 1);
    QVERIFY2(ErrorBoxes()[0].contains(sFile) && ErrorBoxes()[0].contains(message), qPrintable(ErrorBoxes()[0]));
    QVERIFY(xHttpThreadList().isEmpty());
    QCOMPARE(Stored(2), 0);
  }

  void dropAFileOntoARate() {
    const QString sFile = xTmp.path() + "/drop.csv";
    QFile f(sFile);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("Date,Open,High,Low,Close,Volume,Adj Close\n2016-01-05,1,1,1,8.5,1,8.5\n2016-01-04,1,1,1,7.5,1,7.5\n");
    f.close();
    AppDbCreateP(sDb, {{"", 1, "SAP"}, {"", 2, "Siemens"}});
    AppStartP(sDb);
    fmMain->acConfRate->Execute();
    QVERIFY(QTest::qWaitForWindowExposed(fmMain));
    QTreeWidget* t = frConfRate->tvw;
    QVERIFY(t->visualItemRect(t->topLevelItem(1)).isValid());
    QVERIFY(t->viewport()->acceptDrops());
    const QPoint xAt = t->visualItemRect(t->topLevelItem(1)).center();
    QMimeData xMime;
    xMime.setUrls({QUrl::fromLocalFile(sFile)});
    QDragEnterEvent xEnter(xAt, Qt::CopyAction, &xMime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(t->viewport(), &xEnter);
    QVERIFY(xEnter.isAccepted());  // a file over a rate is welcome
    QDropEvent e(xAt, Qt::CopyAction, &xMime, Qt::LeftButton, Qt::NoModifier);
    TLogScope xLog;
    QApplication::sendEvent(t->viewport(), &e);
    QVERIFY2(ErrorBoxes().isEmpty(), qPrintable(ErrorBoxes().join('\n')));
    QVERIFY2(xLog.xCapture.IndexOf("rate [DE0007236101] import [") >= 0, qPrintable(xLog.xCapture.Texts().join('\n')));
    QVERIFY(fDownloadsDoneF());
    QCOMPARE(ScalarOnF(sDb, "select count(*) from RateValue where Rate = 2 and Date like '2016-01-0%'").toInt(), 2);
    QCOMPARE(fmMain->lbActivity->text(), QString("2 closes imported"));
  }

  // The reference rates a currency needs come from the quote server's copy
  // of the bank's file when "Show in" is chosen: a failure is said and the
  // rows say "no rate"; F5 asks again; once they came nothing more is asked
  // that day. A file of the same form imports, its unreadable cells named.
  void exchangeRatesFetchedAndImported() {
    AppDbCreateP(sDb, {{"", 3, "Apple"}});
    std::atomic<int> iAsked = 0;
    const std::string sDay1 = sDateToIsoF(Date() - 1).toStdString(), sDay9 = sDateToIsoF(Date() - 9).toStdString();
    TFakeServer xSrv([&](const httplib::Request& req, httplib::Response& res) {
      if (req.path != "/eurofxref-hist.csv" || iAsked++ == 0) {
        res.status = 404;
        return;
      }
      res.set_content("Date,USD,JPY,\n" + sDay1 + ",1.2000,N/A,\n" + sDay9 + ",1.1000,150.00,\n", "text/csv");
    });
    SourcesIniUseP(xTmp.path() + "/q.ini", xSrv.Url());
    const QString sUrl = xSrv.Url() + "/eurofxref-hist.csv";
    AppStartP(sDb);
    fmMain->acChart->Execute();
    const double dClose = 30 + 29;  // Apple's close today (AppDbCreateP)
    fmMain->xChartBar->xShowIn.value("EUR")->trigger();
    QTRY_VERIFY(!TFxData::fRunningF());
    QTRY_COMPARE(fmMain->lbActivity->text(), "Exchange rates from " + sUrl + ": not downloaded \u2014 HTTP 404");
    QCOMPARE(frChartAbs->LegendRowF(1)->lbValue->Text(), QString("no rate"));
    QVERIFY(frChartAbs->findChild<QLabel*>("lbHint")->isVisibleTo(frChartAbs));
    QVERIFY(frChartAbs->findChild<QLabel*>("lbHint")->text().startsWith("No exchange rate into EUR reaches these closes"));
    fmMain->acRefresh->Execute();
    QTRY_VERIFY(!TFxData::fRunningF());
    QTRY_COMPARE(fmMain->lbActivity->text(), "Exchange rates from " + sUrl + ": 3 rates stored, the last of " + DateToStr(Date() - 1));
    QCOMPARE(frChartAbs->LegendRowF(1)->lbValue->Text(), FormatFloat("0.##", dClose / 1.2));  // yesterday's rate holds today
    QVERIFY(!frChartAbs->findChild<QLabel*>("lbHint")->isVisibleTo(frChartAbs));
    fmMain->acRefresh->Execute();
    QVERIFY(!TFxData::fRunningF());  // asked today already
    QCOMPARE(iAsked.load(), 2);
    // an import: today's rate is read, a cell that is no number named, N/A no fault
    const QString sFile = xTmp.path() + "/eurofxref.csv";
    QFile f(sFile);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("Date,USD,GBP\n" + sDateToIsoF(Date()).toUtf8() + ",1.5,N/A\n" + sDateToIsoF(Date() - 2).toUtf8() + ",1 2,0.8\n");
    f.close();
    TfmMain::OnAskFxFile = [&] { return sFile; };
    fmMain->acImportFx->trigger();
    QTRY_VERIFY(!TFxData::fRunningF());
    QTRY_COMPARE(fmMain->lbActivity->text(), "Exchange rates from " + sFile + ": 2 rates stored, the last of " + DateToStr(Date()) +
                                                 "; 1 unreadable (line 3: USD: \"1 2\" is no rate)");
    QCOMPARE(frChartAbs->LegendRowF(1)->lbValue->Text(), FormatFloat("0.##", dClose / 1.5));
    // a file of another form: said in a dialog, nothing stored
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("Date,Open,Close\n2026-12-11,1,1\n");
    f.close();
    const int iStored = ScalarOnF(sDb, "select count(*) from QvnExchangeRate").toInt();
    fmMain->acImportFx->trigger();
    QTRY_VERIFY(!TFxData::fRunningF());
    QTRY_COMPARE(ErrorBoxes().size(), 1);
    QVERIFY2(ErrorBoxes()[0].contains(": not imported \u2014 this is no file of euro reference rates"), qPrintable(ErrorBoxes()[0]));
    QCOMPARE(ScalarOnF(sDb, "select count(*) from QvnExchangeRate").toInt(), iStored);
    TfmMain::OnAskFxFile = nullptr;
  }
};

QVN_TEST_MAIN(TestDownloadJourney)
#include "tst_downloadjourney.moc"

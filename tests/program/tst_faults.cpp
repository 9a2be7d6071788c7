// Faults, bad input and load: the program keeps the user's quotes and tree
// whatever the network, the database file or the process' end does.
#include "AppTestUtil.h"
#include "DataMain.h"
#include "DbTestUtil.h"
#include "FakeServer.h"
#include "FxData.h"
#include "HttpData.h"
#include "QuoteSource.h"
#include "NetTestUtil.h"
#include "DownloadTestUtil.h"
#include "TestBase.h"
#include "IniFile.h"
#include <QProcess>
#include <csignal>

namespace {



int iCount(const QString& sText, const QString& sRx) { return static_cast<int>(sText.count(QRegularExpression(sRx))); }

// A data folder for the real program: the shipped catalogue, a tree of the
// first n rates with a symbol or without, and the quote sources on a port.
struct TDataHome {
  QTemporaryDir xHome;
  QString sDir, sDb, sLog;
  QStringList xIsins;
  TDataHome(int nRates, int iPort) {
    sDir = xHome.path() + "/Brellwick/Quorvane";
    QDir().mkpath(sDir);
    sDb = sDir + "/Quorvane.db3";
    sLog = sDir + "/quorvane.log";
    QFile::copy(QStringLiteral(QVN_BUILD_DIR "/Quorvane.db3"), sDb);
    ExecOnP(sDb, "CREATE TABLE QvnTree (Parent VARCHAR(12), Rate INTEGER, Name VARCHAR(44), PRIMARY KEY (Parent, Rate))");
    ExecOnP(sDb, QString("insert into QvnTree select '', Rate, substr(Description, 1, 20) from Rate order by Rate limit %1").arg(nRates));
    TSqlConnection c;
    c.Params["Database"] = sDb;
    c.Open();
    TSqlStatement q(c, "select r.ISIN from QvnTree t join Rate r on r.Rate = t.Rate");
    while (q.Step()) xIsins << q.Column(0).toString();
    SetPort(iPort);
  }
  void SetPort(int iPort) { SourcesIniWriteP(sDir + "/Quorvane.ini", sLoopbackUrlF(iPort)); }
  std::unique_ptr<QProcess> Start(const QStringList& xArgs = {"/log2disk"}) {
    auto p = std::make_unique<QProcess>();
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert("XDG_DATA_HOME", xHome.path());
    e.insert("QT_QPA_PLATFORM", "offscreen");
    p->setProcessEnvironment(e);
    p->start(QStringLiteral(QVN_BUILD_DIR "/quorvane"), xArgs);
    p->waitForStarted();
    return p;
  }
  // rows the quote server has for the five years up to yesterday (today's
  // close is left for a download after the day)
  qint64 Expected() const {
    qint64 n = 0;
    const TDateTime dtNow = Now();
    for (const QString& s : xIsins) n += static_cast<qint64>(TQuoteSource::DemoSeriesF(s, dtNow - 1825, std::trunc(dtNow) - 1).size());
    return n;
  }
  qint64 Stored() const { return ScalarOnF(sDb, "select count(*) from RateValue").toLongLong(); }
};

struct TQuoteServer {
  QProcess x;
  explicit TQuoteServer(int iPort, const QString& sCatalogue) {
    x.start(QStringLiteral(QVN_BUILD_DIR "/quorvane-quoted"), {"--port", QString::number(iPort), "--demo", sCatalogue});
    x.waitForStarted();
    QString s;
    for (int i = 0; i < 100 && !s.contains("listening"); ++i) {
      x.waitForReadyRead(100);
      s += QString::fromUtf8(x.readAllStandardError());
    }
  }
  ~TQuoteServer() {
    x.terminate();
    x.waitForFinished(5000);
  }
};

bool fEndNormallyF(QProcess& p) {
  ::kill(static_cast<pid_t>(p.processId()), SIGTERM);
  return p.waitForFinished(15000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

}  // namespace

class TestFaults : public QObject {
  Q_OBJECT
  QTemporaryDir xTmp;

private slots:
  void serverDownThenUp() {
    const int iPort = FreePort();
    TDataHome h(3, iPort);
    {
      auto p = h.Start();
      QTRY_VERIFY_WITH_TIMEOUT(iCount(FileText(h.sLog), "rate \\[[A-Z0-9]+\\]: 0 values") >= 6, 30000);
      QTest::qWait(500);
      const QString s = FileText(h.sLog);
      QCOMPARE(iCount(s, "\\|failed \\["), 6);  // each rate: the first source and the other, never a third
      QVERIFY(fEndNormallyF(*p));
    }
    QCOMPARE(h.Stored(), 0);
    TQuoteServer xSrv(iPort, h.sDb);
    auto p = h.Start();
    QTRY_VERIFY_WITH_TIMEOUT(iCount(FileText(h.sLog), "rate \\[[A-Z0-9]+\\]: [1-9][0-9]* values") >= 3, 60000);
    QVERIFY(fEndNormallyF(*p));
    QCOMPARE(h.Stored(), h.Expected());
  }

  void killedMidDownload() {
    const int iPort = FreePort();
    TDataHome h(20, iPort);
    TQuoteServer xSrv(iPort, h.sDb);
    {
      auto p = h.Start();
      QTRY_VERIFY_WITH_TIMEOUT(h.Stored() > 300, 30000);  // some batches are in
      ::kill(static_cast<pid_t>(p->processId()), SIGKILL);
      p->waitForFinished(5000);
    }
    QCOMPARE(ScalarOnF(h.sDb, "pragma integrity_check").toString(), QString("ok"));
    QVERIFY(h.Stored() < h.Expected());
    auto p = h.Start();
    QTRY_VERIFY_WITH_TIMEOUT(h.Stored() == h.Expected(), 90000);
    QTRY_VERIFY_WITH_TIMEOUT(iCount(FileText(h.sLog), "rate \\[[A-Z0-9]+\\]: \\d+ values") >= 20, 30000);
    QVERIFY(fEndNormallyF(*p));
    QCOMPARE(h.Stored(), h.Expected());  // every quote exactly once (the key forbids twice)
    QCOMPARE(ScalarOnF(h.sDb, "pragma integrity_check").toString(), QString("ok"));
  }

  void badDatabaseFiles_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("not a database") << "junk";
    QTest::newRow("without the table Rate") << "other";
    QTest::newRow("locked by another program") << "locked";
    QTest::newRow("its folder below a file") << "below a file";
  }
  void badDatabaseFiles() {
    QFETCH(QString, kind);
    TDataHome h(0, FreePort());
    QByteArray xBefore;
    TSqlConnection xHolder;
    if (kind == "junk") {
      QFile::remove(h.sDb);
      QFile f(h.sDb);
      f.open(QIODevice::WriteOnly);
      f.write(QByteArray(8192, 'q'));
    } else if (kind == "other") {
      QFile::remove(h.sDb);
      ExecOnP(h.sDb, "create table Other (x)");
    }
    {
      QFile f(h.sDb);
      f.open(QIODevice::ReadOnly);
      xBefore = f.readAll();
    }
    QString sDbShown = h.sDb;
    if (kind == "below a file") {
      const QString sPlain = h.sDir + "/plain";
      QFile(sPlain).open(QIODevice::WriteOnly);
      sDbShown = sPlain + "/sub/q.db3";
      QFile f(h.sDir + "/Quorvane.ini");
      f.open(QIODevice::Append);
      f.write(("DB=" + sDbShown + "\n").toUtf8());
    }
    if (kind == "locked") {
      // another program holds the write lock for longer than the start waits
      // (taken after the file was read: closing any handle of the file in
      // this process would drop the lock)
      xHolder.Params["Database"] = h.sDb;
      xHolder.ExecSql("begin exclusive");
    }
    auto p = h.Start();
    QVERIFY(p->waitForFinished(20000));
    const QString sErr = QString::fromUtf8(p->readAllStandardError());
    if (kind == "other") {
      // said once, naming the file, and the program ends: there is nothing it could show
      QCOMPARE(p->exitCode(), 1);
      QVERIFY2(sErr.contains("Error: The database " + h.sDb + " holds no catalogue of rates"), qPrintable(sErr));
      QVERIFY(!FileText(h.sLog).contains("no such table"));
    } else {
      // said once, with the file and the reason; nobody can answer "Retry" here, so the
      // program ends as documented for a start-up that could not complete, no window half built
      QCOMPARE(p->exitCode(), 2);
      const QString sSaid = "Error: The database " + sDbShown + " cannot be read: ";
      QCOMPARE(sErr.count(sSaid), 1);
      QCOMPARE(sErr.count("Error: "), 1);
      QVERIFY2(sErr.contains(kind == "junk" ? "file is not a database" : kind == "locked" ? "database is locked" : "unable to open"),
               qPrintable(sErr));
      QVERIFY(!FileText(h.sLog).contains("chart init"));
    }
    if (kind == "locked") xHolder.Rollback();
    QFile f(h.sDb);
    f.open(QIODevice::ReadOnly);
    QCOMPARE(f.readAll(), xBefore);  // nothing written into it
  }

  void firstStartOnAnEmptyFolder() {
    TDataHome h(0, FreePort());
    QFile::remove(h.sDb);
    auto p = h.Start();
    // the database comes from the shipped catalogue, and the picker asks for the first rate
    QTRY_VERIFY_WITH_TIMEOUT(FileText(h.sLog).contains("## Exec [New rate]"), 10000);
    QVERIFY(fEndNormallyF(*p));
    const QString sLog = FileText(h.sLog);
    QVERIFY(sLog.contains("Create DB [" + h.sDb + "]"));
    QCOMPARE(ScalarOnF(h.sDb, "select count(*) from Rate").toInt(),
             ScalarOnF(QVN_BUILD_DIR "/Quorvane.db3", "select count(*) from Rate").toInt());
    for (const char* s : {"no such table", "Exception", "rror"}) QVERIFY2(!sLog.contains(s), s);
    QCOMPARE(QString::fromUtf8(p->readAllStandardError()).count("Error"), 0);
  }

  // A second start on the same database says that another copy runs with
  // it; nobody can answer here, so it starts anyway, and both end normally.
  void secondStartWarns() {
    TDataHome h(1, FreePort());
    auto p1 = h.Start();
    QTRY_VERIFY_WITH_TIMEOUT(FileText(h.sLog).contains("## Exec ["), 10000);
    auto p2 = h.Start({});
    QString sErr;
    QTRY_VERIFY_WITH_TIMEOUT((sErr += QString::fromUtf8(p2->readAllStandardError())).contains("Another copy of Quorvane is running"),
                             10000);
    QVERIFY2(sErr.contains("running with the database " + h.sDb + "."), qPrintable(sErr));
    QVERIFY(p2->state() == QProcess::Running);
    QVERIFY(fEndNormallyF(*p2));
    QVERIFY(fEndNormallyF(*p1));
    QVERIFY(!QString::fromUtf8(p1->readAllStandardError()).contains("Another copy"));  // the first was not asked
  }

  void badReplies_data() {
    QTest::addColumn<QString>("kind");
    for (const char* s : {"garbage", "html", "truncated", "huge", "endless"}) QTest::newRow(s) << QString(s);
  }
  void badReplies() {
    QFETCH(QString, kind);
    const QString sDb = xTmp.path() + "/bad.db3";
    CatalogueCreateP(sDb, {{1, "DE0000000001", "One", "", ""}});
    ExecOnP(sDb, "insert into RateValue (Rate, Date, Close) values (1, '2016-01-04', 5)");
    ExecOnP(sDb, "update Rate set DateMin = '2016-01-04', DateMax = '2016-01-04'");
    delete dmMain;
    dmMain = new TdmMain(nullptr);
    dmMain->TdmBase::DataModuleCreate();
    dmMain->LoadDbP(sDb);
    dmMain->DisconnectP();
    TSourceSettings::xHttpOptions.iReadTimeoutMs = 1500;
    TSourceSettings::xHttpOptions.iMaxBodyBytes = 8 * 1024 * 1024;
    TFakeServer xSrv([kind](const httplib::Request&, httplib::Response& res) {
      static const char aGarbage[] = "\x01\x02;;;\xff\xfe garbage ;;";
      if (kind == "garbage") res.set_content(std::string(aGarbage, sizeof aGarbage - 1), "text/plain");
      if (kind == "html") res.set_content(std::string("<html><body>Service unavailable</body></html>"), "text/html");
      if (kind == "truncated") res.set_content(std::string("DE0000000001;20160105;1;1;2"), "text/plain");
      if (kind == "huge")
        res.set_chunked_content_provider("text/plain", [](size_t iOff, httplib::DataSink& sink) {
          static const std::string s(1 << 20, 'x');
          if (iOff >= 50u << 20) return sink.done(), true;
          return sink.write(s.data(), s.size());
        });
      if (kind == "endless")
        res.set_chunked_content_provider("text/plain", [](size_t, httplib::DataSink&) {
          std::this_thread::sleep_for(std::chrono::milliseconds(3000));  // nothing arrives
          return false;
        });
    });
    SourcesIniUseP(xTmp.path() + "/bad.ini", xSrv.Url());
    TLogScope xLog;
    THttpData::IsinDataGetP("DE0000000001", false);
    QVERIFY(fDownloadsDoneF(30000));
    QCOMPARE(ScalarOnF(sDb, "select count(*) from RateValue").toInt(), 1);  // nothing from the bad reply, nothing lost
    QCOMPARE(ScalarOnF(sDb, "select DateMax from Rate").toString(), QString("2016-01-04"));
    QVERIFY(xLog.xCapture.Contains("rate [DE0000000001]: 0 values"));
    if (kind == "huge" || kind == "endless") QVERIFY(xLog.xCapture.IndexOf("failed [DE0000000001|") >= 0);
    TSourceSettings::xHttpOptions = THttpOptions();
    delete dmMain;
    dmMain = nullptr;
    delete xIni;
    xIni = nullptr;
  }

  void lockHeldPastTheTimeOuts() {
    // another program holds the write lock longer than every busy time-out
    // while two downloads and a rewrite of the tree run
    const QString sDb = xTmp.path() + "/locked.db3";
    AppDbCreateP(sDb, {{"", 1, "SAP"}, {"", 2, "Siemens"}});
    ExecOnP(sDb, "delete from RateValue");
    ExecOnP(sDb, "update Rate set DateMin = null, DateMax = null");
    AppStartP(sDb);  // once with the database free: it is brought up to date
    AppStopP();
    const int iPort = FreePort();
    TQuoteServer xSrv(iPort, sDb);
    SourcesIniUseP(xTmp.path() + "/locked.ini", sLoopbackUrlF(iPort));
    ErrorBoxes().clear();
    TSqlConnection xOther;
    xOther.Params["Database"] = sDb;
    xOther.StartTransaction();
    QElapsedTimer t;
    t.start();
    TLogScope xLog;
    AppStartP(sDb);  // loads the tree: both downloads start and wait for the lock
    fmMain->acConfRate->Execute();
    frConfRate->tvw->setCurrentItem(frConfRate->tvw->topLevelItem(0));
    frConfRate->acDelete->Execute();
    fmMain->acChart->trigger();  // the rewrite waits 3 s, then fails and is rolled back
    QCOMPARE(ErrorBoxes().size(), 1);
    QVERIFY(ErrorBoxes()[0].startsWith("The rate tree could not be saved: database is locked"));
    auto fnQuiet = [&] {
      fDownloadsDoneF(60000, [&] {
        if (t.elapsed() > 12000 && xOther.InTransaction()) xOther.Rollback();  // the other program lets go
      });
    };
    fnQuiet();
    QVERIFY(xLog.xCapture.Contains("rate [DE0007164600]: 0 values"));  // each failure reaches the log
    QVERIFY(xLog.xCapture.Contains("rate [DE0007236101]: 0 values"));
    QCOMPARE(StoredTree(sDb), QString("/1/SAP;/2/Siemens"));  // the stored tree is intact
    QVERIFY(ScalarOnF(sDb, "select DateMax from Rate where Rate = 1").isNull());
    // the next request completes the quotes
    THttpData::IsinDataGetP("DE0007164600", false);
    THttpData::IsinDataGetP("DE0007236101", false);
    fnQuiet();
    const TDateTime dtNow = Now();
    const qint64 iExpected = static_cast<qint64>(TQuoteSource::DemoSeriesF("DE0007164600", dtNow - 1825, std::trunc(dtNow) - 1).size() +
                                                 TQuoteSource::DemoSeriesF("DE0007236101", dtNow - 1825, std::trunc(dtNow) - 1).size());
    QCOMPARE(ScalarOnF(sDb, "select count(*) from RateValue").toLongLong(), iExpected);
    AppStopP();
    delete xIni;
    xIni = nullptr;
  }

  void schemaUpdateWhileAnotherProgramWrites() {
    // a database of an older version: no adjusted closes, origins or exchange rates
    const QString sDb = xTmp.path() + "/older.db3";
    AppDbCreateP(sDb, {{"", 1, "SAP"}});
    for (const QString sColumn : {"AdjClose", "Origin"})
      if (ScalarOnF(sDb, "select count(*) from pragma_table_info('RateValue') where name = '" + sColumn + "'").toInt())
        ExecOnP(sDb, "alter table RateValue drop column " + sColumn);
    for (const QString sTable : {"QvnOrigin", "QvnExchangeRate", "QvnRateCurrency", "QvnRateSource"}) ExecOnP(sDb, "drop table if exists " + sTable);
    const qint64 iRows = ScalarOnF(sDb, "select count(*) from RateValue where Rate = 1").toLongLong();
    TSqlConnection xOther;
    xOther.Params["Database"] = sDb;
    xOther.StartTransaction();
    TLogScope xLog;
    ErrorBoxes().clear();
    AppStartP(sDb);
    // said once in words; every later connect goes on without waiting again
    const QString sSaid = "The database " + sDb + " could not be brought up to date (database is locked";
    fmMain->acRefresh->trigger();
    fmMain->acChart->trigger();
    QCOMPARE(xLog.xCapture.Texts().filter(QRegularExpression("^" + QRegularExpression::escape(sSaid))).size(), 1);
    // the stored closes are shown, and what needs the new columns fails in words
    QCOMPARE(frChartAbs->chart->graph(1)->data()->size(), int(iRows));
    THttpData::IsinDataGetP("DE0007164600", false);
    QVERIFY(THttpData::StatusF("DE0007164600").sReason.startsWith(sSaid));
    QVERIFY_THROWS_EXCEPTION(EOwnDialog, TFxData::ImportP(xTmp.path() + "/rates.csv"));
    QVERIFY(!ScalarOnF(sDb, "select count(*) from pragma_table_info('RateValue') where name = 'AdjClose'").toInt());
    // once the other program has let go, the next start brings it up to date
    xOther.Rollback();
    AppStopP();
    AppStartP(sDb);
    QVERIFY(xLog.xCapture.Contains("Database [" + sDb + "] brought up to date (6 changes)"));
    QCOMPARE(ScalarOnF(sDb, "select count(*) from pragma_table_info('RateValue') where name in ('AdjClose', 'Origin')").toInt(), 2);
    QCOMPARE(ScalarOnF(sDb, "select count(*) from QvnExchangeRate").toInt(), 0);
    AppStopP();
  }

  void diskFull() {
    // a small file system of its own, where the user has the right to make one
    const QString sMnt = xTmp.path() + "/small";
    QDir().mkpath(sMnt);
    if (QProcess::execute("mount", {"-t", "tmpfs", "-o", "size=64k", "tmpfs", sMnt}) != 0)
      QSKIP("cannot mount a small file system here; the full-disk case is not run");
    struct TUnmount {
      QString s;
      ~TUnmount() { QProcess::execute("umount", {s}); }
    } xUnmount{sMnt};
    const QString sDb = sMnt + "/full.db3";
    CatalogueCreateP(sDb, {{1, "DE0007164600", "SAP SE", "", ""}});
    const int iPort = FreePort();
    TQuoteServer xSrv(iPort, sDb);
    delete dmMain;
    dmMain = new TdmMain(nullptr);
    dmMain->TdmBase::DataModuleCreate();
    dmMain->LoadDbP(sDb);
    dmMain->DisconnectP();
    SourcesIniUseP(xTmp.path() + "/full.ini", sLoopbackUrlF(iPort));
    TLogScope xLog;
    THttpData::IsinDataGetP("DE0007164600", false);
    QVERIFY(fDownloadsDoneF(60000));
    const int iStored = ScalarOnF(sDb, "select count(*) from RateValue").toInt();
    QVERIFY2(iStored < 1200, "the small file system did not fill up");
    QVERIFY(xLog.xCapture.Contains(QString("rate [DE0007164600]: %1 values").arg(iStored)));  // the log tells the truth
    QVERIFY(ScalarOnF(sDb, "select DateMax from Rate").isNull());  // the range claims nothing: asked again next time
    QCOMPARE(ScalarOnF(sDb, "pragma integrity_check").toString(), QString("ok"));
    delete dmMain;
    dmMain = nullptr;
    delete xIni;
    xIni = nullptr;
  }

  void fiftyRatesAtOnce() {
    const int iPort = FreePort();
    TDataHome h(50, iPort);
    TQuoteServer xSrv(iPort, h.sDb);
    auto p = h.Start();
    QTRY_VERIFY_WITH_TIMEOUT(iCount(FileText(h.sLog), "rate \\[[A-Z0-9]+\\]: \\d+ values") >= 50, 120000);
    QVERIFY(fEndNormallyF(*p));
    QCOMPARE(h.Stored(), h.Expected());  // every row served is stored
  }
};

QVN_TEST_MAIN(TestFaults)
#include "tst_faults.moc"

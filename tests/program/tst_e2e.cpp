// The real program against the real quote server: a start with a tree of
// three rates shown in euros, the downloads of closes and of the reference
// rates, the log file, and a normal end.
#include "DbTestUtil.h"
#include "NetTestUtil.h"
#include "DownloadTestUtil.h"
#include "TestBase.h"
#include <QProcess>
#include <csignal>


class TestE2e : public QObject {
  Q_OBJECT
private slots:
  void startDownloadAndEnd() {
    QTemporaryDir xHome;
    const QString sDir = xHome.path() + "/Brellwick/Quorvane";
    QDir().mkpath(sDir);
    const QString sDb = sDir + "/Quorvane.db3";
    QVERIFY(QFile::copy(QStringLiteral(QVN_BUILD_DIR "/Quorvane.db3"), sDb));
    ExecOnP(sDb, "CREATE TABLE QvnTree (Parent VARCHAR(12), Rate INTEGER, Name VARCHAR(44), PRIMARY KEY (Parent, Rate))");
    for (const char* sIsin : {"DE0007164600", "US0378331005", "DE0005493365"})  // CSV, CSV, quote server
      ExecOnP(sDb, QString("insert into QvnTree select '', Rate, substr(Description, 1, 20) from Rate where ISIN = '%1'").arg(sIsin));
    // the view a user left in euros: the reference rates are fetched at the start
    ExecOnP(sDb, "CREATE TABLE INTERNAL (NAME VARCHAR(64) NOT NULL PRIMARY KEY, VALUE VARCHAR(255))");
    ExecOnP(sDb, "insert into INTERNAL values ('ChartShowIn', 'EUR')");
    const int iPort = FreePort();
    SourcesIniWriteP(sDir + "/Quorvane.ini", sLoopbackUrlF(iPort));

    QProcess xSrv;
    xSrv.start(QStringLiteral(QVN_BUILD_DIR "/quorvane-quoted"), {"--port", QString::number(iPort), "--demo", sDb});
    QVERIFY(xSrv.waitForStarted());
    QString sErr;
    QTRY_VERIFY((sErr += QString::fromUtf8(xSrv.readAllStandardError())).contains("listening"));

    QProcess xApp;
    QProcessEnvironment xEnv = QProcessEnvironment::systemEnvironment();
    xEnv.insert("XDG_DATA_HOME", xHome.path());
    xEnv.insert("QT_QPA_PLATFORM", "offscreen");
    xApp.setProcessEnvironment(xEnv);
    xApp.start(QStringLiteral(QVN_BUILD_DIR "/quorvane"), {"/log2disk"});
    QVERIFY(xApp.waitForStarted());
    const QString sLog = sDir + "/quorvane.log";
    QTRY_VERIFY_WITH_TIMEOUT(FileText(sLog).count(QRegularExpression("rate \\[[A-Z0-9]+\\]: \\d+ values")) >= 3, 60000);
    QTRY_VERIFY_WITH_TIMEOUT(FileText(sLog).contains("|Exchange rates from "), 60000);
    ::kill(static_cast<pid_t>(xApp.processId()), SIGTERM);  // as when the window is closed
    QVERIFY(xApp.waitForFinished(15000));
    QCOMPARE(xApp.exitStatus(), QProcess::NormalExit);
    QCOMPARE(xApp.exitCode(), 0);

    const QString sText = FileText(sLog);
    QFile xRaw(sLog);
    QVERIFY(xRaw.open(QIODevice::ReadOnly));
    QVERIFY(xRaw.read(3) == "\xEF\xBB\xBF");
    QVERIFY(sText.contains("|Start [" QVN_BUILD_DIR "/quorvane] V1000\r\n"));
    QVERIFY(sText.contains("|Sqlite ver "));
    QVERIFY(sText.contains("|rate [DE0007164600] get ["));
    QVERIFY(sText.contains("|rate [DE0005493365] get ["));
    QVERIFY(sText.contains("|ChangedTree=0\r\n"));
    QCOMPARE(sText.count("|the quote source serves demo quotes, not the market's\r\n"), 1);  // said once
    QVERIFY(sText.contains("|## Exec [acChart]\r\n"));
    for (const char* sIsin : {"DE0007164600", "US0378331005", "DE0005493365"}) {
      const int n = ScalarOnF(sDb, QString("select count(*) from RateValue v join Rate r on r.Rate = v.Rate where r.ISIN = '%1'").arg(sIsin)).toInt();
      QVERIFY2(n > 1200, sIsin);
      QVERIFY(sText.contains(QString("|rate [%1]: %2 values\r\n").arg(sIsin).arg(n)));
    }
    // the quote server's reference rates, read without a refused cell
    const QRegularExpressionMatch xFx =
        QRegularExpression("\\|Exchange rates from " + QRegularExpression::escape(sLoopbackUrlF(iPort)) +
                           "/eurofxref-hist.csv: (\\d+) rates stored, the last of [^;\\r]+\\r\\n")
            .match(sText);
    QVERIFY2(xFx.hasMatch(), qPrintable(sText.right(2000)));
    QCOMPARE(ScalarOnF(sDb, "select count(*) from QvnExchangeRate").toInt(), xFx.captured(1).toInt());
    QVERIFY(xFx.captured(1).toInt() > 50000);  // ten currencies since 2000
    QCOMPARE(ScalarOnF(sDb, "pragma integrity_check").toString(), QString("ok"));
    xSrv.terminate();
    QVERIFY(xSrv.waitForFinished(5000));
  }
};

QVN_TEST_MAIN(TestE2e)
#include "tst_e2e.moc"

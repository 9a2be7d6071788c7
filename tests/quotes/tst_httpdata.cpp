// Quote download: request texts, the due rule, both parsers, the store run,
// second tries, and a run against the real quote server.
#include "DataMain.h"
#include "DbTestUtil.h"
#include "FakeServer.h"
#include "FxRates.h"
#include "HttpData.h"
#include "QuoteCheck.h"
#include "QuoteReplyOwn.h"
#include "QuoteFile.h"
#include "RequestHead.h"
#include "NetTestUtil.h"
#include "DownloadTestUtil.h"
#include "TestBase.h"
#include "IniFile.h"
#include <QProcess>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <thread>
#include <httplib.h>
#include <QTimeZone>
#include <mutex>
#include <optional>
#include <random>

namespace {

const QString sIsin1 = "DE0000000001";  // rate 1, no symbol: quote server first
const QString sIsin2 = "DE0000000002";  // rate 2, symbol ABC.XY: CSV service first

TDateTime dtDay(int y, int m, int d) { return EncodeDate(y, m, d); }

QVariant Db(const QString& sSql) { return ScalarOnF(dmMain->DbFull(), sSql); }


// A reply of the given form with a close per day (January 2016) and, for the
// chart API, the splits it names ("day:new:old").
// The bundled source of a kind, at no address (the request's path and query only).
TSourceDef DefOf(TPickMethod ePm, TCsvApi eApi = TCsvApi::Table) {
  return ePm == pmOwn ? QuoteServerDefF({}) : eApi == TCsvApi::Chart ? ChartApiDefF({}) : TableFormDefF({});
}

QString sReplyOf(TCsvApi eApi, TPickMethod ePm, const QList<QPair<int, double>>& xCloses, const QStringList& xSplits = {}) {
  if (ePm == pmOwn) {
    QString s = sIsin1;
    for (const auto& [d, c] : xCloses) s += ";" + sDateToYmdF(EncodeDate(2016, 1, d)) + ";1;1;" + QString::number(c, 'g', 17) + ";1";
    return s;
  }
  if (eApi == TCsvApi::Table) {
    QString s = "Date,Open,High,Low,Close,Volume,Adj Close\n";
    for (auto it = xCloses.crbegin(); it != xCloses.crend(); ++it)  // newest first, as the service sends them
      s += sDateToIsoF(EncodeDate(2016, 1, it->first)) + ",1,1,1," + QString::number(it->second, 'g', 17) + ",1,\n";
    return s;
  }
  // chart API: stamps at the New York opening, the exchange 5 hours behind UTC
  auto fnStamp = [](int d) { return QString::number(qint64(EncodeDate(2016, 1, d) - 25569) * 86400 + 52200); };
  QStringList xStamps, xValues, xEvents;
  for (const auto& [d, c] : xCloses) xStamps << fnStamp(d), xValues << QString::number(c, 'g', 17);
  for (const QString& e : xSplits) {
    const QStringList f = e.split(':');
    xEvents << QString("\"%1\":{\"date\":%1,\"numerator\":%2,\"denominator\":%3}").arg(fnStamp(f[0].toInt()), f[1], f[2]);
  }
  return QString("{\"chart\":{\"result\":[{\"meta\":{\"currency\":\"USD\",\"gmtoffset\":-18000},\"timestamp\":[%1],"
                 "\"events\":{\"splits\":{%3}},\"indicators\":{\"quote\":[{\"close\":[%2]}]}}],\"error\":null}}")
      .arg(xStamps.join(','), xValues.join(','), xEvents.join(','));
}

QString sOwnReply(const QString& sIsin, int iRows, TDateTime dtFirst, int iFirstClose = 10) {
  QString s = sIsin;
  for (int i = 0; i < iRows; ++i) s += ";" + sDateToYmdF(dtFirst + i) + ";10.5;10.1;" + QString::number(iFirstClose + i) + ";1200";
  return s;
}


}  // namespace

class TestHttpData : public QObject {
  Q_OBJECT
  QTemporaryDir xTmp;
  QString sIni;

  void IniWrite(const QString& sOwn, const QString& sCsv) { SourcesIniUseP(sIni, sOwn, sCsv); }

  // A worker that is never started: its store run is called directly.
  std::unique_ptr<THttpThread> Worker(TPickMethod ePm, int iRate = 1, const QString& sIsin = sIsin1) {
    auto w = std::make_unique<THttpThread>();
    w->sDatabase = dmMain->DbFull();
    w->xSource = DefOf(ePm);
    w->iRate = iRate;
    w->sIsin = sIsin;
    return w;
  }

private slots:
  void initTestCase() {
    sIni = xTmp.path() + "/Quorvane.ini";
    KxConsoleInitP({"test"});
  }

  void init() {
    SetClock({});
    const QString sDb = xTmp.path() + "/quotes.db3";
    CatalogueCreateP(sDb, {{1, sIsin1, "One", "", ""}, {2, sIsin2, "Two", "ABC", "XY"}, {3, "DE0000000003", "Odd", "A&B=C #ä", "X"}});
    delete dmMain;
    dmMain = new TdmMain(nullptr);
    dmMain->TdmBase::DataModuleCreate();
    dmMain->LoadDbP(sDb);
    dmMain->DisconnectP();
    tDataRefreshAll = nullptr;
  }

  void cleanupTestCase() {
    delete dmMain;
    dmMain = nullptr;
    delete xIni;
    xIni = nullptr;
  }

  void requestTexts_data() {
    QTest::addColumn<int>("pm");
    QTest::addColumn<int>("api");
    QTest::addColumn<QString>("isin");
    QTest::addColumn<QString>("symbol");
    QTest::addColumn<QString>("text");
    const int T = int(TCsvApi::Table), C = int(TCsvApi::Chart);
    // the chart API counts Unix seconds: the start day's midnight and the moment of the request
    const QString sFrom = QString::number(QDateTime(QDate(2011, 1, 5), QTime(0, 0)).toSecsSinceEpoch());
    const QString sTo = QString::number(QDateTime(QDate(2016, 1, 4), QTime(12, 0)).toSecsSinceEpoch());
    QTest::newRow("csv with market") << int(pmYahoo) << T << "X" << "ABC.XY" << "/table.csv?s=ABC.XY&a=0&b=5&c=2011&d=0&e=4&f=2016&g=d&ignore=.csv";
    QTest::newRow("csv without market") << int(pmYahoo) << T << "X" << "ABC" << "/table.csv?s=ABC&a=0&b=5&c=2011&d=0&e=4&f=2016&g=d&ignore=.csv";
    QTest::newRow("csv no symbol") << int(pmYahoo) << T << "X" << "" << "/table.csv?s=&a=0&b=5&c=2011&d=0&e=4&f=2016&g=d&ignore=.csv";
    QTest::newRow("own") << int(pmOwn) << T << "DE0007164600" << "" << "/ratevalue?mo=1&dmin=20110105&dmax=20160104&isin=DE0007164600";
    QTest::newRow("own, chart form set") << int(pmOwn) << C << "DE0007164600" << "" << "/ratevalue?mo=1&dmin=20110105&dmax=20160104&isin=DE0007164600";
    QTest::newRow("encoded symbol") << int(pmYahoo) << T << "X" << "A&B=C #ä.^X" << "/table.csv?s=A%26B%3DC%20%23%C3%A4.%5EX&a=0&b=5&c=2011&d=0&e=4&f=2016&g=d&ignore=.csv";
    QTest::newRow("encoded isin") << int(pmOwn) << T << "DE&x=1" << "" << "/ratevalue?mo=1&dmin=20110105&dmax=20160104&isin=DE%26x%3D1";
    QTest::newRow("chart") << int(pmYahoo) << C << "X" << "SAP.DE" << "/v8/finance/chart/SAP.DE?period1=" + sFrom + "&period2=" + sTo + "&interval=1d&events=div,splits";
    QTest::newRow("chart encoded") << int(pmYahoo) << C << "X" << "^GDAXI" << "/v8/finance/chart/%5EGDAXI?period1=" + sFrom + "&period2=" + sTo + "&interval=1d&events=div,splits";
  }
  void requestTexts() {
    QFETCH(int, pm);
    QFETCH(int, api);
    QFETCH(QString, isin);
    QFETCH(QString, symbol);
    QFETCH(QString, text);
    QCOMPARE(sRequestUrlF(DefOf(TPickMethod(pm), TCsvApi(api)), {isin, symbol, {}, {}}, dtDay(2011, 1, 5), dtDay(2016, 1, 4) + 0.5), text);
  }

  void fuzzRegressions() {
    // inputs the fuzzer once made hang or crash: both parsers must get through them
    const QDir xDir(QStringLiteral(QVN_SOURCE_DIR "/tests/fuzz/regressions"));
    const QStringList xFiles = xDir.entryList(QDir::Files);
    QVERIFY(!xFiles.isEmpty());
    for (const QString& sFile : xFiles) {
      QFile f(xDir.filePath(sFile));
      QVERIFY(f.open(QIODevice::ReadOnly));
      const QString sBody = QString::fromUtf8(f.readAll());
      int iRows = 0;
      try {
        ReplyRowsOfP(TableFormDefF({}), sBody.toUtf8(), {}, [&](const TStockValue&) { ++iRows; });
      } catch (const Exception&) {
      }
      try {
        ReplyRowsOwnP(sBody, "DE0007164600", [&](const TStockValue&) { ++iRows; });
      } catch (const Exception&) {
      }
      (void)EcbFileReadF(sBody.toUtf8(), Date());
      (void)RequestHeadReadF(sBody.toStdString());
    }
  }

  void ownParserMatchesTheTokenWalk() {
    // the walk the parser once was, field by field with the framework's token
    // cutting: the reference for the single pass over the reply
    auto fnRef = [](QString sBody, const QString& sIsin, QList<TStockValue>& xRows) {
      QString sAccepted, sField;
      while (fTokenCutF(sBody, sField, QStringLiteral(";"))) {
        if (sAccepted.isEmpty()) {
          if (sField.compare(sIsin, Qt::CaseInsensitive) != 0) throw EOwnUnexpected("Rcv: Expect [%s], got [%s]", {sIsin, sField});
          sAccepted = sIsin;
          continue;
        }
        if (sField.size() != 8) throw EOwnUnexpected("Rcv: Expect len 8, got len [%d]", {sField.size()});
        TStockValue x;
        x.T_date = dYmdToDateF(sField);
        QString sNum;
        TokenCutP(sBody, u';', sNum);
        x.d_High = dStrToFloatF(sNum);
        TokenCutP(sBody, u';', sNum);
        x.d_Low = dStrToFloatF(sNum);
        TokenCutP(sBody, u';', sNum);
        x.d_Close = dStrToFloatF(sNum);
        TokenCutP(sBody, u';', sNum);
        x.d_Volume = dStrToFloatF(sNum);
        xRows << x;
      }
    };
    auto fnRun = [](const std::function<void()>& fn) -> QString {
      try {
        fn();
        return {};
      } catch (const std::exception& e) {
        return sExceptionMessageF(e);
      }
    };
    const QStringList xParts = {"DE0007164600", "de0007164600", "20160104", "20161231", "1.5", "1,234.5", "", " ", "x",
                                "2016010", "\n", "7", " 20160105 ", "-3.25"};
    std::mt19937 xGen(20261212);
    for (int k = 0; k < 3000; ++k) {
      QStringList xFields;
      const int iCount = static_cast<int>(xGen() % 24);
      for (int i = 0; i < iCount; ++i) xFields << xParts[xGen() % xParts.size()];
      if (k % 3 == 0 && !xFields.isEmpty()) xFields[0] = "DE0007164600";
      const QString sBody = xFields.join(';') + (k % 2 ? ";" : "");
      QList<TStockValue> xWant, xGot;
      const QString sWantErr = fnRun([&] { fnRef(sBody, "DE0007164600", xWant); });
      const QString sGotErr = fnRun([&] { ReplyRowsOwnP(sBody, "DE0007164600", [&](const TStockValue& x) { xGot << x; }); });
      QCOMPARE(sGotErr, sWantErr);
      QCOMPARE(xGot.size(), xWant.size());
      for (int i = 0; i < xGot.size(); ++i) {
        QCOMPARE(xGot[i].T_date, xWant[i].T_date);
        QCOMPARE(xGot[i].d_Close, xWant[i].d_Close);
        QCOMPARE(xGot[i].d_High, xWant[i].d_High);
        QCOMPARE(xGot[i].d_Volume, xWant[i].d_Volume);
      }
    }
  }

  void storeRun_data() {
    QTest::addColumn<int>("pm");
    QTest::addColumn<QString>("body");
    QTest::addColumn<int>("stored");
    QTest::addColumn<QString>("dateMin");  // empty: unchanged (null)
    QTest::addColumn<QString>("dateMax");
    QTest::addColumn<double>("firstClose");
    const QString H = "Date,Open,High,Low,Close,Volume,Adj Close\n";
    QTest::newRow("own one row") << int(pmOwn) << sIsin1 + ";20160104;10.5;10.1;10.3;1200" << 1 << "2016-01-04" << "2016-01-04" << 10.3;
    QTest::newRow("own isin other case, blanks, trailing newline") << int(pmOwn) << " de0000000001 ; 20160104 ;10.5;10.1;10.3;1200\r\n" << 1 << "2016-01-04" << "2016-01-04" << 10.3;
    QTest::newRow("own thousands") << int(pmOwn) << sIsin1 + ";20160104;1;1;1,234.5;1" << 1 << "2016-01-04" << "2016-01-04" << 1234.5;
    QTest::newRow("own wrong isin") << int(pmOwn) << "DE0000000009;20160104;10.5;10.1;10.3;1200" << 0 << "" << "" << 0.0;
    QTest::newRow("own 7-char date") << int(pmOwn) << sIsin1 + ";20160104;1;1;5;1;2016015;1;1;6;1" << 0 << "" << "" << 0.0;
    QTest::newRow("own bad number") << int(pmOwn) << sIsin1 + ";20160104;1;1;x;1" << 0 << "" << "" << 0.0;
    QTest::newRow("own isin alone") << int(pmOwn) << sIsin1 << 0 << "" << "" << 0.0;
    QTest::newRow("empty body") << int(pmOwn) << "" << 0 << "" << "" << 0.0;
    QTest::newRow("csv header only") << int(pmYahoo) << H << 0 << "" << "" << 0.0;
    QTest::newRow("csv newest first") << int(pmYahoo) << H + "2016-01-05,1,2,0.5,11,100,11\n2016-01-04,1,2,0.5,10,100,10\n" << 2 << "2016-01-04" << "2016-01-05" << 10.0;
    // a row that does not read makes the whole reply unreadable: nothing of it is stored
    QTest::newRow("csv six fields refuse the reply") << int(pmYahoo) << H + "2016-01-05,1,2,0.5,11,100,11\n2016-01-06,1,2,0.5,12,100\n2016-01-04,1,2,0.5,10,100,10" << 0 << "" << "" << 0.0;
    QTest::newRow("csv letters in a day") << int(pmYahoo) << H + "2016-01-05,1,2,0.5,11,100,11\n2026-xx-05,1,2,0.5,12,100,12" << 0 << "" << "" << 0.0;
    QTest::newRow("own letters in a day") << int(pmOwn) << sIsin1 + ";20160104;1;1;5;1;2026ab15;1;1;6;1" << 0 << "" << "" << 0.0;
    QTest::newRow("csv blank lines") << int(pmYahoo) << H + "2016-01-05,1,2,0.5,11,100,11\n\n2016-01-04,1,2,0.5,10,100,10\n\n" << 2 << "2016-01-04" << "2016-01-05" << 10.0;
    QTest::newRow("own day before 1900") << int(pmOwn) << sIsin1 + ";20160104;1;1;5;1;18991231;1;1;6;1" << 0 << "" << "" << 0.0;
    QTest::newRow("csv day far after today") << int(pmYahoo) << H + "2016-01-05,1,2,0.5,11,100,11\n2100-01-04,1,2,0.5,10,100,10" << 0 << "" << "" << 0.0;
    QTest::newRow("csv quoted thousands") << int(pmYahoo) << H + "2016-01-04,1,2,0.5,\"1,234.50\",100,1" << 1 << "2016-01-04" << "2016-01-04" << 1234.5;
    QTest::newRow("csv null row skipped") << int(pmYahoo) << H + "2004-12-23,1,1,1,5,1,5\n2004-12-24,null,null,null,null,null,null\n2004-12-27,1,1,1,6,null,6" << 2 << "2004-12-23" << "2004-12-27" << 5.0;
    QTest::newRow("csv impossible date") << int(pmYahoo) << H + "2016-01-04,1,1,1,5,1,5\n2016-02-30,1,1,1,5,1,5" << 0 << "" << "" << 0.0;
    QTest::newRow("own fails at row 151") << int(pmOwn) << sOwnReply(sIsin1, 150, dtDay(2015, 1, 1)) + ";2026ab15;1;1;1;1" << 0 << "" << "" << 0.0;
    QTest::newRow("html page") << int(pmYahoo) << "<html><body>Moved</body></html>" << 0 << "" << "" << 0.0;
  }
  void storeRun() {
    QFETCH(int, pm);
    QFETCH(QString, body);
    QFETCH(int, stored);
    QFETCH(QString, dateMin);
    QFETCH(QString, dateMax);
    QFETCH(double, firstClose);
    auto w = Worker(TPickMethod(pm));
    w->StoreP(body);
    QCOMPARE(w->iInsOk, stored);
    QCOMPARE(Db("select count(*) from RateValue").toInt(), stored);
    QCOMPARE(Db("select DateMin from Rate where Rate = 1").toString(), dateMin);
    QCOMPARE(Db("select DateMax from Rate where Rate = 1").toString(), dateMax);
    if (stored) QCOMPARE(Db("select Close from RateValue order by Date limit 1").toDouble(), firstClose);
  }

  // The table form's adjusted close, found by its header and kept only
  // where it reads for certain; the close is stored either way.
  void adjustedClosesOfTheTable_data() {
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("adjusted");  // per stored day, oldest first; "-": none
    const QString H = "Date,Open,High,Low,Close,Volume,Adj Close\n";
    QTest::newRow("the service's form") << H + "2016-01-05,1,2,0.5,11,100,10.5\n2016-01-04,1,2,0.5,10,100,9.5" << "9.5 10.5";
    QTest::newRow("later form: before the volume") << "Date,Open,High,Low,Close,Adj Close,Volume\n2016-01-04,1,1,1,10,9.5,100" << "9.5";
    QTest::newRow("no number") << H + "2016-01-04,1,1,1,10,100,x" << "-";
    QTest::newRow("null") << H + "2016-01-04,1,1,1,10,100,null" << "-";
    QTest::newRow("not above 0") << H + "2016-01-04,1,1,1,10,100,0" << "-";
    QTest::newRow("header longer than the rows") << "Date,Open,High,Low,Close,Volume,Extra,Adj Close\n2016-01-04,1,1,1,10,100,9.5" << "-";
    QTest::newRow("no such column") << "Date,Open,High,Low,Close,Volume,Other\n2016-01-04,1,1,1,10,100,9.5" << "-";
  }
  void adjustedClosesOfTheTable() {
    QFETCH(QString, body);
    QFETCH(QString, adjusted);
    auto w = Worker(pmYahoo);
    w->StoreP(body);
    QCOMPARE(Db("select group_concat(coalesce(AdjClose, '-'), ' ') from (select AdjClose from RateValue order by Date)").toString(),
             adjusted);
    QCOMPARE(Db("select count(*) from RateValue where Close is not null").toInt(), adjusted.split(' ').size());
  }

  // Two downloads with the market moving in between, checked close by close
  // against the history in today's terms: a split since the last download
  // restates every stored close before it, in the same run as the new rows.
  void marketHistories_data() {
    QTest::addColumn<int>("pm");
    QTest::addColumn<int>("api");
    QTest::addColumn<QString>("first");   // day=close ..., the first download
    QTest::addColumn<QString>("imported");  // day=close ..., a file imported in between
    QTest::addColumn<QString>("second");  // day=close ..., the second download (asked from the last stored day)
    QTest::addColumn<QString>("splits");  // named by the chart API: day:new:old
    QTest::addColumn<QString>("whole");   // day=close ..., the source's whole history when it is asked for it
    QTest::addColumn<QString>("truth");   // every stored close afterwards, oldest first
    QTest::addColumn<QString>("words");   // what the log and the status say
    const int O = int(pmOwn), Y = int(pmYahoo), T = int(TCsvApi::Table), C = int(TCsvApi::Chart);
    QTest::newRow("nothing changed") << O << T << "4=100 5=102 6=104" << "" << "6=104 7=106" << "" << "" << "100 102 104 106" << "";
    QTest::newRow("split seen in the overlap") << O << T << "4=100 5=102 6=104" << "" << "6=10.4 7=10.6 8=10.8" << "" << ""
                                               << "10 10.2 10.4 10.6 10.8" << "10-for-1 split after ";
    QTest::newRow("reverse split in the table form") << Y << T << "4=1.00 5=1.02 6=1.04" << "" << "6=10.40 7=10.60" << "" << ""
                                                     << "10 10.2 10.4 10.6" << "1-for-10 reverse split after ";
    QTest::newRow("3-for-2 split") << Y << T << "4=150 5=153 6=156" << "" << "6=104 7=106" << "" << "" << "100 102 104 106"
                                   << "3-for-2 split after ";
    QTest::newRow("split named by the chart API") << Y << C << "4=100 5=102 6=104" << "" << "6=10.4 7=10.6" << "7:10:1" << ""
                                                  << "10 10.2 10.4 10.6" << "10-for-1 split on ";
    QTest::newRow("named split, no overlap") << Y << C << "4=100 5=102 6=104" << "" << "7=10.6 8=10.8" << "7:10:1" << ""
                                             << "10 10.2 10.4 10.6 10.8" << "10-for-1 split on ";
    QTest::newRow("import between two downloads") << O << T << "4=100 5=102" << "6=104 7=106" << "7=10.6 8=10.8" << "" << ""
                                                  << "10 10.2 10.4 10.6 10.8" << "10-for-1 split after ";
    // not a split: the whole history is read again from that source, and
    // replaces every stored close it covers
    QTest::newRow("restatement that is no split") << O << T << "4=100 5=102 6=104" << "" << "6=104.9 7=106" << ""
                                                  << "4=100.5 5=102 6=104.9 7=106" << "100.5 102 104.9 106"
                                                  << "1 stored close told otherwise by the source \u2014 its whole history is read again";
    QTest::newRow("rounding is no restatement") << O << T << "4=100 5=102 6=104.004" << "" << "6=104 7=106" << "" << ""
                                                << "100 102 104.004 106" << "";
  }
  void marketHistories() {
    QFETCH(int, pm);
    QFETCH(int, api);
    auto fnCloses = [](const QString& s) {
      QList<QPair<int, double>> x;
      for (const QString& p : s.split(' ', Qt::SkipEmptyParts)) x << qMakePair(p.section('=', 0, 0).toInt(), p.section('=', 1).toDouble());
      return x;
    };
    SetClock([] { return EncodeDate(2016, 1, 20) + 0.5; });
    auto w1 = Worker(TPickMethod(pm));
    w1->xSource = DefOf(TPickMethod(pm), TCsvApi(api));
    QFETCH(QString, first);
    w1->StoreP(sReplyOf(TCsvApi(api), TPickMethod(pm), fnCloses(first)));
    QVERIFY2(w1->sFailure.isEmpty(), qPrintable(w1->sFailure));
    QFETCH(QString, imported);
    if (!imported.isEmpty()) {
      auto wi = Worker(TPickMethod(pm));
      for (const auto& [d, c] : fnCloses(imported)) wi->vImportRows.push_back({d, EncodeDate(2016, 1, d), c});
      wi->ImportStoreP();
      QVERIFY(wi->sFailure.isEmpty());
    }
    QFETCH(QString, second);
    QFETCH(QString, splits);
    TLogScope xLog;
    auto w2 = Worker(TPickMethod(pm));
    w2->xSource = DefOf(TPickMethod(pm), TCsvApi(api));
    w2->StoreP(sReplyOf(TCsvApi(api), TPickMethod(pm), fnCloses(second), splits.split(' ', Qt::SkipEmptyParts)));
    QVERIFY2(w2->sFailure.isEmpty(), qPrintable(w2->sFailure));
    QFETCH(QString, whole);
    std::optional<TFakeServer> xSrv;
    if (!whole.isEmpty()) {
      // the rate's whole history asked for again, from the same source
      const QString sWhole = sReplyOf(TCsvApi(api), TPickMethod(pm), fnCloses(whole));
      xSrv.emplace([sWhole](const httplib::Request&, httplib::Response& res) { res.set_content(sWhole.toStdString(), "text/plain"); });
      IniWrite(xSrv->Url(), xSrv->Url());
      QTRY_COMPARE(xSrv->Targets().size(), 1);
      QVERIFY(fDownloadsDoneF());
      QVERIFY(xSrv->Targets()[0].startsWith("/ratevalue?mo=1&dmin=20110121&dmax=20160120"));  // five years back
      QCOMPARE(THttpData::StatusF(sIsin1).sRestated, QString("whole history read again: 1 of 4 stored closes replaced"));
    }
    SetClock({});
    QFETCH(QString, truth);
    const QStringList xTruth = truth.split(' ');
    const QStringList xStored = Db("select group_concat(Close, ' ') from (select Close from RateValue where Rate = 1 order by Date)").toString().split(' ');
    QCOMPARE(xStored.size(), xTruth.size());
    for (int i = 0; i < xTruth.size(); ++i)
      QVERIFY2(std::fabs(xStored[i].toDouble() - xTruth[i].toDouble()) <= 1e-9 * xTruth[i].toDouble(),
               qPrintable(QString("close %1: %2, not %3").arg(i).arg(xStored[i], xTruth[i])));
    QFETCH(QString, words);
    QVERIFY2(words.isEmpty() ? w2->sRestated.isEmpty() : w2->sRestated.startsWith(words), qPrintable(w2->sRestated));
    if (!words.isEmpty()) QVERIFY(xLog.xCapture.IndexOf("One (DE0000000001): " + w2->sRestated) >= 0);
    // every row knows where it came from: which download or import, on which day
    QCOMPARE(Db("select count(*) from RateValue where Origin is null or Origin not in (select Origin from QvnOrigin)").toInt(), 0);
    QCOMPARE(Db("select group_concat(Kind || ' ' || Day, ', ') from (select Kind, Day from QvnOrigin order by Origin)").toString(),
             QStringList({"download 2016-01-20", imported.isEmpty() ? "" : "import 2016-01-20", "download 2016-01-20",
                          whole.isEmpty() ? "" : "download 2016-01-20"})
                 .filter(QRegularExpression(".")).join(", "));
    // only the days new to the rate count as stored
    QSet<int> xKnown;
    for (const auto& [d, c] : fnCloses(first + ' ' + imported)) xKnown << d;
    int iNew = 0;
    for (const auto& [d, c] : fnCloses(second)) iNew += !xKnown.contains(d);
    QCOMPARE(w2->iInsOk, iNew);
  }

  // The check of stored quotes, against a market of two rates over six weeks
  // worked out by hand: a day the other rate has, a move that looks like a
  // split, a close of 0, a last close too old, and what was restated when.
  void quoteCheck() {
    ExecOnP(dmMain->DbFull(), "insert into Rate (Rate, ISIN, Description, Market) values (4, 'DE0000000004', 'Four', '')");
    TSqlConnection c;
    c.Params["Database"] = dmMain->DbFull();
    c.StartTransaction();
    TSqlStatement q(c, "insert into RateValue (Rate, Date, Close) values (:r, :d, :c)");
    auto fnIns = [&](int r, TDateTime d, double v) {
      q.BindInt("r", r);
      q.BindText("d", sDateToIsoF(d));
      q.BindDouble("c", v);
      q.Execute();
    };
    for (TDateTime d = dtDay(2026, 11, 2); d <= dtDay(2026, 12, 11); d += 1) {
      if (DayOfWeek(d) == 1 || DayOfWeek(d) == 7) continue;
      fnIns(4, d, d == dtDay(2026, 11, 25) ? 0 : 50);
      if (d <= dtDay(2026, 12, 2) && d != dtDay(2026, 11, 18)) fnIns(1, d, d < dtDay(2026, 11, 23) ? 100 : 10);
    }
    c.ExecSql("insert into QvnOrigin (Rate, Kind, Source, Day, Note) values (1, 'download', 'http://q', '2026-11-30', "
              "'10-for-1 split after 27 Nov 2026 \u2014 20 stored closes restated'), (1, 'import', 'f.csv', '2026-12-01', null)");
    c.Commit();
    const std::vector<TQuoteCheckRow> v = QuoteCheckF(c, {sIsin1, "DE0000000004"}, dtDay(2026, 12, 13));
    QCOMPARE(int(v.size()), 2);
    QCOMPARE(v[0].sName, QString("One"));
    QCOMPARE(v[0].sSource, QString("import f.csv on 2026-12-01"));
    QCOMPARE(sDateToIsoF(v[0].dtFirst) + "/" + sDateToIsoF(v[0].dtLast), QString("2026-11-02/2026-12-02"));
    QCOMPARE(v[0].iMissing, 1);
    QCOMPARE(v[0].xMissingDays, QStringList{"2026-11-18"});
    QCOMPARE(v[0].xMoves, QStringList{"2026-11-23: -90.0 % (like a 10-for-1 split)"});
    QCOMPARE(v[0].iNonPositive, 0);
    QVERIFY(v[0].fStale);
    QCOMPARE(v[0].xRestated, QStringList{"2026-11-30: 10-for-1 split after 27 Nov 2026 \u2014 20 stored closes restated"});
    QCOMPARE(v[1].iMissing, 0);  // the other rate has no close on a day this one lacks
    QCOMPARE(v[1].xMoves, QStringList{"2026-11-25: -100.0 %"});
    QCOMPARE(v[1].iNonPositive, 1);
    QVERIFY(!v[1].fStale);
    QCOMPARE(v[1].sSource, QString());
    // the CSV: a header and a line per rate, in the columns of the window
    const QStringList xCsv = sQuoteCheckCsvF(v).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(xCsv.size(), 3);
    QCOMPARE(xCsv[0], QString("Rate,ISIN,Source,Cur.,First close,Last close,Closes,Days missing (last year),Moves beyond 35 %,"
                              "Closes of 0 or below,Stale,Restated"));
    QVERIFY2(xCsv[1].startsWith("One,DE0000000001,import f.csv on 2026-12-01,?,2026-11-02,2026-12-02,22,1 (2026-11-18),"),
             qPrintable(xCsv[1]));
  }

  // The chart API's stamps are read strictly too: a stamp that is a day in
  // the year 11476, or after today, makes the reply unreadable; nothing of
  // it is stored and the rate's range stays as it was.
  void chartImpossibleDays_data() {
    QTest::addColumn<QString>("stamp");
    QTest::newRow("year 11476") << "300000000000";
    QTest::newRow("year 2100") << "4102444800";
    QTest::newRow("before 1900") << "-2208988801";
  }
  void chartImpossibleDays() {
    QFETCH(QString, stamp);
    auto w = Worker(pmYahoo);
    w->xSource = DefOf(pmYahoo, TCsvApi::Chart);
    w->StoreP(QString("{\"chart\":{\"result\":[{\"meta\":{\"currency\":\"USD\",\"gmtoffset\":0},\"timestamp\":[1452000000,%1],"
                      "\"indicators\":{\"quote\":[{\"close\":[10,11]}]}}],\"error\":null}}")
                  .arg(stamp));
    QCOMPARE(w->sFailure, QString("unreadable reply"));
    QCOMPARE(Db("select count(*) from RateValue").toInt(), 0);
    QVERIFY(Db("select DateMax from Rate where Rate = 1").isNull());
  }

  // The table form names no currency: London listings are in pence there,
  // Johannesburg and Tel Aviv in hundredths too; other markets keep the
  // catalogue's letter.
  void hundredthsByMarket_data() {
    QTest::addColumn<QString>("market");
    QTest::addColumn<QString>("stored");  // the rate's currency afterwards; empty: none
    QTest::addColumn<QString>("code");
    QTest::newRow("London") << "L" << "GBp" << "GBP";
    QTest::newRow("Johannesburg") << "JO" << "ZAc" << "ZAR";
    QTest::newRow("Tel Aviv") << "TA" << "ILA" << "ILS";
    QTest::newRow("Frankfurt") << "DE" << "" << "";
  }
  void hundredthsByMarket() {
    QFETCH(QString, market);
    QFETCH(QString, stored);
    QFETCH(QString, code);
    auto w = Worker(pmYahoo);
    w->sMarket = market;
    w->StoreP(QString("Date,Open,High,Low,Close,Volume,Adj Close\n2016-01-04,1,1,1,229.55,1,229.55\n"));
    QVERIFY(w->sFailure.isEmpty());
    QCOMPARE(Db("select coalesce((select Currency from QvnRateCurrency where Rate = 1), '')").toString(), stored);
    QCOMPARE(CurrencyUnitF(stored).sCode, code);
    if (!code.isEmpty()) QCOMPARE(CurrencyUnitF(stored).dScale, 0.01);
  }

  void existingRowsCountForTheRange() {
    auto w = Worker(pmOwn);
    w->StoreP(sOwnReply(sIsin1, 3, dtDay(2016, 1, 4)));
    auto w2 = Worker(pmOwn);
    w2->StoreP(sOwnReply(sIsin1, 5, dtDay(2016, 1, 2), 8));  // the stored days with the stored closes
    QCOMPARE(w2->iInsCnt, 5);
    QCOMPARE(w2->iInsOk, 2);
    QCOMPARE(Db("select count(*) from RateValue").toInt(), 5);
    QCOMPARE(Db("select DateMin || '/' || DateMax from Rate where Rate = 1").toString(), QString("2016-01-02/2016-01-06"));
  }

  void failedInsertKeepsRange() {
    // a read-only view of the table: every insert fails, and not because the row exists
    ExecOnP(dmMain->DbFull(), "create trigger no_ins before insert on RateValue begin select raise(abort, 'disk says no'); end");
    auto w = Worker(pmOwn);
    w->StoreP(sOwnReply(sIsin1, 3, dtDay(2016, 1, 4)));
    QCOMPARE(w->iInsCnt, 3);
    QCOMPARE(w->iInsOk, 0);
    QVERIFY(Db("select DateMax from Rate where Rate = 1").isNull());
  }

  void commitsEveryHundred() {
    auto w = Worker(pmOwn);
    QElapsedTimer t;
    t.start();
    w->StoreP(sOwnReply(sIsin1, 250, dtDay(2015, 1, 1)));
    QCOMPARE(w->iInsOk, 250);
    QCOMPARE(w->iPauses, 2);
    QVERIFY(w->iPauseNs >= 580'000'000);
    QVERIFY(t.elapsed() >= 580);
    QCOMPARE(Db("select count(*) from RateValue").toInt(), 250);
    QCOMPARE(Db("select DateMin || '/' || DateMax from Rate where Rate = 1").toString(), QString("2015-01-01/2015-09-07"));
  }

  void realFiles_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("firstDate");
    QTest::addColumn<double>("firstClose");
    QTest::addColumn<QString>("lastDate");
    QTest::addColumn<double>("lastClose");
    QTest::addColumn<double>("firstAdj");  // the adjusted close stored beside the first close
    QTest::newRow("long") << "DrMothra_FinanceViz_table.csv" << 8430 << "1984-01-03" << 997.5 << "2016-05-20" << 6156.299805 << 997.5;
    QTest::newRow("short") << "dmitrijs-balcers_machineTrading_table.csv" << 64 << "2016-08-19" << 39.470003 << "2016-11-17" << 28.76
                           << 35.507641;
    QTest::newRow("market suffix") << "shakibbinhamid_comp-finance_BARC.L.csv" << 1031 << "2013-02-25" << 287.885 << "2017-02-09"
                                   << 229.55 << 262.822;
    // this form has the adjusted close before the volume
    QTest::newRow("later format with nulls") << "Kornkawin_Derivatives_GDAXI_v7.csv" << 2545 << "2004-09-30" << 3892.899902
                                             << "2014-09-30" << 9474.299805 << 3892.899902;
  }
  void realFiles() {
    QFETCH(QString, file);
    QFETCH(int, rows);
    QFETCH(QString, firstDate);
    QFETCH(double, firstClose);
    QFETCH(QString, lastDate);
    QFETCH(double, lastClose);
    QFile f(QStringLiteral(QVN_FIXTURES_DIR "/yahoo/") + file);
    if (!f.exists()) QSKIP("the shared fixtures folder is not beside the checkout");
    QVERIFY(f.open(QIODevice::ReadOnly));
    auto w = Worker(pmYahoo);
    w->StoreP(QString::fromUtf8(f.readAll()));
    QCOMPARE(w->iInsOk, rows);
    QCOMPARE(Db("select count(*) from RateValue").toInt(), rows);
    QCOMPARE(Db("select DateMin from Rate").toString(), firstDate);
    QCOMPARE(Db("select DateMax from Rate where Rate = 1").toString(), lastDate);
    QCOMPARE(Db("select Close from RateValue order by Date limit 1").toDouble(), firstClose);
    QCOMPARE(Db("select Close from RateValue order by Date desc limit 1").toDouble(), lastClose);
    QFETCH(double, firstAdj);
    QCOMPARE(Db("select AdjClose from RateValue order by Date limit 1").toDouble(), firstAdj);
    QCOMPARE(Db("select count(*) from RateValue where AdjClose is null").toInt(), 0);
  }

  void dueRule_data() {
    QTest::addColumn<QString>("dateMax");
    QTest::addColumn<bool>("due");
    QTest::addColumn<QString>("start");
    QTest::newRow("yesterday") << "2016-01-03" << false << "";
    QTest::newRow("today") << "2016-01-04" << false << "";
    // from the last stored day on: its close shows a restatement since
    QTest::newRow("day before yesterday") << "2016-01-02" << true << "20160102";
    QTest::newRow("never downloaded") << "" << true << "20110105";
    // a range stored from a day that cannot be: asked again (no close stored: five years)
    QTest::newRow("range ends after today") << "2100-01-01" << true << "20110105";
    QTest::newRow("range ends in year 11476") << "11476-08-15" << true << "20110105";
  }
  void dueRule() {
    QFETCH(QString, dateMax);
    QFETCH(bool, due);
    QFETCH(QString, start);
    TFakeServer xSrv([](const httplib::Request&, httplib::Response& res) { res.set_content(std::string("DE0000000001"), "text/plain"); });
    IniWrite(xSrv.Url(), xSrv.Url());
    if (!dateMax.isEmpty()) ExecOnP(dmMain->DbFull(), QString("update Rate set DateMin = '2015-01-01', DateMax = '%1' where Rate = 1").arg(dateMax));
    SetClock([] { return dtDay(2016, 1, 4) + 0.5; });
    TLogScope xLog;
    THttpData::IsinDataGetP(sIsin1, false);
    QVERIFY(fDownloadsDoneF());
    SetClock({});
    QCOMPARE(xLog.xCapture.IndexOf("rate [DE0000000001] get [") >= 0, due);
    if (due) {
      QCOMPARE(xSrv.Targets(), QStringList{"/ratevalue?mo=1&dmin=" + start + "&dmax=20160104&isin=DE0000000001"});
      QVERIFY(xLog.xCapture.Contains("rate [DE0000000001]: 0 values"));
    } else {
      QVERIFY(xLog.xCapture.xLines.empty());
      QVERIFY(xSrv.Targets().isEmpty());
    }
  }

  void refusedInputs() {
    TLogScope xLog;
    THttpData::IsinDataGetP(" \t", false);
    THttpData::IsinDataGetP("XX0000000000", false);
    THttpData::IsinDataGetP("de0000000001", false);  // the lookup is exact
    QCOMPARE(xLog.xCapture.Texts(), (QStringList{"isin is empty", "rate [XX0000000000] not found (get)",
                                                 "rate [de0000000001] not found (get)"}));
    QVERIFY(xHttpThreadList().isEmpty());
  }

  void secondTry_data() {
    QTest::addColumn<int>("firstStatus");  // 0: connection refused
    QTest::addColumn<bool>("secondGood");
    QTest::newRow("404 then good") << 404 << true;
    QTest::newRow("500 then good") << 500 << true;
    QTest::newRow("refused then good") << 0 << true;
    QTest::newRow("404 twice: no third") << 404 << false;
  }
  void secondTry() {
    QFETCH(int, firstStatus);
    QFETCH(bool, secondGood);
    // a rate with a symbol asks the CSV service first, then the quote server
    Db("update Rate set Symbol = 'ABC' where Rate = 1");
    TFakeServer xCsv([&](const httplib::Request&, httplib::Response& res) { res.status = firstStatus; });
    TFakeServer xOwn([&](const httplib::Request&, httplib::Response& res) {
      if (!secondGood) {
        res.status = 404;
        return;
      }
      res.set_content(std::string("DE0000000001;20160104;1;1;7.5;1"), "text/plain");
    });
    const QString sCsvUrl = firstStatus ? xCsv.Url() : QString("http://127.0.0.1:%1").arg(FreePort());
    IniWrite(xOwn.Url(), sCsvUrl);
    int iRefreshes = 0;
    tDataRefreshAll = [&] { ++iRefreshes; };
    TLogScope xLog;
    THttpData::IsinDataGetP(sIsin1, false);
    QVERIFY(fDownloadsDoneF());
    const QStringList xLines = xLog.xCapture.Texts();
    if (firstStatus)
      QVERIFY2(xLog.xCapture.IndexOf(QString("err[%1][DE0000000001|s=ABC&a=").arg(firstStatus)) >= 0, qPrintable(xLines.join('\n')));
    else
      QVERIFY2(xLog.xCapture.IndexOf("failed [DE0000000001|s=ABC&a=") >= 0, qPrintable(xLines.join('\n')));
    QVERIFY2(xLines.join(QChar(10)).contains(" \u2014 trying the quote server next"), qPrintable(xLines.join(QChar(10))));
    QCOMPARE(xOwn.Targets().size(), 1);  // one second try, at the other source
    QVERIFY(xOwn.Targets()[0].startsWith("/ratevalue?mo=1&dmin="));
    QCOMPARE(xCsv.Targets().size(), firstStatus ? 1 : 0);
    QCOMPARE(Db("select count(*) from RateValue").toInt(), secondGood ? 1 : 0);
    QCOMPARE(iRefreshes, 2);  // each ended worker refreshes the charts
    QVERIFY(xLog.xCapture.Contains(QString("rate [DE0000000001]: %1 values").arg(secondGood ? 1 : 0)));
  }

  // Sources the user defined: asked in their order, each once, the next
  // when one fails, with the headers each wants; a rate tied to one source
  // asks that one only.
  void userSourcesInOrder() {
    Db("update Rate set Symbol = 'ABC', Market = 'DE' where Rate = 1");
    std::atomic<int> iWithKey = 0;
    TFakeServer xA([](const httplib::Request&, httplib::Response& res) { res.status = 500; });
    TFakeServer xB([&](const httplib::Request& req, httplib::Response& res) {
      if (req.get_header_value("X-Key") == "k1") ++iWithKey;
      res.set_content(std::string("Datum;Schluss\r\n02.01.2024;4.829,69\r\n03.01.2024;4.850,10\r\n"), "text/csv");
    });
    IniWrite(sLoopbackUrlF(FreePort()), sLoopbackUrlF(FreePort()));
    const auto Def = [](const QString& sName, const QString& sUrl) {
      return DefOfFileF(QString("{\"name\":\"%1\",\"url\":\"%2/q/{SYMBOL}?from={FROM:yyyy-MM-dd}\",\"headers\":{\"X-Key\":\"k1\"},"
                                "\"reply\":\"csv\",\"separator\":\";\",\"decimal\":\",\",\"date\":\"Datum\",\"close\":\"Schluss\","
                                "\"dateForm\":\"dd.MM.yyyy\",\"currency\":\"EUR\"}")
                            .arg(sName, sUrl)
                            .toUtf8());
    };
    std::vector<TSourceEntry> v = TSourceSettings::SourcesOfTextF({});
    for (TSourceEntry& e : v) e.fOn = false;  // the bundled ones are not asked
    v.insert(v.begin(), {{Def("A", xA.Url()), true}, {Def("B", xB.Url()), true}});
    TSourceSettings::SourcesStoreP(v);
    TLogScope xLog;
    THttpData::IsinDataGetP(sIsin1, false);
    QVERIFY(fDownloadsDoneF());
    QCOMPARE(xA.Targets().size(), 1);
    QCOMPARE(xB.Targets().size(), 1);
    QVERIFY2(xB.Targets()[0].startsWith("/q/ABC.DE?from="), qPrintable(xB.Targets()[0]));
    QCOMPARE(int(iWithKey), 1);
    QVERIFY2(xLog.xCapture.Texts().join(QChar(10)).contains("One (DE0000000001): source \"A\" at " + xA.Url() +
                                                           ": the source had an error (HTTP 500) \u2014 Retry download later \u2014 trying source \"B\" next"),
             qPrintable(xLog.xCapture.Texts().join(QChar(10))));
    QCOMPARE(Db("select group_concat(Close, ' ') from (select Close from RateValue where Rate = 1 order by Date)").toString(),
             QString("4829.69 4850.1"));
    QCOMPARE(Db("select Currency from QvnRateCurrency where Rate = 1").toString(), QString("EUR"));
    QCOMPARE(THttpData::StatusF(sIsin1).eState, TDownloadState::UpToDate);
    // tied to A: A only, and the failure stays a failure
    TSourceSettings::RateSourceSetP(sIsin1, "A");
    QCOMPARE(TSourceSettings::RateSourcesF().value(sIsin1), QString("A"));
    THttpData::IsinDataGetP(sIsin1, false);
    QVERIFY(fDownloadsDoneF());
    QCOMPARE(xA.Targets().size(), 2);
    QCOMPARE(xB.Targets().size(), 1);
    QCOMPARE(THttpData::StatusF(sIsin1).eState, TDownloadState::Failed);
    // a rate no source can name says so
    TSourceSettings::RateSourceSetP(sIsin1, {});
    Db("update Rate set Symbol = '' where Rate = 1");
    THttpData::IsinDataGetP(sIsin1, false);
    QCOMPARE(THttpData::StatusF(sIsin1).eState, TDownloadState::NoSource);
    QCOMPARE(THttpData::StatusTextsF({sIsin1}).value(0), QString("no source: none that is on can name it (Quote sources\u2026)"));
  }

  void oneDownloadPerRate() {
    TFakeServer xOwn([](const httplib::Request&, httplib::Response& res) {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      res.set_content(std::string("DE0000000001;20160104;1;1;7.5;1"), "text/plain");
    });
    IniWrite(xOwn.Url(), xOwn.Url());
    TLogScope xLog;
    THttpData::IsinDataGetP(sIsin1, false);
    THttpData::IsinDataGetP(sIsin1, false);  // re-added while the first runs
    QCOMPARE(xHttpThreadList().size(), 1);
    QVERIFY(xLog.xCapture.Contains("rate [DE0000000001] already downloading"));
    QVERIFY(fDownloadsDoneF());
    QCOMPARE(xOwn.Targets().size(), 1);
    QCOMPARE(Db("select count(*) from RateValue").toInt(), 1);
  }

  void atMostFourAtOnce() {
    // twenty rates due at once: never more than four connections
    for (int r = 10; r < 30; ++r)
      ExecOnP(dmMain->DbFull(), QString("insert into Rate (Rate, ISIN, Description) values (%1, 'XS00000000%2', 'R')").arg(r).arg(r));
    std::atomic<int> iNow{0}, iMost{0};
    TFakeServer xSrv([&](const httplib::Request& req, httplib::Response& res) {
      const int n = ++iNow;
      for (int m = iMost; n > m && !iMost.compare_exchange_weak(m, n);) {
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      res.set_content(req.get_param_value("isin") + ";20160104;1;1;7.5;1", "text/plain");
      --iNow;
    });
    IniWrite(xSrv.Url(), xSrv.Url());
    for (int r = 10; r < 30; ++r) THttpData::IsinDataGetP(QString("XS00000000%1").arg(r), false);
    QCOMPARE(xHttpThreadList().size(), THttpData::iRunningMax);
    QCOMPARE(THttpData::iQueuedF(), 20 - THttpData::iRunningMax);
    QVERIFY(fDownloadsDoneF(60000));
    QVERIFY2(iMost <= THttpData::iRunningMax, qPrintable(QString::number(iMost)));
    QCOMPARE(xSrv.Targets().size(), 20);
    QCOMPARE(Db("select count(*) from RateValue").toInt(), 20);  // every served row stored
    // the first four asked first, the queue in the order of the requests after them
    QStringList xFirst;
    for (const QString& sT : xSrv.Targets().mid(0, 4)) xFirst << sT.right(2);
    std::sort(xFirst.begin(), xFirst.end());
    QCOMPARE(xFirst, (QStringList{"10", "11", "12", "13"}));
  }

  // A queued rate whose stored range does not read is asked again; the rest
  // of the queue goes on.
  void queueSurvivesAFaultyRate() {
    for (int r = 10; r < 16; ++r)
      ExecOnP(dmMain->DbFull(), QString("insert into Rate (Rate, ISIN, Description) values (%1, 'XS00000000%2', 'R')").arg(r).arg(r));
    ExecOnP(dmMain->DbFull(), "update Rate set DateMin = '2016-01-04', DateMax = '2016-01-04 -1:00' where Rate = 14");
    TFakeServer xSrv([&](const httplib::Request& req, httplib::Response& res) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      res.set_content(req.get_param_value("isin") + ";20160104;1;1;7.5;1", "text/plain");
    });
    IniWrite(xSrv.Url(), xSrv.Url());
    THttpData::ActivityResetP();
    for (int r = 10; r < 16; ++r) THttpData::IsinDataGetP(QString("XS00000000%1").arg(r), false);
    QCOMPARE(THttpData::iQueuedF(), 2);
    QVERIFY(fDownloadsDoneF(60000));
    // a stored range that does not read is no reason to stop: the rate is
    // asked again (from five years back, no close being stored) and repaired
    const TRateStatus x = THttpData::StatusF("XS0000000014");
    QCOMPARE(int(x.eState), int(TDownloadState::UpToDate));
    QCOMPARE(Db("select DateMax from Rate where Rate = 14").toString(), QString("2016-01-04"));
    QCOMPARE(Db("select count(*) from RateValue where Rate = 15").toInt(), 1);
    QCOMPARE(THttpData::ActivityF().iFailed, 0);
    QCOMPARE(THttpData::ActivityF().iDone, 6);
  }

  // A download asked for while the rate's import runs waits for it, then asks
  // from the last day of the merged range on.
  void queuedDownloadWaitsForTheImport() {
    ExecOnP(dmMain->DbFull(), "update Rate set DateMin = '2016-01-04', DateMax = '2016-01-04' where Rate = 1");
    SetClock([] { return dtDay(2016, 1, 20) + 0.5; });
    QStringList xAsked;
    std::mutex m;
    TFakeServer xSrv([&](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard<std::mutex> l(m);
      xAsked << QString::fromStdString(req.get_param_value("dmin"));
      res.set_content(std::string("DE0000000001;20160119;1;1;7.5;1"), "text/plain");
    });
    IniWrite(xSrv.Url(), xSrv.Url());
    std::vector<TQuoteFileRow> v;
    for (int i = 5; i <= 15; ++i) v.push_back({i, dtDay(2016, 1, i), 1.0 * i});
    THttpData::ImportRowsP(sIsin1, "f.csv", v, false);
    THttpData::IsinDataGetP(sIsin1, false);
    QCOMPARE(int(THttpData::StatusF(sIsin1).eState), int(TDownloadState::Queued));
    QVERIFY(fDownloadsDoneF());
    QCOMPARE(xAsked, QStringList{"20160115"});
    QCOMPARE(Db("select DateMax from Rate where Rate = 1").toString(), QString("2016-01-19"));
    SetClock({});
  }

  void retryAfterSeconds_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("seconds");
    QTest::newRow("seconds") << "2" << 2;
    QTest::newRow("an HTTP date") << "Wed, 21 Oct 2015 07:28:07 GMT" << 7;
    QTest::newRow("the old RFC 850 form") << "Wednesday, 21-Oct-15 07:28:07 GMT" << 7;
    QTest::newRow("the C library's form") << "Wed Oct 21 07:28:07 2015" << 7;
    QTest::newRow("the C library's form, day padded") << "Wed Oct  21 07:28:07 2015" << 7;
    QTest::newRow("a date gone by") << "Wed, 21 Oct 2015 07:27:00 GMT" << 0;
    QTest::newRow("negative") << "-5" << -1;
    QTest::newRow("more seconds than an int holds: capped") << "99999999999" << std::numeric_limits<int>::max();
    QTest::newRow("a wrong weekday: read by its date") << "Mon, 21 Oct 2015 07:28:07 GMT" << 7;
    QTest::newRow("a wrong weekday, C library's form") << "Fri Oct 21 07:28:07 2015" << 7;
    QTest::newRow("garbage") << "soon" << -1;
    QTest::newRow("empty") << "" << -1;
  }
  void retryAfterSeconds() {
    QFETCH(QString, value);
    QFETCH(int, seconds);
    const QDateTime xNow(QDate(2015, 10, 21), QTime(7, 28, 0), Qt::UTC);
    QCOMPARE(THttpData::iRetryAfterSecondsF(value, xNow), seconds);
  }

  void askedToComeBackLater() {
    // 429 with Retry-After: 2, then the data; the second try rule stays for what follows
    std::mutex m;
    QList<qint64> xAt;
    QElapsedTimer t;
    t.start();
    TFakeServer xSrv([&](const httplib::Request&, httplib::Response& res) {
      std::lock_guard<std::mutex> l(m);
      xAt << t.elapsed();
      if (xAt.size() == 1) {
        res.status = 429;
        res.set_header("Retry-After", "2");
        return;
      }
      res.set_content(std::string("DE0000000001;20160104;1;1;7.5;1"), "text/plain");
    });
    TFakeServer xCsv([](const httplib::Request&, httplib::Response& res) { res.status = 404; });
    IniWrite(xSrv.Url(), xCsv.Url());
    TLogScope xLog;
    THttpData::IsinDataGetP(sIsin1, false);
    QVERIFY(fDownloadsDoneF(20000));
    QCOMPARE(xAt.size(), 2);
    QVERIFY2(xAt[1] - xAt[0] >= 1900, qPrintable(QString::number(xAt[1] - xAt[0])));
    QCOMPARE(xCsv.Targets().size(), 0);  // no second try was needed
    QVERIFY(xLog.xCapture.Contains("rate [DE0000000001] busy [429]: asked again in 2 s"));
    QCOMPARE(Db("select count(*) from RateValue").toInt(), 1);
  }

  void keysCannotBeInjected() {
    std::map<std::string, std::string> xSeen;
    TFakeServer xCsv([&](const httplib::Request& req, httplib::Response& res) {
      for (const auto& [k, v] : req.params) xSeen[k] = v;
      res.set_content(std::string("Date,Open,High,Low,Close,Volume,Adj Close\n"), "text/csv");
    });
    IniWrite(xCsv.Url(), xCsv.Url());
    THttpData::IsinDataGetP("DE0000000003", false);
    QVERIFY(fDownloadsDoneF());
    QCOMPARE(QString::fromStdString(xSeen["s"]), QString("A&B=C #ä.X"));
    QCOMPARE(xSeen.size(), size_t(9));  // s, a..f, g, ignore and nothing else
  }

  // An import stores all rows or none; days already stored keep their close
  // unless replaced; the stored range only grows.
  std::unique_ptr<THttpThread> Importer(const QList<QPair<QDate, double>>& xRows, bool fReplace = false) {
    auto w = Worker(pmOwn);
    w->fImport = true;
    w->fImportReplace = fReplace;
    for (const auto& [d, c] : xRows) w->vImportRows.push_back({0, dtDay(d.year(), d.month(), d.day()), c});
    return w;
  }

  void importRules() {
    auto w = Worker(pmOwn);
    w->StoreP(sOwnReply(sIsin1, 3, dtDay(2020, 1, 6)));  // 6..8 Jan 2020: 10, 11, 12
    QCOMPARE(Db("select DateMin || '/' || DateMax from Rate where Rate = 1").toString(), QString("2020-01-06/2020-01-08"));
    // an old file: the range grows backwards, nothing becomes due again
    auto w1 = Importer({{QDate(2016, 1, 4), 5.0}, {QDate(2016, 1, 5), 6.0}});
    w1->ImportStoreP();
    QCOMPARE(w1->sFailure, QString());
    QCOMPARE(w1->xImport.iImported, 2);
    QCOMPARE(Db("select DateMin || '/' || DateMax from Rate where Rate = 1").toString(), QString("2016-01-04/2020-01-08"));
    // partly overlapping: a same close is known, another close is named and kept
    auto w2 = Importer({{QDate(2020, 1, 7), 11.0}, {QDate(2020, 1, 8), 99.0}, {QDate(2020, 1, 9), 13.0}});
    w2->ImportStoreP();
    QCOMPARE(w2->xImport.iImported, 1);
    QCOMPARE(w2->xImport.iKnown, 1);
    QCOMPARE(w2->xImport.iDiffer, 1);
    QCOMPARE(w2->xImport.xDifferDays, QStringList{"2020-01-08"});
    // said without contradiction, the day as the program writes days
    QCOMPARE(THttpData::sImportWordsF(w2->xImport),
             "1 close imported; 1 day stored already with the same close; 1 day stored already and kept \u2014 the file "
             "differs on " + DateToStr(dtDay(2020, 1, 8)));
    QCOMPARE(Db("select Close from RateValue where Date = '2020-01-08'").toDouble(), 12.0);
    QCOMPARE(Db("select DateMin || '/' || DateMax from Rate where Rate = 1").toString(), QString("2016-01-04/2020-01-09"));
    // replaced when the user asks
    auto w3 = Importer({{QDate(2020, 1, 8), 99.0}}, true);
    w3->ImportStoreP();
    QCOMPARE(w3->xImport.iDiffer, 1);
    QCOMPARE(THttpData::sImportWordsF(w3->xImport),
             "No new closes; 1 day stored already with another close, now the file's: " + DateToStr(dtDay(2020, 1, 8)));
    QCOMPARE(Db("select Close from RateValue where Date = '2020-01-08'").toDouble(), 99.0);
    // a file's adjusted closes: stored with new days, and beside a same close stored without one
    auto w4 = Worker(pmOwn);
    w4->fImport = true;
    w4->vImportRows = {{0, dtDay(2020, 1, 7), 11.0, 10.5}, {0, dtDay(2020, 1, 10), 14.0, 13.5}};
    w4->ImportStoreP();
    QCOMPARE(w4->xImport.iKnown, 1);
    QCOMPARE(w4->xImport.iImported, 1);
    QCOMPARE(Db("select group_concat(Date || '=' || AdjClose, ' ') from (select * from RateValue where AdjClose is not null "
                "order by Date)").toString(),
             QString("2020-01-07=10.5 2020-01-10=13.5"));
  }

  void importIntoANeverDownloadedRateLeavesItDue() {
    auto w = Importer({{QDate(2016, 1, 4), 5.0}});
    w->ImportStoreP();
    QCOMPARE(w->xImport.iImported, 1);
    QVERIFY(Db("select DateMin from Rate where Rate = 1").isNull());  // the first download still asks for five years
    QVERIFY(Db("select DateMax from Rate where Rate = 1").isNull());
  }

  void failedImportStoresNothing() {
    // the database refuses the 150th row: the 149 before it are not kept either
    ExecOnP(dmMain->DbFull(), "create trigger no_150 before insert on RateValue when new.Date = '2016-05-29' "
                              "begin select raise(abort, 'disk says no'); end");
    QList<QPair<QDate, double>> xRows;
    for (int i = 0; i < 200; ++i) xRows << qMakePair(QDate(2016, 1, 1).addDays(i), 1.0 + i);
    auto w = Importer(xRows);
    w->ImportStoreP();
    QVERIFY2(w->sFailure.contains("disk says no"), qPrintable(w->sFailure));
    QCOMPARE(w->xImport.iImported, 0);
    QCOMPARE(Db("select count(*) from RateValue").toInt(), 0);
    QVERIFY(Db("select DateMin from Rate where Rate = 1").isNull());
  }

  // A range without trading days has no closes: no failure, and the rate
  // says up to date with its last close.
  void weekendOnlyRangeIsUpToDate() {
    auto w = Worker(pmOwn);
    w->StoreP(sOwnReply(sIsin1, 1, dtDay(2026, 12, 11)));  // Friday
    SetClock([] { return dtDay(2026, 12, 13) + 0.5; });     // Sunday
    TFakeServer xSrv([](const httplib::Request&, httplib::Response& res) {
      res.set_content(std::string("DE0000000001"), "text/plain");  // the ISIN and no rows
    });
    IniWrite(xSrv.Url(), xSrv.Url());
    THttpData::ActivityResetP();
    THttpData::IsinDataGetP(sIsin1, false);
    QVERIFY(fDownloadsDoneF());
    const TRateStatus x = THttpData::StatusF(sIsin1);
    QCOMPARE(int(x.eState), int(TDownloadState::UpToDate));
    QCOMPARE(THttpData::StatusTextsF({sIsin1})[0], "up to date \u2014 no closes after " + DateToStr(dtDay(2026, 12, 11)));
    QCOMPARE(THttpData::ActivityF().iFailed, 0);
    SetClock({});
  }

  // The chart API as the CSV service's form: the recorded reply stored on its
  // days with the currency it names; its error object is the failure's reason.
  void chartApiDownload() {
    QFile f(QStringLiteral(QVN_FIXTURES_DIR "/chart/nvda-5d.json"));
    if (!f.exists()) QSKIP("the shared fixtures folder is not beside the checkout");
    QVERIFY(f.open(QIODevice::ReadOnly));
    const std::string sReply = f.readAll().toStdString();
    std::string sPath, sAgent;
    TFakeServer xSrv([&](const httplib::Request& req, httplib::Response& res) {
      sPath = req.path;
      sAgent = req.get_header_value("User-Agent");
      res.set_content(sReply, "application/json");
    });
    SourcesIniUseP(sIni, xSrv.Url(), xSrv.Url(), {"CsvServiceApi=chart"});
    TSourceSettings::xHttpOptions.sUserAgent = "Quorvane/test";
    THttpData::IsinDataGetP(sIsin2, false);
    QVERIFY(fDownloadsDoneF());
    TSourceSettings::xHttpOptions.sUserAgent.clear();
    QCOMPARE(QString::fromStdString(sPath), QString("/v8/finance/chart/ABC.XY"));
    QCOMPARE(QString::fromStdString(sAgent), QString("Quorvane/test"));
    QCOMPARE(Db("select group_concat(Date, ' ') from (select Date from RateValue where Rate = 2 order by Date)").toString(),
             QString("2024-01-16 2024-01-17 2024-01-18 2024-01-19 2024-01-22"));
    QCOMPARE(Db("select AdjClose from RateValue where Rate = 2 and Date = '2024-01-22'").toDouble(), 596.5399780273438);
    QCOMPARE(Db("select Currency from QvnRateCurrency where Rate = 2").toString(), QString("USD"));  // the reply names it
    // the service does not know the symbol: its words are the reason
    TFakeServer xErr([](const httplib::Request&, httplib::Response& res) {
      res.status = 404;
      res.set_content(std::string(R"({"chart":{"result":null,"error":{"code":"Not Found","description":"No data found, symbol may be delisted"}}})"),
                      "application/json");
    });
    SourcesIniUseP(sIni, sLoopbackUrlF(FreePort()), xErr.Url(), {"CsvServiceApi=chart"});
    ExecOnP(dmMain->DbFull(), "update Rate set DateMax = '2024-01-22' where Rate = 2");
    TLogScope xLog;
    THttpData::IsinDataGetP(sIsin2, false);
    QVERIFY(fDownloadsDoneF());
    QVERIFY2(xLog.xCapture.IndexOf("err[404][DE0000000002|period1=") >= 0, qPrintable(xLog.xCapture.Texts().join('\n')));
    // the second try at the refusing quote server has the last word; the first's reason was the service's
    QCOMPARE(int(THttpData::StatusF(sIsin2).eState), int(TDownloadState::Failed));
  }

  // The quote server's import reads files as the program does: unreadable
  // rows are refused and named, keys are found in any letter case.
  void quoteServerImport() {
    const QString sCsv = xTmp.path() + "/imp.csv";
    QFile f(sCsv);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("Date,Open,High,Low,Close,Volume,Adj Close\n2020-01-06,1,1,1,,1,1\n2020-01-07,1,1,1,N/A,1,1\n"
            "2020-1-8,1,1,1,8.5,1,8.5\n20-01-09,1,1,1,9,1,9\n2020-01-10,1,1,1,\"1,234.5\",1,1\n"
            "2020-01-13,1,1,1,0.0042,1,0.00415\n");
    f.close();
    const QString sStore = xTmp.path() + "/store.db3";
    QFile::remove(sStore);
    const int iPort = FreePort();
    QProcess xSrv;
    xSrv.start(QStringLiteral(QVN_BUILD_DIR "/quorvane-quoted"),
               {"--port", QString::number(iPort), "--store", sStore, "--import", "SIE.DE=" + sCsv});
    QVERIFY(xSrv.waitForStarted());
    QString sErr;
    QTRY_VERIFY((sErr += QString::fromUtf8(xSrv.readAllStandardError())).contains("listening"));
    QVERIFY2(sErr.contains("refused line 5: \"20-01-09\" is not a day"), qPrintable(sErr));
    QVERIFY2(sErr.contains("imported 3 rows for SIE.DE"), qPrintable(sErr));
    httplib::Client c("127.0.0.1", iPort);
    const auto r = c.Get("/table.csv?s=sie.de&a=0&b=1&c=2020&d=0&e=31&f=2020&g=d");
    QVERIFY(r);
    QCOMPARE(r->status, 200);
    // served at the precision stored: a price below a cent keeps its digits
    QCOMPARE(QString::fromStdString(r->body),
             QString("Date,Open,High,Low,Close,Volume,Adj Close\n2020-01-13,0.0042,0.0042,0.0042,0.0042,0,0.00415\n"
                     "2020-01-10,1234.5,1234.5,1234.5,1234.5,0,1\n2020-01-08,8.5,8.5,8.5,8.5,0,8.5\n"));
    // a second server on the same port says why it cannot listen there
    QProcess xTwin;
    xTwin.start(QStringLiteral(QVN_BUILD_DIR "/quorvane-quoted"), {"--port", QString::number(iPort), "--store", sStore});
    QVERIFY(xTwin.waitForFinished(10000));
    QCOMPARE(xTwin.exitCode(), 1);
    const QString sTwinErr = QString::fromUtf8(xTwin.readAllStandardError());
    QVERIFY2(sTwinErr.contains(QString("cannot listen on 127.0.0.1:%1: the port is in use by another program").arg(iPort)),
             qPrintable(sTwinErr));
    // numbers out of range are a bad request, not an overflow
    QCOMPARE(c.Get("/table.csv?s=sie.de&a=2147483647&b=1&c=2020&d=0&e=31&f=2020&g=d")->status, 400);
    xSrv.terminate();
    QVERIFY(xSrv.waitForFinished(5000));
    QCOMPARE(xSrv.exitCode(), 0);
  }

  void quoteServerEndsOnSignalWhileLoading() {
    // a catalogue large enough that the demo load is still running when the signal comes
    const QString sCat = xTmp.path() + "/big.db3";
    QFile::remove(sCat);
    {
      TSqlConnection c;
      c.Params["Database"] = sCat;
      c.ExecSql("create table Rate (ISIN text, Symbol text, Market text)");
      c.StartTransaction();
      TSqlStatement q(c, "insert into Rate values (:i, :s, 'X')");
      for (int i = 0; i < 300000; ++i) {
        q.BindText("i", QString("DE%1").arg(i, 10, 10, QChar('0')));
        q.BindText("s", QString("S%1").arg(i));
        q.Execute();
      }
      c.Commit();
    }
    QProcess xSrv;
    xSrv.start(QStringLiteral(QVN_BUILD_DIR "/quorvane-quoted"), {"--port", QString::number(FreePort()), "--demo", sCat});
    QVERIFY(xSrv.waitForStarted());
    QTest::qWait(50);
    xSrv.terminate();
    QVERIFY(xSrv.waitForFinished(10000));
    QCOMPARE(xSrv.exitStatus(), QProcess::NormalExit);
    QCOMPARE(xSrv.exitCode(), 0);
    QVERIFY(!QString::fromUtf8(xSrv.readAllStandardError()).contains("listening"));
  }

  // A source that sends a byte now and then is given up within its time-out
  // for the whole reply, in the head and in the body, not after minutes.
  void tricklingSourceIsGivenUp_data() {
    QTest::addColumn<bool>("head");  // trickles in the head, else in the body
    QTest::newRow("in the head") << true;
    QTest::newRow("in the body") << false;
  }
  void tricklingSourceIsGivenUp() {
    QFETCH(bool, head);
    const int iPort = FreePort();
    const int iListen = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<quint16>(iPort));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    QVERIFY(bind(iListen, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && listen(iListen, 1) == 0);
    std::thread xTrickle([iListen, head] {
      const int c = accept(iListen, nullptr, nullptr);
      const std::string sHead = "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n";
      if (!head) (void)send(c, sHead.data(), sHead.size(), MSG_NOSIGNAL);
      const std::string s = head ? sHead : std::string(100, 'x');
      for (size_t i = 0; i < s.size() && i < 40; ++i) {  // bounded: at most 12 s
        if (send(c, s.data() + i, 1, MSG_NOSIGNAL) != 1) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
      }
      close(c);
    });
    THttpOptions x;
    x.iConnectTimeoutMs = 1000;
    x.iReadTimeoutMs = 500;
    QElapsedTimer t;
    t.start();
    const THttpReply r = HttpGet(QString("http://127.0.0.1:%1").arg(iPort), "/ratevalue", x);
    const qint64 iMs = t.elapsed();
    xTrickle.join();
    close(iListen);
    QVERIFY(!r.fResponse);
    QCOMPARE(sTransportReasonF(r.sError), QString("time-out"));
    QVERIFY2(iMs < 3000, qPrintable(QString::number(iMs)));  // 1.5 s allowed for the head and the first byte
  }

  // A source at an IPv6 address ("http://[::1]:PORT") is asked there.
  void ipv6Source() {
    const int iPort = FreePort();
    QProcess xSrv;
    xSrv.start(QStringLiteral(QVN_BUILD_DIR "/quorvane-quoted"), {"--port", QString::number(iPort), "--bind", "::1", "--demo", dmMain->DbFull()});
    QVERIFY(xSrv.waitForStarted());
    QString sErr;
    for (int i = 0; i < 100 && !sErr.contains("listening") && !sErr.contains("cannot listen"); ++i) {
      xSrv.waitForReadyRead(100);
      sErr += QString::fromUtf8(xSrv.readAllStandardError());
    }
    if (!sErr.contains("listening")) {
      xSrv.kill();
      xSrv.waitForFinished();
      QSKIP(qPrintable("this machine has no IPv6 loopback: " + sErr.trimmed()));
    }
    const THttpReply r = HttpGet(QString("http://[::1]:%1").arg(iPort), "/ratevalue?mo=1&dmin=20260105&dmax=20260109&isin=" + sIsin1,
                                 TSourceSettings::xHttpOptions);
    xSrv.terminate();
    xSrv.waitForFinished(5000);
    QVERIFY2(r.fResponse, qPrintable(r.sError));
    QCOMPARE(r.iStatus, 200);
    QVERIFY(r.xBody.startsWith(sIsin1.toUtf8() + ";20260105;"));
  }

  void againstQuoteServer() {
    // a Wednesday: the demo has a close for it, so afterwards nothing is due
    // (on a real weekend the last close is Friday's and a rate would be)
    SetClock([] { return dtDay(2026, 12, 9) + 0.5; });
    const int iPort = FreePort();
    QProcess xSrv;
    xSrv.start(QStringLiteral(QVN_BUILD_DIR "/quorvane-quoted"),
               {"--port", QString::number(iPort), "--demo", dmMain->DbFull()});
    QVERIFY(xSrv.waitForStarted());
    QString sErr;
    QTRY_VERIFY((sErr += QString::fromUtf8(xSrv.readAllStandardError())).contains("listening"));
    IniWrite(QString("http://127.0.0.1:%1").arg(iPort), QString("http://127.0.0.1:%1").arg(iPort));
    THttpData::IsinDataGetP(sIsin1, false);
    THttpData::IsinDataGetP(sIsin2, false);
    QVERIFY(fDownloadsDoneF(60000));
    const int n1 = Db("select count(*) from RateValue where Rate = 1").toInt();
    const int n2 = Db("select count(*) from RateValue where Rate = 2").toInt();
    QVERIFY2(n1 > 1200 && n1 < 1320, qPrintable(QString::number(n1)));  // business days of five years
    QCOMPARE(n2, n1);
    QVERIFY(!Db("select DateMax from Rate where Rate = 2").isNull());
    // today's close is left for the next download (the session may still
    // run); and the next request finds nothing due
    QCOMPARE(Db("select DateMax from Rate where Rate = 1").toString(), QString("2026-12-08"));
    TLogScope xLog;
    THttpData::IsinDataGetP(sIsin1, false);
    QVERIFY(xHttpThreadList().isEmpty());
    QCOMPARE(xLog.xCapture.IndexOf("rate [DE0000000001] get ["), -1);
    SetClock({});
    xSrv.terminate();
    QVERIFY(xSrv.waitForFinished(5000));
    QCOMPARE(xSrv.exitCode(), 0);
  }

  void connectTimeOutUsesItsWholeTime() {
    // the connect is tried in short slices, so a stop is seen between them;
    // together they still wait the whole connect time-out
    TSilentListener xSilent(false);
    THttpOptions xOpt;
    xOpt.iConnectTimeoutMs = 1500;
    QElapsedTimer t;
    t.start();
    const THttpReply r = HttpGet(xSilent.Url(), "/ratevalue?x", xOpt);
    QVERIFY(!r.fResponse);
    QVERIFY2(t.elapsed() >= 1400, qPrintable(QString::number(t.elapsed())));
    QCOMPARE(r.sError, QString("ConnectionTimeout"));
  }

  void exitStopsRunningWorkers_data() {
    QTest::addColumn<QString>("phase");
    QTest::newRow("connecting") << "connect";
    QTest::newRow("waiting for the reply") << "headers";
    QTest::newRow("receiving the body") << "body";
  }
  void exitStopsRunningWorkers() {
    QFETCH(QString, phase);
    // a server that sends a long reply slowly
    TFakeServer xSlow([](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("text/plain", [](size_t, httplib::DataSink& sink) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const std::string s = ";20160104;1;1;1;1";
        return sink.write(s.data(), s.size());
      });
    });
    TSilentListener xSilent(phase == "headers");
    const QString sUrl = phase == "body" ? xSlow.Url() : xSilent.Url();
    IniWrite(sUrl, sUrl);
    TLogScope xLog;
    THttpData::IsinDataGetP(sIsin1, false);
    QCOMPARE(xHttpThreadList().size(), 1);
    QThread::msleep(300);
    QVERIFY(xHttpThreadList()[0]->isRunning());
    QVERIFY(THttpData::ExitP(3000));  // the default time-outs are 10 s and 60 s: far longer
    QVERIFY(xHttpThreadList()[0]->isFinished());
    QVERIFY(Db("select DateMax from Rate where Rate = 1").isNull());
    QCOMPARE(Db("pragma integrity_check").toString(), QString("ok"));
    QVERIFY(fDownloadsDoneF());
    QCOMPARE(xLog.xCapture.IndexOf("rate [DE0000000001] get ["), 0);
  }

  void transportErrorOnALineOfItsOwn() {
    IniWrite(QString("http://127.0.0.1:%1").arg(FreePort()), QString("http://127.0.0.1:%1").arg(FreePort()));
    TLogScope xLog;
    THttpData::IsinDataGetP(sIsin1, false);
    QVERIFY(fDownloadsDoneF());
    QVERIFY(xLog.xCapture.IndexOf("failed [DE0000000001|mo=1&dmin=") >= 0);
    QVERIFY(xLog.xCapture.Contains("rate [DE0000000001] transport: Connection"));
  }
};

QVN_TEST_MAIN(TestHttpData)
#include "tst_httpdata.moc"

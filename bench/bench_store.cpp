// Download store run: rows per second (the prescribed pauses reported
// apart), the parse-and-store rate in MB/s on the longest real reply, and 40
// workers on one database file against the quote server, rows served versus
// rows stored.
#include "Application.h"
#include "BenchUtil.h"
#include "DataMain.h"
#include "HttpData.h"
#include "QuoteReplyOwn.h"
#include "QuoteSource.h"
#include "IniFile.h"
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <sqlite3.h>

int main(int argc, char** argv) {
  KxConsoleInitP({"bench"});
  TApplication xApp(argc, argv);
  QTemporaryDir xTmp;
  const QString sDb = xTmp.path() + "/bench.db3";
  BigCatalogueCreateP(sDb, 40);
  // the database as the program opens it: with the columns and tables it
  // adds at connect (the worker stores adjusted closes beside the closes)
  dmMain = new TdmMain(nullptr);
  dmMain->TdmBase::DataModuleCreate();
  dmMain->LoadDbP(sDb);
  dmMain->DisconnectP();
  bool fMiss = false;

  {  // a quote-server reply of 30 years, parsed (nothing stored)
    QString sBody = QStringLiteral("DE0007164600");
    const TDateTime dtEnd = EncodeDate(2026, 12, 11);
    int iDays = 0;
    for (TDateTime d = dtEnd - 30 * 365.25; d <= dtEnd; d += 1)
      if (DayOfWeek(d) != 1 && DayOfWeek(d) != 7) {
        sBody += u';' + sDateToYmdF(d) + QStringLiteral(";101.25;99.5;100.75;123456");
        ++iDays;
      }
    int iRows = 0;
    const double dMs = dMedianMsF(5, [&](int) { ReplyRowsOwnP(sBody, QStringLiteral("DE0007164600"), [&](const TStockValue&) { ++iRows; }); });
    std::printf("quote-server reply of 30 years: %d days, %lld KB\n", iDays, static_cast<long long>(sBody.size() * 2 / 1024));
    // the raw reference: the same text cut at every ';' with Qt's tokenizer and
    // every field after the ISIN read as a number the plain Qt way
    double dSum = 0;
    const double dRawMs = dMedianMsF(5, [&](int) {
      int k = 0;
      for (const QStringView t : QStringView(sBody).tokenize(u';'))
        if (k++ > 0) dSum += t.toDouble();
    });
    std::printf("(raw checksum %g)\n", dSum);
    fMiss |= fTableRowF("parse", "quote-server reply of 30 years (7,800 days) parsed", dMs, dRawMs, "ms", TGoal::Below, 10);
  }

  {  // one long reply, real data
    QFile f(QStringLiteral(QVN_SOURCE_DIR "/../shared/fixtures/yahoo/DrMothra_FinanceViz_table.csv"));
    if (f.open(QIODevice::ReadOnly)) {
      const QByteArray x = f.readAll();
      // ours: the worker's store of the reply into a rate with no rows yet
      auto fnOursRate = [&](int iRate) {
        THttpThread w;
        w.sDatabase = sDb;
        w.xSource = TableFormDefF({});
        w.iRate = iRate;
        w.sIsin = QStringLiteral("DE%1").arg(iRate, 10, 10, QChar(u'0'));
        QElapsedTimer t;
        t.start();
        w.StoreP(QString::fromUtf8(x));
        const double dWorkS = (t.nsecsElapsed() - w.iPauseNs) / 1e9;
        std::printf("store run of %d rows: %lld ms in all, of which %d prescribed pauses %lld ms; %.0f rows/s, %.2f MB/s "
                    "pauses excluded\n",
                    w.iInsOk, static_cast<long long>(t.elapsed()), w.iPauses, static_cast<long long>(w.iPauseNs / 1000000),
                    w.iInsOk / dWorkS, x.size() / 1e6 / dWorkS);
        return w.iInsOk / dWorkS;
      };
      // the raw reference: the same rows through one prepared insert with the
      // C API, the worker's pragmas, a commit and a reopen every 100 rows, and
      // the worker's pause after each commit, left out of the time like
      // ours: after 300 ms asleep the next rows meet cold caches and a slowed
      // processor, which a loop without pauses never does (it is printed too)
      {
        int n = 0;
        PrintFigure("the same reply parsed, nothing stored",
                    dMedianMsF(5, [&](int) { ReplyRowsOfP(TableFormDefF({}), x, {}, [&](const TStockValue&) { ++n; }); }), "ms", "-");
      }
      QVector<QPair<QByteArray, double>> vRows;
      ReplyRowsOfP(TableFormDefF({}), x, {}, [&](const TStockValue& v) { vRows.append({sDateToIsoF(v.T_date).toUtf8(), v.d_Close}); });
      auto fnRawRate = [&](int iRate, bool fPause) {
        const QByteArray sInsert = QStringLiteral("insert into ratevalue (rate, date, close) values (%1, ?, ?)").arg(iRate).toUtf8();
        qint64 iNs = 0;
        for (qsizetype iFrom = 0; iFrom < vRows.size(); iFrom += 100) {
          QElapsedTimer tRaw;
          tRaw.start();
          sqlite3* xDb = nullptr;
          sqlite3_open(sDb.toUtf8().constData(), &xDb);
          sqlite3_busy_timeout(xDb, 10000);
          sqlite3_exec(xDb, "PRAGMA synchronous = Normal; PRAGMA locking_mode = Normal", nullptr, nullptr, nullptr);
          sqlite3_exec(xDb, "begin immediate", nullptr, nullptr, nullptr);
          sqlite3_stmt* q = nullptr;
          sqlite3_prepare_v2(xDb, sInsert.constData(), -1, &q, nullptr);
          for (qsizetype i = iFrom; i < std::min(iFrom + 100, vRows.size()); ++i) {
            sqlite3_bind_text(q, 1, vRows[i].first.constData(), static_cast<int>(vRows[i].first.size()), SQLITE_STATIC);
            sqlite3_bind_double(q, 2, vRows[i].second);
            sqlite3_step(q);
            sqlite3_reset(q);
          }
          sqlite3_finalize(q);
          sqlite3_exec(xDb, "commit", nullptr, nullptr, nullptr);
          sqlite3_close(xDb);
          iNs += tRaw.nsecsElapsed();
          if (fPause) QThread::msleep(300);
        }
        return vRows.size() / (iNs / 1e9);
      };
      PrintFigure("raw insert loop without pauses (hot caches)", fnRawRate(31, false), "rows/s", "-");
      // ours and the reference in turns, each into rates of its own; the
      // best of three runs each, as the disk's flushes and the file system's
      // journal file creation vary a lot from one half minute to the next
      double dOurs = 0, dRaw = 0;
      for (int k = 0; k < 3; ++k) {
        dOurs = std::max(dOurs, fnOursRate(1 + k));
        dRaw = std::max(dRaw, fnRawRate(4 + k, true));
      }
      fMiss |= fTableRowF("store", "store, prescribed pauses excluded", dOurs, dRaw, "rows/s", TGoal::RatioAtLeast, 0.7);
    } else {
      std::printf("fixtures not found: store run skipped\n");
    }
  }

  // 40 rates due at once against the quote server (the queue lets 4 run at a time)
  QProcess xSrv;
  xSrv.start(QStringLiteral(QVN_BUILD_DIR "/quorvane-quoted"), {"--port", "18765", "--demo", sDb});
  xSrv.waitForStarted();
  QThread::msleep(300);
  {
    QFile ini(xTmp.path() + "/q.ini");
    ini.open(QIODevice::WriteOnly);
    ini.write("[Config]\nQuoteServerUrl=http://127.0.0.1:18765\nCsvServiceUrl=http://127.0.0.1:18765\n");
  }
  xIni = new TIniFile(xTmp.path() + "/q.ini");

  {
    TSqlConnection c;
    c.Params["Database"] = sDb;
    c.ExecSql("delete from RateValue");
    c.ExecSql("update Rate set DateMin = null, DateMax = null");
  }
  QElapsedTimer t;
  t.start();
  const TDateTime dtNow = Now();
  for (int i = 1; i <= 40; ++i) THttpData::IsinDataGetP(QStringLiteral("DE%1").arg(i, 10, 10, QChar(u'0')), false);
  while (!xHttpThreadList().isEmpty() || THttpData::iQueuedF() > 0) xApp.processEvents(QEventLoop::AllEvents, 20);
  // the running day's close is served but left for the next download
  qint64 iServed = 0;
  for (int i = 1; i <= 40; ++i)
    for (const TQuote& x : TQuoteSource::DemoSeriesF(QStringLiteral("DE%1").arg(i, 10, 10, QChar(u'0')), dtNow - 1825, dtNow))
      iServed += x.dt < std::trunc(dtNow) ? 1 : 0;
  TSqlConnection c;
  c.Params["Database"] = sDb;
  c.Open();
  const qint64 iStored = c.ScalarF("select count(*) from RateValue").toLongLong();
  std::printf("40 rates due at once, at most %d downloads at a time, one database file: "
              "%lld rows of finished days served, %lld rows stored (%s), %lld ms in all\n", THttpData::iRunningMax,
              static_cast<long long>(iServed), static_cast<long long>(iStored), iServed == iStored ? "equal" : "DIFFERENT",
              static_cast<long long>(t.elapsed()));
  xSrv.terminate();
  xSrv.waitForFinished();
  return iServed == iStored && !fMiss ? 0 : 1;
}

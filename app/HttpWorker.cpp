/*
 * Runs one download worker: it fetches a single reply, or skips the fetch for an import, then
 * parses the body with the parser of its source and API and stores the closes through a SQLite
 * connection of its own. When a 429 or 503 names a readable Retry-After, it waits once and asks
 * again. A failure only records its first reason in sFailure, and a failed download asks the main
 * thread once for a second try. StoreP commits every 100 rows and pauses between batches.
 * ImportStoreP weighs each file row against the stored close before writing it.
 */
#include "HttpWorker.h"
#include "FxData.h"
#include "HttpData.h"
#include "KxConsole.h"
#include "KxLog.h"
#include "QuoteReplyChart.h"
#include "QuoteReplyOwn.h"
#include "QuoteReplyTable.h"
#include <QCoreApplication>
#include <QElapsedTimer>
#include <cmath>
#include <sqlite3.h>

// Turns transport error names into short words for the views: "Connection" becomes refused,
// anything containing Timeout or exactly "Read" becomes time-out, and anything else passes through
// unchanged.
QString sTransportReasonF(const QString& sError) {
  if (sError == u"Connection") return QStringLiteral("refused");
  if (sError.contains(QStringLiteral("Timeout")) || sError == u"Read") return QStringLiteral("time-out");
  return sError;
}

// An empty result means success (status 200). With no response at all, the transport reason is
// used. Otherwise the chart API's own error text is used when it has one, else the status, e.g.
// "HTTP 404".
QString sReplyFailureF(TPickMethod ePm, TCsvApi eApi, const THttpReply& xReply) {
  if (!xReply.fResponse) return sTransportReasonF(xReply.sError);
  if (xReply.iStatus == 200) return {};
  // the chart API says in its reply what it does not know
  const QString sSaid = ePm == pmYahoo && eApi == TCsvApi::Chart ? sChartErrorF(xReply.xBody) : QString();
  return sSaid.isEmpty() ? QStringLiteral("HTTP ") + QString::number(xReply.iStatus) : sSaid;
}

// The own source parses the body as UTF-8 text; the chart API parses the raw bytes and is the only
// branch that gets psCurrency; every other API goes to the CSV parser.
void ReplyRowsOfP(TPickMethod ePm, TCsvApi eApi, const QByteArray& xBody, const QString& sIsin, const TRowSink& fnRow,
                  const TStopAsk& fnStop, QString* psCurrency) {
  if (ePm == pmOwn)
    ReplyRowsOwnP(QString::fromUtf8(xBody), sIsin, fnRow, fnStop);
  else if (eApi == TCsvApi::Chart)
    ReplyRowsChartP(xBody, fnRow, fnStop, psCurrency);
  else
    ReplyRowsCsvP(QString::fromUtf8(xBody), fnRow, fnStop);
}

void THttpThread::run() {
  try {
    if (fImport) {
      ImportStoreP();
      return;
    }
    THttpReply xReply = HttpGet(sBaseUrl, sPath + sDataSend, xOptions, &xCancel);
    // The second request is made only when the wait ran out uninterrupted; its reply goes to
    // ResponseP whatever its status, so there is never a second wait.
    if (fWaitedAsAskedF(xReply)) xReply = HttpGet(sBaseUrl, sPath + sDataSend, xOptions, &xCancel);
    ResponseP(xReply);
  } catch (const std::exception& e) {
    // nothing may leave a thread; the message still reaches the log
    LogP(QStringLiteral("download [") + sIsin + QStringLiteral("]: ") + sExceptionMessageF(e));
    // FailedP keeps an earlier reason if one was already recorded.
    FailedP(sExceptionMessageF(e));
  }
}

// Returns false on transport failure, on any other status, or on an unreadable Retry-After. The 50
// ms steps let a cancel end the wait quickly. Example: Retry-After 120 is capped at 60 s.
bool THttpThread::fWaitedAsAskedF(const THttpReply& xReply) {
  if (!xReply.fResponse || (xReply.iStatus != 429 && xReply.iStatus != 503)) return false;
  const int iSecs = THttpData::iRetryAfterSecondsF(xReply.sRetryAfter, QDateTime::currentDateTimeUtc());
  if (iSecs < 0) return false;
  const int iWait = std::min(iSecs, THttpData::iRetryAfterMaxS);
  LogP(sFormatF(QStringLiteral("rate [%s] busy [%d]: asked again in %d s"), {sIsin, xReply.iStatus, iWait}));
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < iWait * 1000LL && !isInterruptionRequested()) QThread::msleep(50);
  return !isInterruptionRequested();
}

// The first reason wins: a later "cancelled" does not overwrite an HTTP status already recorded.
void THttpThread::FailedP(const QString& sWhy) {
  if (sFailure.isEmpty()) sFailure = sWhy;
}

void THttpThread::ResponseP(const THttpReply& xReply) {
  // Checked first, so a cancelled request reports cancelled rather than whatever error its
  // interrupted transfer produced.
  if (isInterruptionRequested()) {
    FailedP(QStringLiteral("cancelled"));
    return;
  }
  if (!xReply.fResponse) {
    LogP(QStringLiteral("failed [") + sIsin + u'|' + sDataSend + u']');
    LogP(QStringLiteral("rate [") + sIsin + QStringLiteral("] transport: ") + xReply.sError);
    FailedP(sReplyFailureF(ePm, eApi, xReply));
    RetryP();
  } else if (xReply.iStatus == 200) {
    StoreP(xReply.xBody);
  } else {
    LogP(QStringLiteral("err[") + QString::number(xReply.iStatus) + QStringLiteral("][") + sIsin + u'|' + sDataSend + u']');
    FailedP(sReplyFailureF(ePm, eApi, xReply));
    RetryP();
  }
}

void THttpThread::RetryP() {
  // fRetryAsked is set before the post, so the main thread already sees it when the queued call
  // runs. The lambda captures a copy of the ISIN, not the worker.
  if (f2ndTry) return;  // never a third try
  fRetryAsked = true;
  // the request belongs to the main thread: queued there
  QMetaObject::invokeMethod(
      QCoreApplication::instance(), [s = sIsin] { THttpData::RetryQueuedP(s); }, Qt::QueuedConnection);
}

// Only fills in parameters: TransactionStartP opens the connection. The busy-cancel test is the
// worker's interruption flag.
void THttpThread::ConnectP() {
  xConn = std::make_unique<TSqlConnection>();
  auto& p = xConn->Params;
  p[QStringLiteral("Database")] = sDatabase;
  p[QStringLiteral("DriverID")] = QStringLiteral("SQLite");
  p[QStringLiteral("BusyTimeout")] = QStringLiteral("10000");
  xConn->OnBusyCancelled = [this] { return isInterruptionRequested(); };
  p[QStringLiteral("Synchronous")] = QStringLiteral("Normal");
  p[QStringLiteral("SharedCache")] = QStringLiteral("False");
  p[QStringLiteral("LockingMode")] = QStringLiteral("Normal");
}

void THttpThread::TransactionStartP() {
  // Called again after every pause, since InsertP closes the connection between batches.
  xConn->Open();
  xConn->StartTransaction();
}

void THttpThread::StoreP(const QByteArray& xBody) {
  if (xBody.isEmpty()) LogP(QStringLiteral("no data"));
  fStoreFailed = false;
  // The baseline for a rollback: iInsOk falls back to what was committed before this call.
  iInsOkCommitted = iInsOk;
  ConnectP();
  LogP(QStringLiteral("insert ()"));
  xStmt = std::make_unique<TSqlStatement>(
      *xConn, QStringLiteral("insert into ratevalue (rate, date, close, adjclose) values (:rate, :date, :close, :adj)"));
  // Starting from now and zero lets the first row set both bounds. Rows from Monday to Friday give
  // DateMin Monday and DateMax Friday.
  dtEarliest = Now();
  dtLatest = dtZero;
  const TRowSink fnRow = [this](const TStockValue& x) { InsertP(x); };
  const TStopAsk fnStop = [this] { return isInterruptionRequested(); };
  try {
    TransactionStartP();
    QString sCurrency;
    ReplyRowsOfP(ePm, eApi, xBody, sIsin, fnRow, fnStop, &sCurrency);
    // The currency is stored only when the walk was not cancelled.
    if (!isInterruptionRequested()) TFxData::RateCurrencyStoreP(*xConn, iRate, sCurrency);
    // A reply without rows, or with rows that could not be stored, leaves the
    // range alone: the next request asks for the same days again. A reply
    // without rows is no failure: a range of holidays and weekends has none.
    if (iInsCnt > 0 && !fStoreFailed && !isInterruptionRequested()) {
      xStmt->SetSql(QStringLiteral("update rate set DateMin = :DateMin, DateMax = :DateMax where rate = :rate"));
      xStmt->BindInt(QStringLiteral("rate"), iRate);
      // trunc drops the time of day, so only the date part is written.
      xStmt->BindText(QStringLiteral("DateMin"), sDateToIsoF(std::trunc(dtEarliest)));
      xStmt->BindText(QStringLiteral("DateMax"), sDateToIsoF(std::trunc(dtLatest)));
      xStmt->Execute();
    }
    // Commits even after refused rows: rows that went in stay, and only the range is left alone.
    xConn->Commit();
    if (fStoreFailed) FailedP(QStringLiteral("not stored: the database refused rows"));
    if (isInterruptionRequested()) FailedP(QStringLiteral("cancelled"));
  } catch (...) {
    // A failing rollback is swallowed so that the original exception can still be rethrown and
    // classified below.
    try {
      xConn->Rollback();
    } catch (...) {
    }
    iInsOk = iInsOkCommitted;  // what was rolled back is not stored: the count must not claim it
    try {
      // Rethrowing sorts the failure: database errors, errors the quote source reported, and
      // anything else, which counts as an unreadable reply.
      throw;
    } catch (const EDatabaseError& e) {
      FailedP(QStringLiteral("not stored: ") + sExceptionMessageF(e));
    } catch (const EQuoteSourceError& e) {
      FailedP(e.Message());
    } catch (...) {
      FailedP(QStringLiteral("unreadable reply"));
    }
  }
  xConn->Close();
  // The statement is released before the connection it was built on.
  xStmt.reset();
  xConn.reset();
}

// An adjusted close is stored only when finite and positive; zero, negative values, NaN and
// infinity become NULL.
QVariant AdjValueF(double d) { return std::isfinite(d) && d > 0 ? QVariant(d) : QVariant(); }

void THttpThread::InsertP(const TStockValue& xSv) {
  xStmt->BindInt(QStringLiteral("rate"), iRate);
  xStmt->BindText(QStringLiteral("date"), sDateToIsoF(xSv.T_date));
  xStmt->BindDouble(QStringLiteral("close"), xSv.d_Close);
  xStmt->Bind(QStringLiteral("adj"), AdjValueF(xSv.d_CloseAdj));
  // the range counts every row tried, also one that already exists
  if (xSv.T_date < dtEarliest) dtEarliest = xSv.T_date;
  if (xSv.T_date > dtLatest) dtLatest = xSv.T_date;
  ++iInsCnt;
  iRowsSoFar = iInsCnt;
  try {
    xStmt->Execute();
    ++iInsOk;
  } catch (const EDatabaseError& e) {
    const int iExt = e.ExtendedCode();
    // A row already present (primary key or unique clash) is no failure. Any other error sets
    // fStoreFailed, which keeps StoreP from widening the range.
    if (iExt != SQLITE_CONSTRAINT_PRIMARYKEY && iExt != SQLITE_CONSTRAINT_UNIQUE) fStoreFailed = true;
    LogExceptP(QStringLiteral("ins"));
  }
  // With 250 rows, commits follow rows 100 and 200, and StoreP commits the last 50. A failed batch
  // commit sets iInsOk back to the last committed count.
  if (iInsCnt % 100 == 0) {
    try {
      xConn->Commit();
      iInsOkCommitted = iInsOk;
    } catch (...) {
      iInsOk = iInsOkCommitted;
      fStoreFailed = true;  // those rows are gone: the range must not claim them
      try {
        xConn->Rollback();
      } catch (...) {
      }
    }
    // room for the other connections during long downloads
    xConn->Close();
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 300 && !isInterruptionRequested()) QThread::msleep(20);
    ++iPauses;
    iPauseNs += t.nsecsElapsed();
    TransactionStartP();
  }
}

void THttpThread::ImportStoreP() {
  // At most this many differing days are named in the result; all of them are still counted.
  constexpr int iDaysNamed = 10;
  xImport = {};
  xImport.fReplaced = fImportReplace;
  ConnectP();
  LogP(QStringLiteral("insert ()"));
  TImportResult x;
  x.fReplaced = fImportReplace;
  try {
    TransactionStartP();
    TSqlStatement qOld(*xConn, QStringLiteral("select Close from RateValue where Rate = :rate and Date = :date"));
    TSqlStatement qIns(*xConn, QStringLiteral("insert into RateValue (Rate, Date, Close, AdjClose) values (:rate, :date, :close, :adj)"));
    TSqlStatement qUpd(*xConn, QStringLiteral("update RateValue set Close = :close, AdjClose = :adj where Rate = :rate and Date = :date"));
    // a day stored with the same close gains the file's adjusted close when it had none
    TSqlStatement qAdj(*xConn, QStringLiteral("update RateValue set AdjClose = :adj where Rate = :rate and Date = :date "
                                              "and AdjClose is null"));
    for (const TQuoteFileRow& r : vImportRows) {
      if (isInterruptionRequested()) throw Exception(QStringLiteral("cancelled"));
      const QString sDay = sDateToIsoF(r.dt);
      qOld.BindInt(QStringLiteral("rate"), iRate);
      qOld.BindText(QStringLiteral("date"), sDay);
      // Step is true when a close is already stored for that rate and day.
      const bool fStored = qOld.Step();
      const QVariant vOld = fStored ? qOld.Column(0) : QVariant();
      qOld.Reset();
      TSqlStatement& q = fStored ? qUpd : qIns;
      if (!fStored) {
        ++x.iImported;
      } else if (!vOld.isNull() && std::fabs(vOld.toDouble() - r.dClose) <= 1e-9 * std::max(1.0, std::fabs(r.dClose))) {
        ++x.iKnown;
        if (const QVariant vAdj = AdjValueF(r.dAdjClose); !vAdj.isNull()) {
          qAdj.BindInt(QStringLiteral("rate"), iRate);
          qAdj.BindText(QStringLiteral("date"), sDay);
          qAdj.Bind(QStringLiteral("adj"), vAdj);
          qAdj.Execute();
        }
        continue;
      } else {
        ++x.iDiffer;
        if (x.xDifferDays.size() < iDaysNamed) x.xDifferDays << sDay;
        // Without replacement, a differing day is only counted and named; it is not written.
        if (!fImportReplace) continue;
      }
      q.BindInt(QStringLiteral("rate"), iRate);
      q.BindText(QStringLiteral("date"), sDay);
      q.BindDouble(QStringLiteral("close"), r.dClose);
      q.Bind(QStringLiteral("adj"), AdjValueF(r.dAdjClose));
      q.Execute();
      // Advances only for rows actually written; known days and skipped differing days continue
      // before reaching it.
      iRowsSoFar = x.iImported + x.iKnown + x.iDiffer;
    }
    // The stored range grows by the file's days, never shrinks: old days do
    // not become due again, new ones are not hidden. A rate never downloaded
    // keeps no range, so its first download still fetches the years before
    // the file and the days after it.
    if (!vImportRows.empty()) {
      TSqlStatement qRange(*xConn, QStringLiteral("update Rate set DateMin = min(DateMin, :dmin), "
                                                  "DateMax = max(coalesce(DateMax, :dmax), :dmax) "
                                                  "where Rate = :rate and DateMin is not null"));
      qRange.BindInt(QStringLiteral("rate"), iRate);
      qRange.BindText(QStringLiteral("dmin"), sDateToIsoF(vImportRows.front().dt));
      qRange.BindText(QStringLiteral("dmax"), sDateToIsoF(vImportRows.back().dt));
      qRange.Execute();
    }
    xConn->Commit();
    // The result and counts are set only after the commit, so a rollback leaves them at their
    // cleared values.
    xImport = x;
    iInsCnt = static_cast<int>(vImportRows.size());
    iInsOk = x.iImported;
  } catch (const std::exception& e) {
    try {
      xConn->Rollback();
    } catch (...) {
    }
    // A cancel inside the loop throws "cancelled"; this test reports it as such rather than
    // prefixing "not stored".
    FailedP(isInterruptionRequested() ? QStringLiteral("cancelled") : QStringLiteral("not stored: ") + sExceptionMessageF(e));
  }
  xConn->Close();
  xConn.reset();
}

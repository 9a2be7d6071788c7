#include "HttpWorker.h"
#include "Currencies.h"
#include "DataMain.h"
#include "HttpData.h"
#include "KxConsole.h"
#include "KxLog.h"
#include "QuoteReplyMapped.h"
#include "QuoteReplyOwn.h"
#include "Restatement.h"
#include <QCoreApplication>
#include <QElapsedTimer>
#include <cmath>
#include <sqlite3.h>

QString sTransportReasonF(const QString& sError) {
  if (sError == u"Connection") return QStringLiteral("refused");
  if (sError.contains(QStringLiteral("Timeout")) || sError == u"Read") return QStringLiteral("time-out");
  return sError;
}

QString sReplyFailureF(const TSourceDef& xSource, const THttpReply& xReply) {
  if (!xReply.fResponse) return sTransportReasonF(xReply.sError);
  if (xReply.iStatus == 200) return {};
  // a service may say in its reply what it does not know
  const QString sSaid = sMappedErrorF(xSource, xReply.xBody);
  return sSaid.isEmpty() ? QStringLiteral("HTTP ") + QString::number(xReply.iStatus) : sSaid;
}

void ReplyRowsOfP(const TSourceDef& xSource, const QByteArray& xBody, const QString& sIsin, const TRowSink& fnRow,
                  const TStopAsk& fnStop, TReplyMeta* pMeta) {
  if (xSource.eForm == TReplyForm::QuoteServer)
    ReplyRowsOwnP(QString::fromUtf8(xBody), sIsin, fnRow, fnStop);
  else
    ReplyRowsMappedP(xSource, xBody, fnRow, fnStop, pMeta);
}

TRequestParts RequestPartsF(const QString& sUrl) {
  const qsizetype iScheme = sUrl.indexOf(QStringLiteral("://"));
  const qsizetype iPath = iScheme < 0 ? -1 : sUrl.indexOf(u'/', iScheme + 3);
  const qsizetype iQuery = sUrl.indexOf(u'?');
  TRequestParts x;
  x.sBase = iPath < 0 || (iQuery >= 0 && iQuery < iPath) ? sUrl.left(iQuery < 0 ? sUrl.size() : iQuery) : sUrl.left(iPath);
  const QString sRest = sUrl.mid(x.sBase.size());
  const qsizetype iQ = sRest.indexOf(u'?');
  x.sPath = iQ < 0 ? sRest : sRest.left(iQ + 1);
  x.sQuery = iQ < 0 ? QString() : sRest.mid(iQ + 1);
  if (!x.sPath.startsWith(u'/')) x.sPath.prepend(u'/');
  return x;
}

void THttpThread::run() {
  try {
    if (fImport) {
      ImportStoreP();
      return;
    }
    // a source that wants its requests spaced is asked no sooner than its pause allows
    if (xSource.iPauseMs > 0) {
      QElapsedTimer t;
      t.start();
      const qint64 iWait = TRequestPacer::iWaitMsF(xSource.sName, xSource.iPauseMs, QDateTime::currentMSecsSinceEpoch());
      while (t.elapsed() < iWait && !isInterruptionRequested()) QThread::msleep(std::min<qint64>(50, iWait));
    }
    THttpReply xReply = HttpGet(sBaseUrl, sPath + sDataSend, xOptions, &xCancel);
    if (fWaitedAsAskedF(xReply)) xReply = HttpGet(sBaseUrl, sPath + sDataSend, xOptions, &xCancel);
    ResponseP(xReply);
  } catch (const std::exception& e) {
    // nothing may leave a thread; the message still reaches the log
    LogP(QStringLiteral("download [") + sIsin + QStringLiteral("]: ") + sExceptionMessageF(e));
    FailedP(sExceptionMessageF(e));
  }
}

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

void THttpThread::FailedP(const QString& sWhy) {
  if (sFailure.isEmpty()) sFailure = sWhy;
}

void THttpThread::ResponseP(const THttpReply& xReply) {
  if (isInterruptionRequested()) {
    FailedP(QStringLiteral("cancelled"));
    return;
  }
  if (!xReply.fResponse) {
    LogP(QStringLiteral("failed [") + sIsin + u'|' + sDataSend + u']');
    LogP(QStringLiteral("rate [") + sIsin + QStringLiteral("] transport: ") + xReply.sError);
    FailedP(sReplyFailureF(xSource, xReply));
    RetryP();
  } else if (xReply.iStatus == 200) {
    fDemo = xReply.sQuoteOrigin == u"demo";
    StoreP(xReply.xBody);
  } else {
    LogP(QStringLiteral("err[") + QString::number(xReply.iStatus) + QStringLiteral("][") + sIsin + u'|' + sDataSend + u']');
    FailedP(sReplyFailureF(xSource, xReply));
    RetryP();
  }
}

void THttpThread::RetryP() {
  if (sNextSource.isEmpty()) return;  // every source the rate can ask has been asked
  fRetryAsked = true;
  // the request belongs to the main thread: queued there
  QMetaObject::invokeMethod(
      QCoreApplication::instance(), [s = sIsin] { THttpData::RetryQueuedP(s); }, Qt::QueuedConnection);
}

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
  xConn->Open();
  xConn->StartTransaction();
}

void THttpThread::StoreP(const QByteArray& xBody) {
  if (xBody.isEmpty()) LogP(QStringLiteral("no data"));
  fStoreFailed = false;
  fReplaceKnown = false;
  sRestated.clear();
  iInsOkCommitted = iInsOk;
  // the whole reply is read and checked before anything is stored: a row
  // that does not read makes the reply unreadable, and nothing of it counts
  std::vector<TStockValue> vRows;
  TReplyMeta xMeta;
  try {
    ReplyRowsOfP(xSource, xBody, sIsin, [&](const TStockValue& x) { vRows.push_back(x); },
                 [this] { return isInterruptionRequested(); }, &xMeta);
    RunningDayDropP(vRows, xMeta);
    // what the reply names wins over what the definition says
    if (xMeta.sCurrency.isEmpty())
      xMeta.sCurrency = xSource.sCurrency == u"by market" ? sHundredthsOfMarketF(sMarket) : xSource.sCurrency;
    // oldest first: the days a restatement replaces go with the first batch
    std::stable_sort(vRows.begin(), vRows.end(), [](const TStockValue& a, const TStockValue& b) { return a.T_date < b.T_date; });
  } catch (const EQuoteSourceError& e) {
    FailedP(e.Message());
    return;
  } catch (const std::exception& e) {
    LogP(QStringLiteral("rate [") + sIsin + QStringLiteral("] unreadable reply: ") + sExceptionMessageF(e));
    FailedP(QStringLiteral("unreadable reply"));
    return;
  }
  if (isInterruptionRequested()) {
    FailedP(QStringLiteral("cancelled"));
    return;
  }
  ConnectP();
  LogP(QStringLiteral("insert ()"));
  dtEarliest = Now();
  dtLatest = dtZero;
  try {
    TransactionStartP();
    iOrigin = vRows.empty() ? 0 : TdmMain::iOriginAddF(*xConn, iRate, QStringLiteral("download"), sBaseUrl);
    RestateP(vRows, xMeta);
    if (!sRestated.isEmpty()) TdmMain::OriginNoteP(*xConn, iOrigin, sRestated);
    xStmt = std::make_unique<TSqlStatement>(
        *xConn, QStringLiteral("insert or ignore into ratevalue (rate, date, close, adjclose, origin) "
                               "values (:rate, :date, :close, :adj, :origin)"));
    xUpd = std::make_unique<TSqlStatement>(
        *xConn, QStringLiteral("update RateValue set Close = :close, AdjClose = :adj, Origin = :origin where Rate = :rate and Date = :date"));
    for (const TStockValue& x : vRows) {
      if (isInterruptionRequested()) break;
      InsertP(x);
    }
    if (!isInterruptionRequested()) TdmMain::RateCurrencyStoreP(*xConn, iRate, xMeta.sCurrency);
    // A reply without rows, or with rows that could not be stored, leaves the
    // range alone: the next request asks for the same days again. A reply
    // without rows is no failure: a range of holidays and weekends has none.
    // The range only grows: a download of the last days keeps the first one.
    if (iInsCnt > 0 && !fStoreFailed && !isInterruptionRequested()) {
      // (a bound stored from a day that cannot be is replaced, not kept)
      xStmt->SetSql(QStringLiteral(
          "update rate set "
          "DateMin = case when DateMin is null or length(DateMin) <> 10 or DateMin < '1900-01-01' then :DateMin "
          "else min(DateMin, :DateMin) end, "
          "DateMax = case when DateMax is null or length(DateMax) <> 10 or DateMax > :Tomorrow then :DateMax "
          "else max(DateMax, :DateMax) end where rate = :rate"));
      xStmt->BindText(QStringLiteral("Tomorrow"), sDateToIsoF(std::trunc(Now()) + 1));
      xStmt->BindInt(QStringLiteral("rate"), iRate);
      xStmt->BindText(QStringLiteral("DateMin"), sDateToIsoF(std::trunc(dtEarliest)));
      xStmt->BindText(QStringLiteral("DateMax"), sDateToIsoF(std::trunc(dtLatest)));
      xStmt->Execute();
    }
    xConn->Commit();
    if (fStoreFailed) FailedP(QStringLiteral("not stored: the database refused rows"));
    if (isInterruptionRequested()) FailedP(QStringLiteral("cancelled"));
  } catch (...) {
    try {
      xConn->Rollback();
    } catch (...) {
    }
    iInsOk = iInsOkCommitted;  // what was rolled back is not stored: the count must not claim it
    sRestated.clear();
    try {
      throw;
    } catch (const EDatabaseError& e) {
      FailedP(QStringLiteral("not stored: ") + sExceptionMessageF(e));
    } catch (const std::exception& e) {
      FailedP(sExceptionMessageF(e));
    } catch (...) {
      FailedP(QStringLiteral("not stored"));
    }
  }
  xConn->Close();
  xStmt.reset();
  xUpd.reset();
  xConn.reset();
}

void THttpThread::RunningDayDropP(std::vector<TStockValue>& vRows, const TReplyMeta& xMeta) {
  // The exchange's day now: known where the reply gives the exchange's
  // offset; else the local day, and an exchange east of here may be a day on.
  const TDateTime dtNow = Now();
  const TDateTime dtToday =
      xMeta.fGmtOffset ? dtExchangeDayF(DateTimeToQ(dtNow).toSecsSinceEpoch(), xMeta.iGmtOffsetS) : std::trunc(dtNow);
  const TDateTime dtLastPossible = xMeta.fGmtOffset ? dtToday : dtToday + 1;
  for (size_t i = 0; i < vRows.size(); ++i) {
    const TDateTime dt = vRows[i].T_date;
    if (dt < dtFirstCloseDay || dt > dtLastPossible)
      throw Exception(QStringLiteral("row %1: a close on %2 cannot be (%3)")
                          .arg(i + 1)
                          .arg(sDateToIsoF(dt), dt < dtFirstCloseDay ? QStringLiteral("before 1900") : QStringLiteral("after today")));
  }
  // the day's close only once the day is over: a row of the exchange's
  // running day is its price so far, asked for again by the next download
  const auto it = std::remove_if(vRows.begin(), vRows.end(), [&](const TStockValue& x) { return x.T_date >= dtToday; });
  if (it != vRows.end())
    LogP(QStringLiteral("rate [%1]: the close of %2 is left for the next download (the session may still run)")
             .arg(sIsin, sDateToIsoF(dtToday)));
  vRows.erase(it, vRows.end());
}

QString THttpThread::sRateNamedF() {
  // through the worker's own connection: the window's belongs to its thread
  TSqlStatement q(*xConn, QStringLiteral("select Description from Rate where Rate = :rate"));
  q.BindInt(QStringLiteral("rate"), iRate);
  const QString sName = q.Step() ? q.Column(0).toString() : QString();
  return sName.isEmpty() ? sIsin : sName + QStringLiteral(" (") + sIsin + u')';
}

void THttpThread::RestateP(const std::vector<TStockValue>& vRows, const TReplyMeta& xMeta) {
  TSqlStatement qMax(*xConn, QStringLiteral("select DateMax from Rate where Rate = :rate"));
  qMax.BindInt(QStringLiteral("rate"), iRate);
  TDateTime dtLastStored = 0;
  if (!qMax.Step() || qMax.Column(0).isNull() || !TryIsoToDateTime(qMax.Column(0).toString(), dtLastStored)) return;
  dtLastStored = std::trunc(dtLastStored);
  // the stored closes of the reply's days up to the last stored one
  std::vector<TOverlapDay> vOverlap;
  TSqlStatement qOld(*xConn, QStringLiteral("select Close from RateValue where Rate = :rate and Date = :date and Close is not null"));
  for (const TStockValue& x : vRows) {
    if (x.T_date > dtLastStored) continue;
    qOld.BindInt(QStringLiteral("rate"), iRate);
    qOld.BindText(QStringLiteral("date"), sDateToIsoF(x.T_date));
    if (qOld.Step()) vOverlap.push_back({x.T_date, qOld.Column(0).toDouble(), x.d_Close});
    qOld.Reset();
  }
  const TRestatement r = RestatementOfF(vOverlap, xMeta.vSplits, dtLastStored);
  QStringList xDiffer;  // the first of the days told otherwise, in words
  int iDiffer = 0;
  for (const TOverlapDay& d : vOverlap)
    if (!fSameCloseF(d.dStored, d.dNew) && iDiffer++ < 3)
      xDiffer << QStringLiteral("%1 %2 \u2192 %3").arg(sDateToIsoF(d.dt)).arg(d.dStored).arg(d.dNew);
  const QString sDays = xDiffer.join(QStringLiteral(", ")) + (iDiffer > 3 ? QStringLiteral(", \u2026") : QString());
  if (r.eKind == TRestatement::TKind::None && !fWhole) return;
  if (r.eKind != TRestatement::TKind::Split) {
    // the reply's closes replace the stored ones of its days
    fReplaceKnown = true;
    if (fWhole) {
      sRestated = QStringLiteral("whole history read again: %1 of %2 stored closes replaced").arg(iDiffer).arg(vOverlap.size());
    } else {
      // not a split: where else the source tells the history otherwise is
      // not known, so all of it is read again from that source
      sRestated = QStringLiteral("%1 stored close%2 told otherwise by the source \u2014 its whole history is read again")
                      .arg(iDiffer)
                      .arg(iDiffer == 1 ? "" : "s");
      QMetaObject::invokeMethod(
          QCoreApplication::instance(), [s = sIsin, n = xSource.sName] { THttpData::WholeHistoryGetP(s, n); },
          Qt::QueuedConnection);
    }
    LogP(sRateNamedF() + QStringLiteral(": ") + sRestated + (iDiffer ? QStringLiteral(" (") + sDays + u')' : QString()));
    return;
  }
  // a split: every stored close before it in the new terms, in the same
  // transaction as the new rows; the reply's own days are replaced by it
  fReplaceKnown = true;
  TSqlStatement qScale(*xConn, QStringLiteral("update RateValue set Close = Close / :d, AdjClose = AdjClose / :d "
                                              "where Rate = :rate and Date < :before"));
  qScale.BindDouble(QStringLiteral("d"), r.dDivisor());
  qScale.BindInt(QStringLiteral("rate"), iRate);
  qScale.BindText(QStringLiteral("before"), sDateToIsoF(r.dtSplit > 0 ? r.dtSplit : dtLastStored + 1));
  qScale.Execute();
  const int iRows = qScale.Changes();
  sRestated = sSplitWordsF(r) + QStringLiteral(" \u2014 %1 stored closes restated").arg(iRows);
  LogP(sRateNamedF() + QStringLiteral(": ") + sRestated);
}

QVariant AdjValueF(double d) { return std::isfinite(d) && d > 0 ? QVariant(d) : QVariant(); }

void THttpThread::InsertP(const TStockValue& xSv) {
  xStmt->BindInt(QStringLiteral("rate"), iRate);
  xStmt->BindText(QStringLiteral("date"), sDateToIsoF(xSv.T_date));
  xStmt->BindDouble(QStringLiteral("close"), xSv.d_Close);
  xStmt->Bind(QStringLiteral("adj"), AdjValueF(xSv.d_CloseAdj));
  xStmt->BindInt(QStringLiteral("origin"), iOrigin);
  // the range counts every row tried, also one that already exists
  if (xSv.T_date < dtEarliest) dtEarliest = xSv.T_date;
  if (xSv.T_date > dtLatest) dtLatest = xSv.T_date;
  ++iInsCnt;
  iRowsSoFar = iInsCnt;
  try {
    // a day already stored is left as it is, or replaced where the source
    // restated it; only a new day counts as stored
    xStmt->Execute();
    if (sqlite3_changes(xConn->Handle()) > 0) {
      ++iInsOk;
    } else if (fReplaceKnown) {
      xUpd->BindInt(QStringLiteral("rate"), iRate);
      xUpd->BindText(QStringLiteral("date"), sDateToIsoF(xSv.T_date));
      xUpd->BindDouble(QStringLiteral("close"), xSv.d_Close);
      xUpd->Bind(QStringLiteral("adj"), AdjValueF(xSv.d_CloseAdj));
      xUpd->BindInt(QStringLiteral("origin"), iOrigin);
      xUpd->Execute();
    }
  } catch (const EDatabaseError&) {
    fStoreFailed = true;
    LogExceptP(QStringLiteral("ins"));
  }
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
    const qint64 iImport = TdmMain::iOriginAddF(*xConn, iRate, QStringLiteral("import"), sImportFile);
    if (dImportDivisor != 1) {
      // the stored closes into the file's terms, as the person agreed
      TSqlStatement qScale(*xConn, QStringLiteral("update RateValue set Close = Close / :d, AdjClose = AdjClose / :d "
                                                  "where Rate = :rate and Date <= :through"));
      qScale.BindDouble(QStringLiteral("d"), dImportDivisor);
      qScale.BindInt(QStringLiteral("rate"), iRate);
      qScale.BindText(QStringLiteral("through"), sDateToIsoF(dtImportThrough));
      qScale.Execute();
      TdmMain::OriginNoteP(*xConn, iImport, QStringLiteral("%1 stored closes restated into the terms of %2")
                                                  .arg(qScale.Changes())
                                                  .arg(sImportFile));
    }
    TSqlStatement qIns(*xConn, QStringLiteral("insert into RateValue (Rate, Date, Close, AdjClose, Origin) "
                                              "values (:rate, :date, :close, :adj, :origin)"));
    TSqlStatement qUpd(*xConn, QStringLiteral("update RateValue set Close = :close, AdjClose = :adj, Origin = :origin "
                                              "where Rate = :rate and Date = :date"));
    // a day stored with the same close gains the file's adjusted close when it had none
    TSqlStatement qAdj(*xConn, QStringLiteral("update RateValue set AdjClose = :adj, Origin = :origin where Rate = :rate "
                                              "and Date = :date and AdjClose is null"));
    for (const TQuoteFileRow& r : vImportRows) {
      if (isInterruptionRequested()) throw Exception(QStringLiteral("cancelled"));
      const QString sDay = sDateToIsoF(r.dt);
      qOld.BindInt(QStringLiteral("rate"), iRate);
      qOld.BindText(QStringLiteral("date"), sDay);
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
          qAdj.BindInt(QStringLiteral("origin"), iImport);
          qAdj.Execute();
        }
        continue;
      } else {
        ++x.iDiffer;
        if (x.xDifferDays.size() < iDaysNamed) x.xDifferDays << sDay;
        if (!fImportReplace) continue;
      }
      q.BindInt(QStringLiteral("rate"), iRate);
      q.BindText(QStringLiteral("date"), sDay);
      q.BindDouble(QStringLiteral("close"), r.dClose);
      q.Bind(QStringLiteral("adj"), AdjValueF(r.dAdjClose));
      q.BindInt(QStringLiteral("origin"), iImport);
      q.Execute();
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
    xImport = x;
    iInsCnt = static_cast<int>(vImportRows.size());
    iInsOk = x.iImported;
  } catch (const std::exception& e) {
    try {
      xConn->Rollback();
    } catch (...) {
    }
    FailedP(isInterruptionRequested() ? QStringLiteral("cancelled") : QStringLiteral("not stored: ") + sExceptionMessageF(e));
  }
  xConn->Close();
  xConn.reset();
}

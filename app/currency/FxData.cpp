/*
 * Fetches exchange rates from an address or a file on a worker thread and stores them per currency
 * and day in QvnExchangeRate. RefreshP and ImportP each set up a TFxThread and hand it to StartP.
 * StartP records the thread as the running worker and routes its finished signal back to the
 * application's thread. run reads the bytes, opens its own database connection and calls StoreP,
 * leaving the outcome in xResult. When the thread ends, the handler logs sResultWordsF, notes the
 * day of a good download and calls tOnDone. Only one worker runs at a time: while one is running,
 * RefreshP returns and ImportP throws. ExitP interrupts the worker and waits for it.
 */
#include "FxData.h"
#include "DataMain.h"
#include "HttpData.h"
#include "KxConsole.h"
#include "KxLog.h"
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QPointer>
#include <QUrl>
#include <cmath>

std::function<void(const TFxResult&)> TFxData::tOnDone;
const QString TFxData::sKeyUrl = QStringLiteral("ExchangeRatesUrl");

namespace {
// A QPointer turns null once the worker is deleted after it finishes, which is what clears
// fRunningF.
QPointer<TFxThread>& xRunning() {
  static QPointer<TFxThread> x;
  return x;
}
// If the stored rates are still due after a good download, this keeps RefreshP from asking again
// that same day.
TDateTime dtRefreshedOn = 0;  // the day a download last went well
}  // namespace

void TFxData::StoreP(TSqlConnection& xConn, const QByteArray& xBytes, TFxResult& x) {
  const TEcbFile xFile = EcbFileReadF(xBytes, Date());
  x.iDays = xFile.iDays;
  x.iUnreadable = xFile.iUnreadable;
  x.xProblems = xFile.xProblems;
  if (!xFile.fOk()) {
    x.sFailure = xFile.sError;
    return;
  }
  if (xFile.vRates.empty()) {
    x.sFailure = QStringLiteral("the file holds no rate that could be read");
    return;
  }
  // All rates go into one transaction. On any error it is rolled back and the exception rethrown,
  // so a file is stored either whole or not at all.
  xConn.StartTransaction();
  try {
    // a rate the bank corrected replaces the stored one; the same rate is no change
    TSqlStatement q(xConn, QStringLiteral("insert into QvnExchangeRate (Currency, Date, PerEuro) values (:c, :d, :r) "
                                          "on conflict (Currency, Date) do update set PerEuro = excluded.PerEuro "
                                          "where PerEuro <> excluded.PerEuro"));
    for (const TEcbRate& r : xFile.vRates) {
      q.BindText(QStringLiteral("c"), xFile.xCurrencies[r.iCurrency]);
      q.BindText(QStringLiteral("d"), sDateToIsoF(r.dt));
      q.BindDouble(QStringLiteral("r"), r.dPerEuro);
      q.Execute();
      // Because of the where clause, an unchanged rate counts 0, so iNew counts only new or
      // corrected rates.
      x.iNew += q.Changes();
    }
    xConn.Commit();
  } catch (...) {
    xConn.Rollback();
    throw;
  }
  x.dtLast = dtLastF(xConn);
}

TFxSeries TFxData::SeriesF(TSqlConnection& xConn, const QString& sCode) {
  TFxSeries x;
  // The euro is the base currency: its series stays empty, with fEuro set, and no query runs.
  x.fEuro = sCode == u"EUR";
  if (x.fEuro) return x;
  TSqlStatement q(xConn, QStringLiteral("select Date, PerEuro from QvnExchangeRate where Currency = :c order by Date"));
  q.BindText(QStringLiteral("c"), sCode);
  while (q.Step()) x.v.emplace_back(q.ColumnDateF(0), q.ColumnDoubleF(1));
  return x;
}

TDateTime TFxData::dtLastF(TSqlConnection& xConn) {
  // the last day of each currency, read through the key (Currency, Date) one
  // currency after the other: max(Date) over the table would read all of it
  // (300,000 rows of the bank's history, on the window's thread)
  TSqlStatement q(xConn, QStringLiteral("with recursive c(Code) as (select min(Currency) from QvnExchangeRate union all "
                                        "select (select min(Currency) from QvnExchangeRate where Currency > c.Code) from c "
                                        "where c.Code is not null) "
                                        "select max((select max(Date) from QvnExchangeRate where Currency = c.Code)) from c"));
  // An empty table yields a null maximum, which becomes 0, and fDueF takes that as long overdue.
  return q.Step() && !q.ColumnIsNullF(0) ? q.ColumnDateF(0) : 0;
}

QString TFxData::sUrlF() {
  const QString s = TSourceSettings::sSettingF(sKeyUrl, QString());
  return !s.isEmpty() ? s : TSourceSettings::sBaseUrlF(pmOwn) + QStringLiteral("/eurofxref-hist.csv");
}

THttpReply TFxData::GetF(const QString& sUrl, const THttpOptions& xOptions, THttpCancel* xCancel) {
  // the whole address as the user gave it: split where its path begins
  const QUrl xUrl(sUrl);
  const QString sBase = xUrl.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment).toString();
  const QString sPath = xUrl.path(QUrl::FullyEncoded) + (xUrl.hasQuery() ? u'?' + xUrl.query(QUrl::FullyEncoded) : QString());
  return HttpGet(sBase, sPath, xOptions, xCancel);
}

bool TFxData::fDueF(TDateTime dtLast, TDateTime dtToday) {
  // Steps back from yesterday past days 1 and 7 of the week. If today is day 2, both are skipped
  // and the target is three days back. The rates are due when the last stored day lies before that
  // target.
  double d = std::trunc(dtToday) - 1;
  while (DayOfWeek(d) == 1 || DayOfWeek(d) == 7) d -= 1;
  return std::trunc(dtLast) < d;
}

void TFxThread::run() {
  try {
    QByteArray xBytes;
    if (!sFile.isEmpty()) {
      QFile f(sFile);
      if (!f.open(QIODevice::ReadOnly)) {
        xResult.sFailure = QStringLiteral("the file could not be read: ") + f.errorString();
        return;
      }
      xBytes = f.readAll();
    } else {
      const THttpReply x = TFxData::GetF(sUrl, xOptions, &xCancel);
      // Either no response or a status other than 200 ends the run with a failure, and nothing is
      // stored.
      if (!x.fResponse || x.iStatus != 200) {
        xResult.sFailure = x.fResponse ? QStringLiteral("HTTP ") + QString::number(x.iStatus) : sTransportReasonF(x.sError);
        return;
      }
      xBytes = x.xBody;
      xResult.fDemo = x.sQuoteOrigin == u"demo";
    }
    // Checked after reading and before the database is touched; a download in progress is stopped
    // through xCancel instead.
    if (isInterruptionRequested()) {
      xResult.sFailure = QStringLiteral("cancelled");
      return;
    }
    TSqlConnection xConn;
    xConn.Params[QStringLiteral("Database")] = sDatabase;
    xConn.Params[QStringLiteral("BusyTimeout")] = QStringLiteral("10000");
    // This thread uses its own connection; while it waits on a locked database, the wait can end
    // when interruption is requested.
    xConn.OnBusyCancelled = [this] { return isInterruptionRequested(); };
    xConn.Open();
    TFxData::StoreP(xConn, xBytes, xResult);
  } catch (const std::exception& e) {
    // nothing may leave a thread: the message is the failure
    xResult.sFailure = sExceptionMessageF(e);
    // StoreP may have counted rows before it threw, so the count is reset.
    xResult.iNew = 0;  // the transaction was rolled back
  }
}

QString TFxData::sResultWordsF(const TFxResult& x) {
  QString s = QStringLiteral("Exchange rates from ") + x.sFrom + QStringLiteral(": ");
  if (!x.sFailure.isEmpty()) {
    s += (x.fImport ? QStringLiteral("not imported \u2014 ") : QStringLiteral("not downloaded \u2014 ")) +
         THttpData::sTransportWordsF(x.sFailure);
  } else {
    s += x.iNew == 0 ? QStringLiteral("no new rates") : QStringLiteral("%1 rates stored").arg(x.iNew);
    if (x.dtLast > 0) s += QStringLiteral(", the last of ") + DateToStr(x.dtLast);
  }
  if (x.iUnreadable > 0)
    s += QStringLiteral("; %1 unreadable (%2)").arg(x.iUnreadable).arg(x.xProblems.mid(0, 3).join(QStringLiteral("; ")));
  return s;
}

bool TFxData::fRunningF() { return !xRunning().isNull(); }

void TFxData::StartP(TFxThread* xWorker) {
  xWorker->sDatabase = dmMain->dbConnection.Database();
  // The queued connection to the application object runs the handler on the application's thread
  // after run has returned; deleteLater comes after the guarded work.
  QObject::connect(
      xWorker, &QThread::finished, QCoreApplication::instance(),
      [xWorker] {
        Guard(nullptr, [xWorker] {
          const TFxResult& x = xWorker->xResult;
          // Only a download without failure sets the day; an import leaves it as it was.
          if (x.sFailure.isEmpty() && !x.fImport) dtRefreshedOn = std::trunc(Date());
          LogP(sResultWordsF(x));
          if (x.fDemo && x.sFailure.isEmpty()) THttpData::DemoQuotesSeenP();
          if (tOnDone) tOnDone(x);
        });
        xWorker->deleteLater();
      },
      Qt::QueuedConnection);
  // Set before start, so fRunningF is already true while the thread starts up.
  xRunning() = xWorker;
  xWorker->start();
}

void TFxData::RefreshP() {
  if (fRunningF() || !dmMain) return;
  TDateTime dtLast = 0;
  {
    const TConnectScope xScope(*dmMain);
    if (!dmMain->sSchemaWaitF().isEmpty()) return;  // said at the connect; nowhere to store them
    dtLast = dtLastF(dmMain->dbConnection);
  }
  // Nothing is fetched unless fDueF finds rates missing and no download has already gone well
  // today.
  if (!fDueF(dtLast, Date()) || dtRefreshedOn == std::trunc(Date())) return;
  auto xWorker = new TFxThread;
  xWorker->sUrl = sUrlF();
  xWorker->xResult.sFrom = xWorker->sUrl;
  xWorker->xOptions = TSourceSettings::HttpOptionsF();
  LogP(QStringLiteral("exchange rates: asking ") + xWorker->sUrl);
  StartP(xWorker);
}

void TFxData::ImportP(const QString& sFile) {
  if (fRunningF()) throw EOwnDialog(QStringLiteral("Exchange rates are being fetched; import the file when that has ended."));
  {
    const TConnectScope xScope(*dmMain);
    if (!dmMain->sSchemaWaitF().isEmpty()) throw EOwnDialog(dmMain->sSchemaWaitF());
  }
  auto xWorker = new TFxThread;
  xWorker->sFile = sFile;
  xWorker->xResult.fImport = true;
  xWorker->xResult.sFrom = sFile;
  LogP(QStringLiteral("exchange rates: importing ") + sFile);
  StartP(xWorker);
}

bool TFxData::ExitP(int iWaitMs) {
  TFxThread* x = xRunning();
  if (!x) return true;
  x->requestInterruption();
  x->xCancel.Cancel();
  // Interruption stops the database waits and Cancel stops the download; the result tells whether
  // the thread ended within iWaitMs.
  return x->wait(QDeadlineTimer(iWaitMs));
}

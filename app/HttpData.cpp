#include "HttpData.h"
#include "DataMain.h"
#include "KxConsole.h"
#include "KxLog.h"
#include "ZelMain.h"
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QSet>
#include <QLocale>
#include <QRegularExpression>
#include <QUrl>
#include <cmath>
#include <optional>
#include <sqlite3.h>

std::function<void()> tDataRefreshAll;
THttpOptions THttpData::xHttpOptions;
std::function<void()> THttpData::tOnStatusChanged;
std::function<void(const QString&, int, int)> THttpData::tOnImported;

QList<THttpThread*>& xHttpThreadList() {
  static QList<THttpThread*> x;
  return x;
}

namespace {
struct TQueued {
  QString sIsin;
  bool f2ndTry;
};
QList<TQueued>& xQueue() {
  static QList<TQueued> x;
  return x;
}
}  // namespace

int THttpData::iQueuedF() { return static_cast<int>(xQueue().size()); }

// ---- status ----

namespace {
QHash<QString, TRateStatus>& xStatus() {
  static QHash<QString, TRateStatus> x;
  return x;
}
THttpData::TActivity& xActivity() {
  static THttpData::TActivity x;
  return x;
}
QSet<QString>& xBatch() {  // the rates of the downloads since the program was idle
  static QSet<QString> x;
  return x;
}
bool fIdleF() { return xHttpThreadList().isEmpty() && xQueue().isEmpty(); }

void StatusSetP(const QString& sIsin, TDownloadState e, const QString& sReason = {}) {
  xStatus()[sIsin] = TRateStatus{e, sReason};
  if (THttpData::tOnStatusChanged) THttpData::tOnStatusChanged();
}

// A rate joins the downloads that the activity counts.
void BatchAddP(const QString& sIsin) {
  if (fIdleF() && xActivity().iDone >= xActivity().iTotal) {
    xBatch().clear();
    xActivity() = {};
  }
  if (!xBatch().contains(sIsin)) {
    xBatch().insert(sIsin);
    ++xActivity().iTotal;
  }
}

void WorkerStartP(THttpThread* xWorker);

// Words for what went wrong on the way.
QString sTransportReasonF(const QString& sError) {
  if (sError == u"Connection") return QStringLiteral("refused");
  if (sError.contains(QStringLiteral("Timeout")) || sError == u"Read") return QStringLiteral("time-out");
  return sError;
}
}  // namespace

TRateStatus THttpData::StatusF(const QString& sIsin) { return xStatus().value(sIsin); }

bool THttpData::fStaleF(TDateTime dtLastClose, TDateTime dtToday) {
  int iBusiness = 0;
  for (double d = std::trunc(dtLastClose) + 1; d <= std::trunc(dtToday) && iBusiness <= 3; d += 1)
    if (DayOfWeek(d) != 1 && DayOfWeek(d) != 7) ++iBusiness;
  return iBusiness > 3;
}

QStringList THttpData::StatusTextsF(const QStringList& xIsins) {
  std::optional<TConnectScope> xScope;
  std::optional<TSqlStatement> qLast;
  // the newest stored close day of a rate (0 when none); the statement walks
  // the (Rate, Date) key backwards and stops at the first close, where a
  // max() over the join would read every row of the rate
  const auto dtLastCloseF = [&](const QString& sIsin) {
    TDateTime dt = 0;
    if (!dmMain) return dt;
    if (!qLast) {
      xScope.emplace(*dmMain);
      qLast.emplace(dmMain->dbConnection, QStringLiteral("select Date from RateValue where Rate = (select Rate from Rate "
                                                         "where ISIN = :isin) and Close is not null order by Date desc limit 1"));
    }
    qLast->BindText(QStringLiteral("isin"), sIsin);
    if (qLast->Step() && !qLast->Column(0).isNull()) TryIsoToDateTime(qLast->Column(0).toString(), dt);
    qLast->Reset();
    return dt;
  };
  const auto sTextF = [&](const QString& sIsin) {
    const TRateStatus x = StatusF(sIsin);
    if (x.eState == TDownloadState::NoSource) return QStringLiteral("no source: not in the catalogue");
    if (x.eState == TDownloadState::Queued) return QStringLiteral("waiting to download");
    if (x.eState == TDownloadState::Downloading) {
      int iRows = 0;
      for (const THttpThread* t : xHttpThreadList())
        if (t->sIsin == sIsin) iRows = t->iRowsSoFar;
      return QStringLiteral("downloading: %1 rows").arg(iRows);
    }
    const TDateTime dtLast = dtLastCloseF(sIsin);
    const QString sLast = dtLast > 0 ? QStringLiteral("last close ") + DateToStr(dtLast) : QStringLiteral("no closes stored");
    if (x.eState == TDownloadState::Failed) return QStringLiteral("failed (%1); %2").arg(x.sReason, sLast);
    if (dtLast > 0 && fStaleF(dtLast, Date())) return QStringLiteral("stale: ") + sLast;
    return x.eState == TDownloadState::UpToDate ? QStringLiteral("up to date, ") + sLast : sLast;
  };
  QStringList xTexts;
  xTexts.reserve(xIsins.size());
  for (const QString& sIsin : xIsins) xTexts << sTextF(sIsin);
  return xTexts;
}

THttpData::TActivity THttpData::ActivityF() {
  TActivity x = xActivity();
  x.fBusy = !fIdleF();
  return x;
}

void THttpData::ActivityResetP() {
  if (!fIdleF()) return;
  xBatch().clear();
  xActivity() = {};
}

int THttpData::iRetryAfterSecondsF(const QString& s, const QDateTime& xNowUtc) {
  bool fOk = false;
  const int i = s.trimmed().toInt(&fOk);
  if (fOk) return i >= 0 ? i : -1;
  // an HTTP date: "Wed, 21 Oct 2015 07:28:00 GMT", always in English and GMT
  const QString sDate = s.trimmed();
  if (!sDate.endsWith(QStringLiteral(" GMT"))) return -1;
  QDateTime xAt = QLocale::c().toDateTime(sDate.chopped(4), QStringLiteral("ddd, dd MMM yyyy hh:mm:ss"));
  if (!xAt.isValid()) return -1;
  xAt.setTimeSpec(Qt::UTC);
  return static_cast<int>(std::clamp<qint64>(xNowUtc.secsTo(xAt), 0, 86400));
}

namespace {
const QString sDefaultBaseUrl = QStringLiteral("http://127.0.0.1:8087");
QString sEncF(const QString& s) { return QString::fromLatin1(QUrl::toPercentEncoding(s)); }
}  // namespace

// ---- requests ----

QString THttpData::sBaseUrlF(TPickMethod ePm) {
  const QString sKey = ePm == pmOwn ? QStringLiteral("QuoteServerUrl") : QStringLiteral("CsvServiceUrl");
  const QString s = xIni ? sTrimF(xIni->ReadString(QStringLiteral("Config"), sKey)) : QString();
  return s.isEmpty() ? sDefaultBaseUrl : s;
}

QString THttpData::sRequestTextF(TPickMethod ePm, const QString& sIsin, const QString& sSymbol, const QString& sMarket,
                                 TDateTime dtStart, TDateTime dtNow) {
  if (ePm == pmOwn)
    return QStringLiteral("mo=1&dmin=") + sDateToYmdF(dtStart) + QStringLiteral("&dmax=") + sDateToYmdF(dtNow) +
           QStringLiteral("&isin=") + sEncF(sIsin);
  int y1, m1, d1, y2, m2, d2;
  DecodeDate(dtStart, y1, m1, d1);
  DecodeDate(dtNow, y2, m2, d2);
  return QStringLiteral("s=") + sEncF(sSymbol + (sMarket.isEmpty() ? QString() : u'.' + sMarket)) +
         QStringLiteral("&a=%1&b=%2&c=%3&d=%4&e=%5&f=%6&g=d&ignore=.csv").arg(m1 - 1).arg(d1).arg(y1).arg(m2 - 1).arg(d2).arg(y2);
}

void THttpData::IsinDataGetP(const QString& sIsin, bool f2ndTry) {
  if (sTrimF(sIsin).isEmpty()) {
    LogP(QStringLiteral("isin is empty"));
    return;
  }
  AssertP(dmMain != nullptr, QStringLiteral("dmMain unassigned"));
  // one download per rate at a time; a worker that asked for the second try is done
  for (const THttpThread* t : xHttpThreadList())
    if (t->sIsin == sIsin && !t->fRetryAsked) {
      LogP(sFormatF(QStringLiteral("rate [%s] already downloading"), {sIsin}));
      return;
    }
  for (const TQueued& x : xQueue())
    if (x.sIsin == sIsin) return;  // already waiting for its turn
  if (xHttpThreadList().size() >= iRunningMax) {
    BatchAddP(sIsin);
    xQueue().append({sIsin, f2ndTry});
    if (!f2ndTry) StatusSetP(sIsin, TDownloadState::Queued);
    return;
  }
  const TConnectScope xScope(*dmMain);
  // the row as stored now: a dataset left open elsewhere (and maybe
  // filtered) would give an old date range or no row at all
  TDataset q(dmMain->dbConnection, QStringLiteral("qRateGet"));
  q.SetSql(QStringLiteral("select Rate, DateMin, DateMax, Symbol, Market from Rate where ISIN = :ISIN"));
  q.Params[QStringLiteral("ISIN")] = sIsin;
  q.Open();
  if (q.IsEmpty()) {
    LogP(sFormatF(QStringLiteral("rate [%s] not found (get)"), {sIsin}));
    StatusSetP(sIsin, TDownloadState::NoSource);
    return;
  }
  const TField xDateMin = q.FieldByName(QStringLiteral("DateMin")), xDateMax = q.FieldByName(QStringLiteral("DateMax"));
  const TDateTime dtNow = Now();
  const bool fMaxNull = xDateMax.IsNull();
  const TDateTime dtMax = fMaxNull ? 0 : xDateMax.AsDateTime();
  const TDateTime dtStart = xDateMin.IsNull() ? dtNow - 1825 : dtMax + 1;
  // due only when the newest stored quote is from the day before yesterday or older
  if (!(std::trunc(dtNow) > std::trunc(dtMax) + 1)) {
    if (!f2ndTry) StatusSetP(sIsin, TDownloadState::UpToDate);
    return;
  }
  LogP(sFormatF(QStringLiteral("rate [%s] get [%s-%s]"), {sIsin, DateToStr(dtStart), DateToStr(dtNow)}));

  auto xWorker = new THttpThread;
  xWorker->f2ndTry = f2ndTry;
  xWorker->sDatabase = dmMain->dbConnection.Database();
  const QString sSymbol = q.FieldByName(QStringLiteral("Symbol")).AsString();
  TPickMethod ePm = sSymbol.isEmpty() ? pmOwn : pmYahoo;
  if (f2ndTry) ePm = ePm == pmOwn ? pmYahoo : pmOwn;
  xWorker->ePm = ePm;
  xWorker->sBaseUrl = sBaseUrlF(ePm);
  xWorker->sDataSend = sRequestTextF(ePm, sIsin, sSymbol, q.FieldByName(QStringLiteral("Market")).AsString(), dtStart, dtNow);
  xWorker->sIsin = sIsin;
  xWorker->iRate = static_cast<int>(q.FieldByName(QStringLiteral("Rate")).AsInteger());
  BatchAddP(sIsin);
  WorkerStartP(xWorker);
}

namespace {
// Lists and starts a worker; its end handler runs on the main thread, then
// the worker is freed.
void WorkerStartP(THttpThread* xWorker) {
  QObject::connect(
      xWorker, &QThread::finished, QCoreApplication::instance(),
      [xWorker] {
        Guard(nullptr, [xWorker] { THttpData::ThreadOnTerminate(xWorker); });
        xWorker->deleteLater();
      },
      Qt::QueuedConnection);
  xHttpThreadList().append(xWorker);
  xWorker->start();
  StatusSetP(xWorker->sIsin, TDownloadState::Downloading);
}
}  // namespace

void THttpData::ImportP(const QString& sIsin, const QString& sFile) {
  AssertP(dmMain != nullptr, QStringLiteral("dmMain unassigned"));
  for (const THttpThread* t : xHttpThreadList())
    if (t->sIsin == sIsin)
      throw EOwnDialog(QStringLiteral("A download of this rate is running; import the file when it has ended."));
  QFile f(sFile);
  if (!f.open(QIODevice::ReadOnly)) throw EOwnDialog(QStringLiteral("The file %1 cannot be read: %2").arg(sFile, f.errorString()));
  const QString sBody = QString::fromUtf8(f.read(xHttpOptions.iMaxBodyBytes + 1));
  if (sBody.size() > xHttpOptions.iMaxBodyBytes) throw EOwnDialog(QStringLiteral("The file %1 is too large to be a quote file.").arg(sFile));
  // the whole file is read before anything is stored
  int iRows = 0;
  try {
    // both forms of the service: "...,Close,Volume,Adj Close" and the later "...,Close,Adj Close,Volume"
    const QString sHead = sBody.section(u'\n', 0, 0).trimmed();
    if (!sHead.startsWith(QStringLiteral("Date,Open,High,Low,Close,")) || sHead.count(u',') != 6)
      throw Exception(QStringLiteral("the first line is not \"Date,Open,High,Low,Close,Volume,Adj Close\""));
    ReplyRowsCsvP(sBody, [&](const TStockValue&) { ++iRows; });
  } catch (const std::exception& e) {
    throw EOwnDialog(QStringLiteral("The file %1 is not a quote file of the historical service: %2").arg(sFile, sExceptionMessageF(e)));
  }
  if (iRows == 0) throw EOwnDialog(QStringLiteral("The file %1 holds no closes.").arg(sFile));
  const TConnectScope xScope(*dmMain);
  TSqlStatement q(dmMain->dbConnection, QStringLiteral("select Rate from Rate where ISIN = :isin"));
  q.BindText(QStringLiteral("isin"), sIsin);
  if (!q.Step()) throw EOwnDialog(QStringLiteral("The rate %1 is not in the catalogue.").arg(sIsin));
  LogP(sFormatF(QStringLiteral("rate [%s] import [%s]"), {sIsin, sFile}));
  auto xWorker = new THttpThread;
  xWorker->sDatabase = dmMain->dbConnection.Database();
  xWorker->ePm = pmYahoo;
  xWorker->f2ndTry = true;  // an import never asks a source
  xWorker->sBodyPreset = sBody;
  xWorker->sIsin = sIsin;
  xWorker->iRate = q.Column(0).toInt();
  WorkerStartP(xWorker);
}

void THttpData::ThreadOnTerminate(THttpThread* xSender) {
  LogP(sFormatF(QStringLiteral("rate [%s]: %d values"), {xSender->sIsin, xSender->iInsOk}));
  xHttpThreadList().removeAll(xSender);
  const QString sIsin = xSender->sIsin;
  bool fGoesOn = false;  // the second try of this rate runs or waits
  for (const THttpThread* t : xHttpThreadList()) fGoesOn = fGoesOn || t->sIsin == sIsin;
  for (const TQueued& x : xQueue()) fGoesOn = fGoesOn || x.sIsin == sIsin;
  if (!xSender->sBodyPreset.isEmpty()) {
    StatusSetP(sIsin, xSender->sFailure.isEmpty() ? TDownloadState::UpToDate : TDownloadState::Failed, xSender->sFailure);
    if (tOnImported) tOnImported(sIsin, xSender->iInsOk, xSender->iInsCnt - xSender->iInsOk);
  } else if (!fGoesOn) {
    const bool fFailed = !xSender->sFailure.isEmpty();
    ++xActivity().iDone;
    if (fFailed) ++xActivity().iFailed;
    StatusSetP(sIsin, fFailed ? TDownloadState::Failed : TDownloadState::UpToDate, xSender->sFailure);
  }
  // the next waiting requests take the free places
  while (!xQueue().isEmpty() && xHttpThreadList().size() < iRunningMax) {
    const TQueued x = xQueue().takeFirst();
    IsinDataGetP(x.sIsin, x.f2ndTry);
  }
  if (tDataRefreshAll) tDataRefreshAll();
}

bool THttpData::ExitP(int iWaitMs) {
  xQueue().clear();  // nothing new starts
  const QList<THttpThread*> x = xHttpThreadList();
  // every phase ends on this: the connect between its slices, the wait for
  // the reply and the body at once, the store between rows and busy waits
  for (THttpThread* t : x) {
    t->requestInterruption();
    t->xCancel.Cancel();
  }
  QDeadlineTimer xDeadline(iWaitMs);
  bool fAll = true;
  for (THttpThread* t : x) fAll = t->wait(xDeadline) && fAll;
  return fAll;
}

// ---- worker ----

QString THttpThread::sPathF(TPickMethod ePm) {
  return ePm == pmOwn ? QStringLiteral("/ratevalue?") : QStringLiteral("/table.csv?");
}

void THttpThread::run() {
  try {
    if (!sBodyPreset.isEmpty()) {
      StoreP(sBodyPreset);
      return;
    }
    THttpReply xReply = HttpGet(sBaseUrl, sPathF(ePm) + sDataSend, THttpData::xHttpOptions, &xCancel);
    if (fWaitedAsAskedF(xReply)) xReply = HttpGet(sBaseUrl, sPathF(ePm) + sDataSend, THttpData::xHttpOptions, &xCancel);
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
    FailedP(sTransportReasonF(xReply.sError));
    RetryP();
  } else if (xReply.iStatus == 200) {
    StoreP(QString::fromUtf8(xReply.xBody));
  } else {
    LogP(QStringLiteral("err[") + QString::number(xReply.iStatus) + QStringLiteral("][") + sIsin + u'|' + sDataSend + u']');
    FailedP(QStringLiteral("HTTP ") + QString::number(xReply.iStatus));
    RetryP();
  }
}

void THttpThread::RetryP() {
  if (f2ndTry) return;  // never a third try
  fRetryAsked = true;
  // the request belongs to the main thread: queued there
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [s = sIsin] { Guard(nullptr, [&] { THttpData::IsinDataGetP(s, true); }); }, Qt::QueuedConnection);
}

void THttpThread::TransactionStartP() {
  xConn->Open();
  xConn->StartTransaction();
}

void THttpThread::StoreP(const QString& sBody) {
  if (sBody.isEmpty()) LogP(QStringLiteral("no data"));
  fStoreFailed = false;
  iInsOkCommitted = iInsOk;
  xConn = std::make_unique<TSqlConnection>();
  LogP(QStringLiteral("insert ()"));
  auto& p = xConn->Params;
  p[QStringLiteral("Database")] = sDatabase;
  p[QStringLiteral("DriverID")] = QStringLiteral("SQLite");
  p[QStringLiteral("BusyTimeout")] = QStringLiteral("10000");
  xConn->OnBusyCancelled = [this] { return isInterruptionRequested(); };
  p[QStringLiteral("Synchronous")] = QStringLiteral("Normal");
  p[QStringLiteral("SharedCache")] = QStringLiteral("False");
  p[QStringLiteral("LockingMode")] = QStringLiteral("Normal");
  xStmt = std::make_unique<TSqlStatement>(
      *xConn, QStringLiteral("insert into ratevalue (rate, date, close) values (:rate, :date, :close)"));
  dtEarliest = Now();
  dtLatest = dtZero;
  try {
    TransactionStartP();
    if (ePm == pmOwn)
      ParseOwnP(sBody);
    else
      ParseCsvP(sBody);
    // A reply without rows, or with rows that could not be stored, leaves the
    // range alone: the next request asks for the same days again.
    if (iInsCnt > 0 && !fStoreFailed && !isInterruptionRequested()) {
      xStmt->SetSql(QStringLiteral("update rate set DateMin = :DateMin, DateMax = :DateMax where rate = :rate"));
      xStmt->BindInt(QStringLiteral("rate"), iRate);
      xStmt->BindText(QStringLiteral("DateMin"), sDateToIsoF(std::trunc(dtEarliest)));
      xStmt->BindText(QStringLiteral("DateMax"), sDateToIsoF(std::trunc(dtLatest)));
      xStmt->Execute();
    }
    xConn->Commit();
    if (iInsCnt == 0) FailedP(QStringLiteral("empty reply"));
    if (fStoreFailed) FailedP(QStringLiteral("not stored: the database refused rows"));
    if (isInterruptionRequested()) FailedP(QStringLiteral("cancelled"));
  } catch (...) {
    try {
      xConn->Rollback();
    } catch (...) {
    }
    iInsOk = iInsOkCommitted;  // what was rolled back is not stored: the count must not claim it
    try {
      throw;
    } catch (const EDatabaseError& e) {
      FailedP(QStringLiteral("not stored: ") + sExceptionMessageF(e));
    } catch (...) {
      FailedP(QStringLiteral("unreadable reply"));
    }
  }
  xConn->Close();
  xStmt.reset();
  xConn.reset();
}

// Walks the reply once: a field is a view between two ';', so a long reply
// costs time in proportion to its length (cutting the text field by field
// copied the rest of it each time).
void ReplyRowsOwnP(QString sBody, const QString& sIsin, const std::function<void(const TStockValue&)>& fnRow,
                   const std::function<bool()>& fnStop) {
  const QStringView v(sBody);
  const qsizetype n = v.size();
  qsizetype iPos = 0;
  auto fnNext = [&]() -> QStringView {  // up to the next ';', or the rest
    if (iPos >= n) return {};
    const qsizetype j = v.indexOf(u';', iPos);
    const qsizetype e = j < 0 ? n : j;
    const QStringView f = v.sliced(iPos, e - iPos);
    iPos = j < 0 ? n : j + 1;
    return f;
  };
  auto fnTrim = [](QStringView f) {  // blanks and control characters at both ends
    while (!f.isEmpty() && f.front().unicode() <= 32) f = f.sliced(1);
    while (!f.isEmpty() && f.back().unicode() <= 32) f.chop(1);
    return f;
  };
  TStockValue xSv;
  QString sAccepted;
  for (;;) {
    const QString sField = fnTrim(fnNext()).toString();
    if (iPos >= n && sField.isEmpty()) break;  // nothing left
    if (fnStop && fnStop()) return;
    if (sAccepted.isEmpty()) {
      if (sField.compare(sIsin, Qt::CaseInsensitive) != 0)
        throw EOwnUnexpected(QStringLiteral("Rcv: Expect [%s], got [%s]"), {sIsin, sField});
      sAccepted = sIsin;
      continue;
    }
    if (sField.size() != 8) throw EOwnUnexpected(QStringLiteral("Rcv: Expect len 8, got len [%d]"), {sField.size()});
    xSv.T_date = dYmdToDateF(sField);
    xSv.d_Open = 0;
    xSv.d_High = dStrToFloatF(fnNext().toString());
    xSv.d_Low = dStrToFloatF(fnNext().toString());
    xSv.d_Close = dStrToFloatF(fnNext().toString());
    xSv.d_Volume = dStrToFloatF(fnNext().toString());
    xSv.d_CloseAdj = 0;
    fnRow(xSv);
  }
}

void ReplyRowsCsvP(const QString& sBody, const std::function<void(const TStockValue&)>& fnRow,
                   const std::function<bool()>& fnStop) {
  TStockValue xSv;
  // Holidays in the later file format carry the literal null: such a row
  // is skipped like a row of the wrong length; a null in a column that is
  // not stored reads as 0.
  auto num = [](const QString& s) { return s == u"null" ? 0.0 : dStrToFloatF(s); };
  // lines end in CR LF, LF or CR; the first is the header. Each line is a
  // view into the reply: no list of copied lines in between
  const QChar* p = sBody.constData();
  const QChar* const e = p + sBody.size();
  auto fnLineEnd = [e](const QChar* q) {
    while (q < e && *q != u'\n' && *q != u'\r') ++q;
    return q;
  };
  for (const QChar* q = fnLineEnd(p); q < e;) {
    q += q + 1 < e && q[0] == u'\r' && q[1] == u'\n' ? 2 : 1;  // past the end of the previous line
    const QChar* const b = q;
    q = fnLineEnd(q);
    if (fnStop && fnStop()) return;
    const QStringList f = SplitDelimitedF(QStringView(b, q - b));
    if (f.size() != 7 || f[4] == u"null") continue;
    xSv.T_date = dIsoToDateF(f[0]);
    xSv.d_Open = num(f[1]);
    xSv.d_High = num(f[2]);
    xSv.d_Low = num(f[3]);
    xSv.d_Close = dStrToFloatF(f[4]);
    xSv.d_Volume = num(f[5]);
    fnRow(xSv);
  }
}

void THttpThread::ParseOwnP(const QString& sBody) {
  ReplyRowsOwnP(
      sBody, sIsin,
      [this](const TStockValue& x) {
        xSv = x;
        InsertP();
      },
      [this] { return isInterruptionRequested(); });
}

void THttpThread::ParseCsvP(const QString& sBody) {
  ReplyRowsCsvP(
      sBody,
      [this](const TStockValue& x) {
        xSv = x;
        InsertP();
      },
      [this] { return isInterruptionRequested(); });
}

void THttpThread::InsertP() {
  xStmt->BindInt(QStringLiteral("rate"), iRate);
  xStmt->BindText(QStringLiteral("date"), sDateToIsoF(xSv.T_date));
  xStmt->BindDouble(QStringLiteral("close"), xSv.d_Close);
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
    if (iExt != SQLITE_CONSTRAINT_PRIMARYKEY && iExt != SQLITE_CONSTRAINT_UNIQUE) fStoreFailed = true;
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

QStringList SplitDelimitedF(QStringView sLine, QChar cDelim, QChar cQuote) {
  QStringList x;
  x.reserve(8);
  const QChar* p = sLine.data();
  const QChar* e = p + sLine.size();
  // every control character counts as a blank, NUL included: a NUL that
  // neither ended a field nor was skipped would stop the walk in one place
  auto blank = [](QChar c) { return c.unicode() <= 32; };
  while (p < e && blank(*p)) ++p;
  while (p < e) {
    QString s;
    if (*p == cQuote) {
      ++p;
      while (p < e) {
        if (*p == cQuote) {
          if (p + 1 < e && p[1] == cQuote) {
            s += cQuote;
            p += 2;
            continue;
          }
          ++p;
          break;
        }
        s += *p++;
      }
    } else {
      const QChar* b = p;
      while (p < e && p->unicode() > 32 && *p != cDelim) ++p;
      s = QString(b, p - b);
    }
    x << s;
    while (p < e && blank(*p)) ++p;
    if (p < e && *p == cDelim) {
      if (p + 1 == e) x << QString();
      do {
        ++p;
      } while (p < e && blank(*p));
    }
  }
  return x;
}

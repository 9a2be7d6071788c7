#include "HttpData.h"
#include "DataMain.h"
#include "KxConsole.h"
#include "KxConsoleWin.h"
#include "KxLog.h"
#include "QuoteReplyOwn.h"
#include "QuoteReply.h"
#include "Restatement.h"
#include "IniFile.h"
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLocale>
#include <QSet>
#include <utility>
#include <cmath>
#include <optional>
#include <limits>
#include <algorithm>

std::function<void()> tDataRefreshAll;
std::function<void()> THttpData::tOnStatusChanged;
std::function<void(const QString&, const QString&, const TImportResult&, const QString&)> THttpData::tOnImported;

QList<THttpThread*>& xHttpThreadList() {
  static QList<THttpThread*> x;
  return x;
}

namespace {
// the failures in which the source said nothing at all
bool fNoAnswerF(const QString& sReason) { return sReason == u"refused" || sReason == u"time-out"; }
}  // namespace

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

namespace {
// The rates whose whole history is to be read again, with the source asked
// first (empty: the usual one); kept until the rate's downloads have ended.
QHash<QString, QString>& xWhole() {
  static QHash<QString, QString> x;
  return x;
}
// Where in its list of sources each rate's running try stands; kept until
// the rate's downloads have ended.
QHash<QString, int>& xTryAt() {
  static QHash<QString, int> x;
  return x;
}
}  // namespace

void THttpData::WholeHistoryGetP(const QString& sIsin, const QString& sSource) {
  xWhole()[sIsin] = sSource;
  IsinDataGetP(sIsin, false);
}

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

void StatusSetP(const QString& sIsin, const TRateStatus& x) {
  xStatus()[sIsin] = x;
  if (THttpData::tOnStatusChanged) THttpData::tOnStatusChanged();
}
TRateStatus StatusOfF(TDownloadState e, const QString& sReason = {}) {
  TRateStatus x;
  x.eState = e;
  x.sReason = sReason;
  return x;
}
void StatusSetP(const QString& sIsin, TDownloadState e, const QString& sReason = {}) { StatusSetP(sIsin, StatusOfF(e, sReason)); }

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

// A download of the rate has ended for good (no second try follows).
void BatchDoneP(const QString& sIsin, const TRateStatus& x) {
  ++xActivity().iDone;
  if (x.eState == TDownloadState::Failed) ++xActivity().iFailed;
  StatusSetP(sIsin, x);
}

// The source that did not answer a rate's first try, kept for its status
// when the second try fails as well.
QHash<QString, QString>& xNoAnswer() {
  static QHash<QString, QString> x;
  return x;
}

bool fImportRunningF(const QString& sIsin) {
  for (const THttpThread* t : xHttpThreadList())
    if (t->fImport && t->sIsin == sIsin) return true;
  return false;
}

void WorkerStartP(THttpThread* xWorker);

// Each waiting request in its order while places are free; a rate whose
// import runs waits for it.
void QueueDrainP() {
  const QList<TQueued> xWaiting = std::exchange(xQueue(), {});
  for (const TQueued& x : xWaiting) {
    if (xHttpThreadList().size() >= THttpData::iRunningMax || fImportRunningF(x.sIsin))
      xQueue().append(x);
    else
      THttpData::IsinDataGetP(x.sIsin, x.f2ndTry);
  }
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
    if (x.eState == TDownloadState::NoSource)
      return QStringLiteral("no source: ") + (x.sReason.isEmpty() ? QStringLiteral("not in the catalogue") : x.sReason);
    if (x.eState == TDownloadState::Queued) return QStringLiteral("waiting to download");
    if (x.eState == TDownloadState::Downloading) {
      int iRows = 0;
      const THttpThread* xWaiting = nullptr;
      for (const THttpThread* t : xHttpThreadList())
        if (t->sIsin == sIsin) {
          iRows = t->iRowsSoFar;
          xWaiting = t;
        }
      // before the first row a source that keeps silent is counted out loud
      const qint64 iSecs = xWaiting && xWaiting->xStarted.isValid() ? xWaiting->xStarted.elapsed() / 1000 : 0;
      if (iRows == 0 && iSecs >= 1)
        return QStringLiteral("waiting for %1: %2 s of %3 s").arg(xWaiting->sBaseUrl).arg(iSecs).arg(xWaiting->xOptions.iReadTimeoutMs / 1000);
      return QStringLiteral("downloading: %1 rows").arg(iRows);
    }
    const TDateTime dtLast = dtLastCloseF(sIsin);
    const QString sLast = dtLast > 0 ? QStringLiteral("last close ") + DateToStr(dtLast) : QStringLiteral("no closes stored");
    if (x.eState == TDownloadState::Failed) {
      QString s = QStringLiteral("failed: %1; %2").arg(sReasonWordsF(x), sLast);
      // the first source kept silent, the second failed otherwise: both are said
      if (!fNoAnswerF(x.sReason) && !x.sNoAnswerFrom.isEmpty())
        s += QStringLiteral(" \u2014 and no answer from %1; is it running? (Quote sources\u2026)").arg(x.sNoAnswerFrom);
      return s;
    }
    if (x.eState == TDownloadState::UpToDate && x.fNoNewCloses)
      return dtLast > 0 ? QStringLiteral("up to date — no closes after ") + DateToStr(dtLast)
                        : QStringLiteral("up to date — the source has no closes for this rate");
    const QString sRestated = x.sRestated.isEmpty() ? QString() : QStringLiteral("; ") + x.sRestated;
    if (dtLast > 0 && fStaleF(dtLast, Date())) return QStringLiteral("stale: ") + sLast + sRestated;
    return (x.eState == TDownloadState::UpToDate ? QStringLiteral("up to date, ") + sLast : sLast) + sRestated;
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
  const QString sText = s.simplified();
  // seconds: any count of digits, a huge one capped like every other value
  if (!sText.isEmpty() && std::all_of(sText.cbegin(), sText.cend(), [](QChar c) { return c.isDigit(); })) {
    bool fOk = false;
    const qulonglong i = sText.toULongLong(&fOk);
    return !fOk || i > static_cast<qulonglong>(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max()
                                                                                : static_cast<int>(i);
  }
  // an HTTP date, always in English and GMT, in one of its three forms:
  // "Sun, 06 Nov 1994 08:49:37 GMT", "Sunday, 06-Nov-94 08:49:37 GMT" and
  // the C library's "Sun Nov 6 08:49:37 1994" (blanks already folded). The
  // weekday is read past: a wrong one does not hide the date.
  const QLocale c = QLocale::c();
  QDateTime xAt;
  if (sText.endsWith(QStringLiteral(" GMT"))) {
    const QString sDate = sText.chopped(4).section(u',', 1).trimmed();
    xAt = c.toDateTime(sDate, QStringLiteral("dd MMM yyyy hh:mm:ss"));
    if (!xAt.isValid()) {
      // Qt reads "yy" as 19yy; the two-digit year is brought to within 50 years of now
      xAt = c.toDateTime(sDate, QStringLiteral("dd-MMM-yy hh:mm:ss"));
      if (xAt.isValid()) {
        while (xAt.date().year() < xNowUtc.date().year() - 50) xAt = xAt.addYears(100);
      }
    }
  } else {
    xAt = c.toDateTime(sText.section(u' ', 1), QStringLiteral("MMM d hh:mm:ss yyyy"));
  }
  if (!xAt.isValid()) return -1;
  xAt.setTimeSpec(Qt::UTC);
  return static_cast<int>(std::clamp<qint64>(xNowUtc.secsTo(xAt), 0, 86400));
}

// ---- requests ----

QString THttpData::sRateNamedF(const QString& sIsin) {
  QString sName;
  if (dmMain) {
    const TConnectScope xScope(*dmMain);
    TSqlStatement q(dmMain->dbConnection, QStringLiteral("select Description from Rate where ISIN = :isin"));
    q.BindText(QStringLiteral("isin"), sIsin);
    if (q.Step()) sName = q.Column(0).toString();
  }
  return sName.isEmpty() ? sIsin : sName + QStringLiteral(" (") + sIsin + u')';
}

QString THttpData::sTransportWordsF(const QString& sReason) {
  if (sReason == u"refused") return QStringLiteral("the connection was refused");
  if (sReason == u"time-out") return QStringLiteral("no answer in time");
  return sReason;
}

QString THttpData::sReasonWordsF(const TRateStatus& x, bool fWhereToFix) {
  const QString& r = x.sReason;
  const QString sWhere = fWhereToFix ? QStringLiteral(" (Quote sources\u2026)") : QString();
  if (fNoAnswerF(r)) {
    if (x.sNoAnswerFrom.isEmpty()) return sTransportWordsF(r);
    return (r == u"refused" ? QStringLiteral("no answer from ") : QStringLiteral("no answer in time from ")) + x.sNoAnswerFrom +
           QStringLiteral(" \u2014 is it running?") + sWhere;
  }
  if (r == u"HTTP 404") return QStringLiteral("the source does not know this rate (HTTP 404) \u2014 check its ISIN or symbol");
  if (r == u"HTTP 429" || r == u"HTTP 503")
    return QStringLiteral("the service asks us to wait (too many requests) \u2014 Retry download later");
  if (r == u"HTTP 401" || r == u"HTTP 403")
    return QStringLiteral("the source refused access (%1) \u2014 check its address").arg(r) + sWhere;
  if (r.startsWith(QStringLiteral("HTTP 5")))
    return QStringLiteral("the source had an error (%1) \u2014 Retry download later").arg(r);
  if (r == u"cancelled") return QStringLiteral("stopped");
  return r;
}
void THttpData::IsinDataGetP(const QString& sIsin, bool f2ndTry) {
  try {
    DownloadStartP(sIsin, f2ndTry);
  } catch (const std::exception& e) {
    // a rate that cannot even be asked for (a stored range that does not
    // read, a database that refuses) fails alone; the other rates go on
    LogExceptP(QStringLiteral("rate [") + sIsin + QStringLiteral("] get"));
    BatchAddP(sIsin);
    BatchDoneP(sIsin, StatusOfF(TDownloadState::Failed, sExceptionMessageF(e)));
  }
}

void THttpData::DownloadStartP(const QString& sIsin, bool f2ndTry) {
  if (sTrimF(sIsin).isEmpty()) {
    LogP(QStringLiteral("isin is empty"));
    return;
  }
  AssertP(dmMain != nullptr, QStringLiteral("dmMain unassigned"));
  // one download per rate at a time; a worker that asked for the second try
  // is done; a running import of the rate is waited for
  for (const THttpThread* t : xHttpThreadList())
    if (t->sIsin == sIsin && !t->fRetryAsked && !t->fImport) {
      LogP(sFormatF(QStringLiteral("rate [%s] already downloading"), {sIsin}));
      return;
    }
  for (const TQueued& x : xQueue())
    if (x.sIsin == sIsin) return;  // already waiting for its turn
  if (xHttpThreadList().size() >= iRunningMax || fImportRunningF(sIsin)) {
    BatchAddP(sIsin);
    xQueue().append({sIsin, f2ndTry});
    if (!f2ndTry) StatusSetP(sIsin, TDownloadState::Queued);
    return;
  }
  const TConnectScope xScope(*dmMain);
  if (!dmMain->sSchemaWaitF().isEmpty()) throw Exception(dmMain->sSchemaWaitF());
  // the row as stored now: a dataset left open elsewhere (and maybe
  // filtered) would give an old date range or no row at all
  // (one plain statement: every rate of the tree is checked at start-up)
  TSqlStatement q(dmMain->dbConnection, QStringLiteral("select r.Rate, r.DateMin, r.DateMax, r.Symbol, r.Market, r.Currency, s.Source "
                                                       "from Rate r left join QvnRateSource s on s.Rate = r.Rate where r.ISIN = :ISIN"));
  q.BindText(QStringLiteral("ISIN"), sIsin);
  if (!q.Step()) {
    LogP(sFormatF(QStringLiteral("rate [%s] not found (get)"), {sIsin}));
    StatusSetP(sIsin, TDownloadState::NoSource);
    return;
  }
  const auto sTextF = [&q](int i) { return q.ColumnIsNullF(i) ? QString() : q.Column(i).toString(); };
  const int iRate = static_cast<int>(q.Column(0).toLongLong());
  const bool fMinNull = q.ColumnIsNullF(1), fMaxNull = q.ColumnIsNullF(2);
  const QString sDateMin = sTextF(1), sDateMax = sTextF(2), sSymbol = sTextF(3), sMarket = sTextF(4), sCurrency = sTextF(5),
                sSource = sTextF(6);
  q.Reset();  // no read lock held while the rest runs
  const TDateTime dtNow = Now();
  const auto itWhole = xWhole().constFind(sIsin);
  const bool fWhole = itWhole != xWhole().cend();
  TDateTime dtMax = 0;
  const bool fMaxReads = fMaxNull || TryIsoToDateTime(sDateMax, dtMax);
  if (!fMaxReads || dtMax > std::trunc(dtNow) + 1) {
    // a range that ends after today was stored from a day that cannot be:
    // the rate is asked again from its last close up to today
    TSqlStatement qLast(dmMain->dbConnection, QStringLiteral("select max(Date) from RateValue where Rate = :rate and Date >= '1900-01-01' "
                                                             "and Date <= :today and length(Date) = 10"));
    qLast.BindInt(QStringLiteral("rate"), iRate);
    qLast.BindText(QStringLiteral("today"), sDateToIsoF(std::trunc(dtNow)));
    TDateTime dtLast = 0;
    if (qLast.Step() && !qLast.Column(0).isNull()) TryIsoToDateTime(qLast.Column(0).toString(), dtLast);
    LogP(QStringLiteral("rate [%1]: the stored range ends on %2, after today; asked again from %3")
             .arg(sIsin, sDateMax, dtLast > 0 ? sDateToIsoF(dtLast) : QStringLiteral("five years back")));
    dtMax = dtLast;
  }
  // from the last stored day on: the source's close of that day shows
  // whether it tells the stored history otherwise since (a split)
  TDateTime dtStart = fMinNull || dtMax <= 0 ? dtNow - 1825 : dtMax;
  if (fWhole) {
    TDateTime dtMin = 0;
    dtStart = !fMinNull && TryIsoToDateTime(sDateMin, dtMin) && dtMin >= dtFirstCloseDay
                  ? std::min(dtNow - 1825, dtMin)
                  : dtNow - 1825;
  }
  // due only when the newest stored quote is from the day before yesterday or older
  if (!fWhole && !(std::trunc(dtNow) > std::trunc(dtMax) + 1)) {
    if (!f2ndTry) StatusSetP(sIsin, TDownloadState::UpToDate);
    return;
  }
  LogP(sFormatF(QStringLiteral("rate [%s] get [%s-%s]"), {sIsin, DateToStr(dtStart), DateToStr(dtNow)}));

  // the services are told which program asks ("Quorvane/V1000")
  if (TSourceSettings::xHttpOptions.sUserAgent.isEmpty()) TSourceSettings::xHttpOptions.sUserAgent = QStringLiteral("Quorvane/") + sVersionF();
  const TRateNames xNames = RateNamesOfF(sIsin, sSymbol, sMarket, sCurrency);
  std::vector<TSourceDef> vSources = TSourceSettings::SourcesForRateF(xNames, sSource);
  // a restated history is read again from the source that restated it
  if (fWhole && !itWhole->isEmpty()) {
    const auto it = std::find_if(vSources.begin(), vSources.end(), [&](const TSourceDef& x) { return x.sName == *itWhole; });
    if (it != vSources.end()) std::rotate(vSources.begin(), it, it + 1);
  }
  const int iAt = f2ndTry ? xTryAt().value(sIsin, 0) + 1 : 0;
  if (iAt >= static_cast<int>(vSources.size())) {
    if (!f2ndTry) {
      LogP(sFormatF(QStringLiteral("rate [%s]: no source can name it"), {sIsin}));
      StatusSetP(sIsin, TDownloadState::NoSource, QStringLiteral("none that is on can name it (Quote sources\u2026)"));
    }
    return;
  }
  auto xWorker = new THttpThread;
  xWorker->f2ndTry = f2ndTry;
  xWorker->sDatabase = dmMain->dbConnection.Database();
  xTryAt()[sIsin] = iAt;
  xWorker->fWhole = fWhole;
  xWorker->xSource = vSources[static_cast<size_t>(iAt)];
  if (iAt + 1 < static_cast<int>(vSources.size())) xWorker->sNextSource = sSourceNamedF(vSources[static_cast<size_t>(iAt) + 1]);
  const TRequestParts xParts = RequestPartsF(sRequestUrlF(xWorker->xSource, xNames, dtStart, dtNow));
  xWorker->sBaseUrl = xParts.sBase;
  xWorker->sPath = xParts.sPath;
  xWorker->sDataSend = xParts.sQuery;
  xWorker->sIsin = sIsin;
  xWorker->sMarket = sMarket;
  xWorker->iRate = iRate;
  xWorker->xOptions = TSourceSettings::HttpOptionsF();
  xWorker->xOptions.vHeaders = xWorker->xSource.vHeaders;
  BatchAddP(sIsin);
  WorkerStartP(xWorker);
}

void THttpData::RetryQueuedP(const QString& sIsin) {
  Guard(nullptr, [&] { IsinDataGetP(sIsin, true); });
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
  xWorker->xStarted.start();
  xWorker->start();
  if (!xWorker->fImport) StatusSetP(xWorker->sIsin, TDownloadState::Downloading);
}
}  // namespace

void THttpData::ImportTermsAskP(const QString& sIsin, std::vector<TQuoteFileRow>& vRows, double* pDivisor, TDateTime* pThrough) {
  *pDivisor = 1;
  *pThrough = 0;
  if (vRows.empty()) return;
  AssertP(dmMain != nullptr, QStringLiteral("dmMain unassigned"));
  const TConnectScope xScope(*dmMain);
  TSqlStatement qOld(dmMain->dbConnection, QStringLiteral("select v.Close from RateValue v join Rate r on r.Rate = v.Rate "
                                                          "where r.ISIN = :isin and v.Date = :d and v.Close is not null"));
  std::vector<TOverlapDay> vOverlap;
  for (const TQuoteFileRow& x : vRows) {
    qOld.BindText(QStringLiteral("isin"), sIsin);
    qOld.BindText(QStringLiteral("d"), sDateToIsoF(x.dt));
    if (qOld.Step()) vOverlap.push_back({x.dt, qOld.Column(0).toDouble(), x.dClose});
    qOld.Reset();
  }
  if (vOverlap.empty()) return;
  const TRestatement r = RestatementOfF(vOverlap, {}, vOverlap.back().dt);
  if (r.eKind != TRestatement::TKind::Split) return;
  TSqlStatement qLast(dmMain->dbConnection, QStringLiteral("select max(v.Date) from RateValue v join Rate r on r.Rate = v.Rate "
                                                           "where r.ISIN = :isin and v.Close is not null and length(v.Date) = 10"));
  qLast.BindText(QStringLiteral("isin"), sIsin);
  TDateTime dtLastStored = 0;
  if (qLast.Step() && !qLast.Column(0).isNull()) TryIsoToDateTime(qLast.Column(0).toString(), dtLastStored);
  const QString sRatio = r.iOld == 1 ? QStringLiteral("%1 times").arg(r.iNew) : QStringLiteral("%1/%2 times").arg(r.iNew).arg(r.iOld);
  if (dtLastStored > vRows.back().dt) {
    // the stored history goes on after the file: the stored terms are today's
    if (!TApplication::fAskF(QStringLiteral("On the %1 days that the file and the stored closes both have, the stored closes are "
                                            "%2 the file's, as after a %3. Bring the file's %4 closes into the stored terms before "
                                            "they are imported?")
                                 .arg(vOverlap.size())
                                 .arg(sRatio, sSplitKindF(r.iOld, r.iNew))
                                 .arg(vRows.size()),
                             QStringLiteral("Restate the file"), QStringLiteral("Import as it is")))
      return;
    // stored / file is the divisor: the file's closes times it are in the stored terms
    for (TQuoteFileRow& x : vRows) {
      x.dClose *= r.dDivisor();
      if (std::isfinite(x.dAdjClose)) x.dAdjClose *= r.dDivisor();
    }
    LogP(QStringLiteral("rate [%1]: the file's closes restated into the stored terms (%2)").arg(sIsin, sRatio));
    return;
  }
  // the file is the newer: the stored closes up to the last common day go into its terms
  if (!TApplication::fAskF(QStringLiteral("On the %1 days that the file and the stored closes both have, the stored closes are "
                                          "%2 the file's, as before a %3. Restate the stored closes up to %4 into the file's "
                                          "terms?")
                               .arg(vOverlap.size())
                               .arg(sRatio, sSplitKindF(r.iNew, r.iOld), DateToStr(vOverlap.back().dt)),
                           QStringLiteral("Restate the stored closes"), QStringLiteral("Import as it is")))
    return;
  *pDivisor = r.dDivisor();
  *pThrough = vOverlap.back().dt;
}

int THttpData::QuotesDeleteF(const QString& sIsin, const std::vector<TDateTime>& vDays) {
  AssertP(dmMain != nullptr, QStringLiteral("dmMain unassigned"));
  for (const THttpThread* t : xHttpThreadList())
    if (t->sIsin == sIsin)
      throw EOwnDialog(QStringLiteral("A download or import of this rate is running; delete the closes when it has ended."));
  const TConnectScope xScope(*dmMain);
  TSqlConnection& xConn = dmMain->dbConnection;
  int iDeleted = 0;
  xConn.StartTransaction();
  try {
    TSqlStatement q(xConn, QStringLiteral("delete from RateValue where Date = :d and Rate in (select Rate from Rate where ISIN = :isin)"));
    for (TDateTime dt : vDays) {
      q.BindText(QStringLiteral("d"), sDateToIsoF(dt));
      q.BindText(QStringLiteral("isin"), sIsin);
      q.Execute();
      iDeleted += q.Changes();
    }
    xConn.Commit();
  } catch (...) {
    xConn.Rollback();
    throw;
  }
  QStringList xDays;
  for (size_t i = 0; i < vDays.size() && i < 10; ++i) xDays << sDateToIsoF(vDays[i]);
  LogP(QStringLiteral("rate [%1]: %2 stored closes deleted (%3%4)")
           .arg(sIsin)
           .arg(iDeleted)
           .arg(xDays.join(QStringLiteral(", ")), vDays.size() > 10 ? QStringLiteral(", \u2026") : QString()));
  if (tDataRefreshAll) tDataRefreshAll();
  return iDeleted;
}

QString THttpData::sImportWordsF(const TImportResult& x) {
  const auto sDays = [](int n) { return n == 1 ? QStringLiteral("1 day") : QStringLiteral("%1 days").arg(n); };
  QStringList xParts;
  xParts << (x.iImported == 0   ? QStringLiteral("No new closes")
             : x.iImported == 1 ? QStringLiteral("1 close imported")
                                : QStringLiteral("%1 closes imported").arg(x.iImported));
  if (x.iKnown > 0) xParts << sDays(x.iKnown) + QStringLiteral(" stored already with the same close");
  if (x.iDiffer > 0) {
    QStringList xDays;
    for (const QString& sIso : x.xDifferDays) {
      TDateTime dt = 0;
      xDays << (TryIsoToDateTime(sIso, dt) ? DateToStr(dt) : sIso);
    }
    if (x.iDiffer > xDays.size()) xDays << QStringLiteral("\u2026");
    xParts << (x.fReplaced ? QStringLiteral("%1 stored already with another close, now the file's: %2")
                           : QStringLiteral("%1 stored already and kept \u2014 the file differs on %2"))
                  .arg(sDays(x.iDiffer), xDays.join(QStringLiteral(", ")));
  }
  return xParts.join(QStringLiteral("; "));
}

void THttpData::ImportRowsP(const QString& sIsin, const QString& sFile, std::vector<TQuoteFileRow> vRows, bool fReplace,
                            double dStoredDivisor, TDateTime dtStoredThrough) {
  AssertP(dmMain != nullptr, QStringLiteral("dmMain unassigned"));
  for (const THttpThread* t : xHttpThreadList())
    if (t->sIsin == sIsin)
      throw EOwnDialog(QStringLiteral("A download or import of this rate is running; import the file when it has ended."));
  const TConnectScope xScope(*dmMain);
  if (!dmMain->sSchemaWaitF().isEmpty()) throw EOwnDialog(dmMain->sSchemaWaitF());
  TSqlStatement q(dmMain->dbConnection, QStringLiteral("select Rate from Rate where ISIN = :isin"));
  q.BindText(QStringLiteral("isin"), sIsin);
  if (!q.Step()) throw EOwnDialog(QStringLiteral("The rate %1 is not in the catalogue.").arg(sIsin));
  LogP(sFormatF(QStringLiteral("rate [%s] import [%s]"), {sIsin, sFile}));
  auto xWorker = new THttpThread;
  xWorker->sDatabase = dmMain->dbConnection.Database();
  xWorker->fImport = true;
  xWorker->sImportFile = sFile;
  xWorker->f2ndTry = true;  // an import never asks a source
  xWorker->vImportRows = std::move(vRows);
  xWorker->fImportReplace = fReplace || dStoredDivisor != 1;
  xWorker->dImportDivisor = dStoredDivisor;
  xWorker->dtImportThrough = dtStoredThrough;
  xWorker->sIsin = sIsin;
  xWorker->iRate = q.Column(0).toInt();
  WorkerStartP(xWorker);
}

namespace {
bool fDemoSeen = false;
}
std::function<void()> THttpData::tOnDemoQuotes;

void THttpData::DemoQuotesSeenP() {
  if (fDemoSeen) return;
  fDemoSeen = true;
  LogP(QStringLiteral("the quote source serves demo quotes, not the market's"));
  if (tOnDemoQuotes) tOnDemoQuotes();
}

bool THttpData::fDemoQuotesSeenF() { return fDemoSeen; }

void THttpData::ThreadOnTerminate(THttpThread* xSender) {
  LogP(sFormatF(QStringLiteral("rate [%s]: %d values"), {xSender->sIsin, xSender->iInsOk}));
  if (!xSender->fImport && xSender->fDemo && xSender->sFailure.isEmpty()) DemoQuotesSeenP();
  xHttpThreadList().removeAll(xSender);
  const QString sIsin = xSender->sIsin;
  bool fGoesOn = false;  // the second try of this rate runs or waits
  for (const THttpThread* t : xHttpThreadList()) fGoesOn = fGoesOn || t->sIsin == sIsin;
  for (const TQueued& x : xQueue()) fGoesOn = fGoesOn || x.sIsin == sIsin;
  if (xSender->fImport) {
    if (tOnImported) tOnImported(sIsin, xSender->sImportFile, xSender->xImport, xSender->sFailure);
    if (tOnStatusChanged) tOnStatusChanged();  // the last close may be another now
  } else {
    const QString& r = xSender->sFailure;
    if (fNoAnswerF(r)) xNoAnswer()[sIsin] = xSender->sBaseUrl;
    TRateStatus x;
    x.eState = r.isEmpty() ? TDownloadState::UpToDate : TDownloadState::Failed;
    x.sReason = r;
    x.sNoAnswerFrom = r.isEmpty() ? QString() : xNoAnswer().value(sIsin);
    x.fNoNewCloses = r.isEmpty() && xSender->iInsOk == 0;
    x.sRestated = xSender->sRestated;
    // the same in words, for whoever reads the log: which rate, which
    // source, and what happens next
    const QString sSource = sSourceNamedF(xSender->xSource) + QStringLiteral(" at ");
    if (!r.isEmpty() && r != u"cancelled") {
      TRateStatus xWords = x;
      xWords.sNoAnswerFrom.clear();
      LogP(sRateNamedF(sIsin) + QStringLiteral(": ") + sSource + xSender->sBaseUrl + QStringLiteral(": ") +
           sReasonWordsF(xWords) + QStringLiteral(" \u2014 ") +
           (fGoesOn ? QStringLiteral("trying %1 next").arg(xSender->sNextSource)
                    : QStringLiteral("download failed; \"Retry download\" tries again")));
    } else if (x.fNoNewCloses) {
      LogP(sRateNamedF(sIsin) + QStringLiteral(": no new closes from ") + sSource + xSender->sBaseUrl);
    }
    if (!fGoesOn) {
      xNoAnswer().remove(sIsin);
      xWhole().remove(sIsin);
      xTryAt().remove(sIsin);
      BatchDoneP(sIsin, x);
    }
  }
  QueueDrainP();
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

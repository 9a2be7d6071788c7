#pragma once
// The download coordinator: for one rate, whether quotes are due and for
// which days, which source and request form to use, the queue of waiting
// downloads and the state of every rate's downloads; imports of quote files
// are started here too. The worker, the reply readers and the file reader
// are units of their own.
#include "DateTime.h"
#include "HttpWorker.h"
#include "SourceSettings.h"
#include <QDateTime>
#include <QList>
#include <functional>

// What the program knows of a rate's quotes, in memory for the run.
enum class TDownloadState { Unknown, UpToDate, Queued, Downloading, Failed, NoSource };
struct TRateStatus {
  TDownloadState eState = TDownloadState::Unknown;
  QString sReason;    // why the last download failed
  QString sNoAnswerFrom;  // the address of a source that did not answer in the last tries
  bool fNoNewCloses = false;  // up to date: the source had no closes after the last stored one
  QString sRestated;          // what the last download restated of the stored closes, in words
};

class THttpData {
public:
  THttpData() = delete;
  // Starts the rate's download when quotes are due (or queues it). Never
  // raises: a rate that cannot be asked for is marked failed with the reason.
  static void IsinDataGetP(const QString& sIsin, bool f2ndTry);
  static void ThreadOnTerminate(THttpThread* xSender);

  // At most this many downloads run at once; further requests wait in a
  // queue, in the order they came (the tree's order), so that no source is
  // hit by a burst of connections.
  static constexpr int iRunningMax = 4;
  static int iQueuedF();
  // A server that asks to be asked later (429, 503 with Retry-After) is
  // waited for that long, at most this long, then asked once more.
  static constexpr int iRetryAfterMaxS = 60;
  // Seconds from a Retry-After value (seconds or an HTTP date in any of its
  // three forms); -1 when it is neither.
  static int iRetryAfterSecondsF(const QString& s, const QDateTime& xNowUtc);

  // The state of a rate's downloads, and the same in words for the views
  // (with the rows received so far and the last stored close).
  static TRateStatus StatusF(const QString& sIsin);
  // The texts of several rates in their order (one database statement for
  // all: the views ask for every rate they show at once).
  static QStringList StatusTextsF(const QStringList& xIsins);
  // A rate whose last close is more than 3 business days before today.
  static bool fStaleF(TDateTime dtLastClose, TDateTime dtToday);
  // The name the catalogue gives a rate, "Name (ISIN)" for log lines.
  static QString sRateNamedF(const QString& sIsin);
  // The downloads since the program was last idle: how many rates, how many
  // have ended, how many of those failed. Cleared by ActivityResetP.
  struct TActivity {
    int iTotal = 0;
    int iDone = 0;
    int iFailed = 0;
    bool fBusy = false;
  };
  static TActivity ActivityF();
  static void ActivityResetP();
  // Called on the main thread whenever a rate's state changed.
  static std::function<void()> tOnStatusChanged;
  // A source's reply said its quotes (or exchange rates) are made-up demo
  // data: tOnDemoQuotes is told once a run, on the main thread.
  static void DemoQuotesSeenP();
  static bool fDemoQuotesSeenF();
  static std::function<void()> tOnDemoQuotes;

  // Stores the rows read from a quote file into a rate, on a worker, in one
  // transaction (all rows or none). Days already stored keep their close
  // unless fReplace. A download of the rate waiting in the queue waits for
  // the import and then runs on the merged range. tOnImported tells the
  // outcome: what was committed, or the failure with its reason.
  // dStoredDivisor != 1: the stored closes up to dtStoredThrough are first
  // divided by it (restated into the file's terms), in the same transaction.
  static void ImportRowsP(const QString& sIsin, const QString& sFile, std::vector<TQuoteFileRow> vRows, bool fReplace,
                          double dStoredDivisor = 1, TDateTime dtStoredThrough = 0);
  // Where a file's closes are in other terms than the stored ones of the
  // same days (a split between them: a clean ratio on every common day),
  // asks whether to bring them into one: the file's into the stored terms
  // when the stored history goes on after the file (vRows rescaled), else
  // the stored closes into the file's (pDivisor, pThrough for ImportRowsP).
  // Nothing changes when the person says no, or the terms agree.
  static void ImportTermsAskP(const QString& sIsin, std::vector<TQuoteFileRow>& vRows, double* pDivisor, TDateTime* pThrough);
  static std::function<void(const QString& sIsin, const QString& sFile, const TImportResult& x, const QString& sFailure)>
      tOnImported;
  // Deletes stored closes of a rate, all in one transaction, and redraws
  // the charts. The rate's stored range stays: a deleted day is not
  // downloaded again (Reload whole history reads it anew). Refused while a
  // download or import of the rate runs. Returns the rows deleted.
  static int QuotesDeleteF(const QString& sIsin, const std::vector<TDateTime>& vDays);
  // An import's outcome in words: "5 closes imported; 3 days stored already
  // and kept — the file differs on 8 Dec 2026, …".
  static QString sImportWordsF(const TImportResult& x);
  // The second try of a rate at the other source, queued from its worker.
  static void RetryQueuedP(const QString& sIsin);
  // Reads a rate's whole history again (five years back, or from its first
  // stored day when that is earlier) and lets the reply replace every stored
  // close it covers; days only an import holds are kept. From the source
  // named first, or (empty) the rate's usual one. Runs whether or not
  // quotes are due. Queued from a worker that found stored closes the source
  // now tells otherwise, and asked for by "Reload whole history".
  static void WholeHistoryGetP(const QString& sIsin, const QString& sSource = {});
  // At program exit: stops the running workers and waits for them, at most
  // iWaitMs in all; true when every one has ended.
  static bool ExitP(int iWaitMs);
  // Why a rate's download failed, in words with what the user can do.
  // fWhereToFix: name the dialog that mends it (not where that dialog says it).
  static QString sReasonWordsF(const TRateStatus& x, bool fWhereToFix = true);
  // A source that did not answer, in words ("the connection was refused",
  // "no answer in time"); any other reason as it stands.
  static QString sTransportWordsF(const QString& sReason);

private:
  static void DownloadStartP(const QString& sIsin, bool f2ndTry);
};


// The running download workers (not owned).
QList<THttpThread*>& xHttpThreadList();

// Called on the main thread after every download; the main window sets it.
extern std::function<void()> tDataRefreshAll;

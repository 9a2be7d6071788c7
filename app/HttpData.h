#pragma once
// Quote download: deciding for one rate whether quotes are due and for which
// days, choosing the source, and the worker thread that fetches one reply,
// parses it and stores the closing prices through a connection of its own.
#include "DateTime.h"
#include "HttpGet.h"
#include "Sqlite.h"
#include <QDateTime>
#include <QList>
#include <QThread>
#include <atomic>
#include <functional>
#include <memory>

enum TPickMethod : quint8 { pmOwn = 0, pmYahoo = 1 };

// One parsed row on its way from a parser to InsertP.
struct TStockValue {
  QString S_isin;
  TDateTime T_date = 0;
  double d_Open = 0;
  double d_High = 0;
  double d_Low = 0;
  double d_Close = 0;
  double d_CloseAdj = 0;
  double d_Volume = 0;
};

// What the program knows of a rate's quotes, in memory for the run.
enum class TDownloadState { Unknown, UpToDate, Queued, Downloading, Failed, NoSource };
struct TRateStatus {
  TDownloadState eState = TDownloadState::Unknown;
  QString sReason;  // why the last download failed
};

class THttpThread : public QThread {
  Q_OBJECT
public:
  explicit THttpThread(QObject* xParent = nullptr) : QThread(xParent) {}

  QString sDatabase;
  int iInsCnt = 0;  // inserts tried
  int iInsOk = 0;   // inserts that stored a row
  std::atomic<int> iRowsSoFar = 0;  // rows received, for the views while it runs
  QString sFailure;                 // why nothing could be stored; empty when it went well
  QString sBodyPreset;              // an import: this body is stored, nothing is fetched
  bool f2ndTry = false;
  // Set by the worker once it has asked for the second try: the rate's next
  // download may start although this worker is still listed.
  std::atomic<bool> fRetryAsked = false;
  TPickMethod ePm = pmOwn;
  QString sDataSend;
  QString sIsin;
  int iRate = 0;
  QString sBaseUrl;

  // Ends the request at once, in whatever phase (THttpData::ExitP uses it).
  THttpCancel xCancel;

  // The prescribed pauses of the store run (a benchmark reports them apart;
  // nanoseconds, since whole milliseconds per pause would lose up to a
  // millisecond each against a few of work per 100 rows).
  int iPauses = 0;
  qint64 iPauseNs = 0;

  // Parses the reply body and stores it. Runs on the worker's thread; tests
  // call it directly.
  void StoreP(const QString& sBody);
  static QString sPathF(TPickMethod ePm);

protected:
  void run() override;

private:
  void ResponseP(const THttpReply& xReply);
  // True when the reply asked to come back later and the wait is over.
  bool fWaitedAsAskedF(const THttpReply& xReply);
  void FailedP(const QString& sWhy);
  void RetryP();
  void ParseOwnP(const QString& sBody);
  void ParseCsvP(const QString& sBody);
  void InsertP();
  void TransactionStartP();

  std::unique_ptr<TSqlConnection> xConn;
  std::unique_ptr<TSqlStatement> xStmt;
  TStockValue xSv;
  TDateTime dtEarliest = 0;
  TDateTime dtLatest = 0;
  bool fStoreFailed = false;  // an insert or commit failed for a reason other than an existing row
  int iInsOkCommitted = 0;    // rows stored by the commits so far
};

class THttpData {
public:
  THttpData() = delete;
  static void IsinDataGetP(const QString& sIsin, bool f2ndTry);
  static void ThreadOnTerminate(THttpThread* xSender);

  // The query part of the request (values percent-encoded).
  static QString sRequestTextF(TPickMethod ePm, const QString& sIsin, const QString& sSymbol, const QString& sMarket,
                               TDateTime dtStart, TDateTime dtNow);
  // Base address of a source: the settings file, or the built-in default.
  static QString sBaseUrlF(TPickMethod ePm);
  // At most this many downloads run at once; further requests wait in a
  // queue, in the order they came (the tree's order), so that no source is
  // hit by a burst of connections.
  static constexpr int iRunningMax = 4;
  static int iQueuedF();
  // A server that asks to be asked later (429, 503 with Retry-After) is
  // waited for that long, at most this long, then asked once more.
  static constexpr int iRetryAfterMaxS = 60;
  // Seconds from a Retry-After value (seconds or an HTTP date); -1 when it
  // is neither.
  static int iRetryAfterSecondsF(const QString& s, const QDateTime& xNowUtc);

  // The state of a rate's downloads, and the same in words for the views
  // (with the rows received so far and the last stored close).
  static TRateStatus StatusF(const QString& sIsin);
  // The texts of several rates in their order (one database statement for
  // all: the views ask for every rate they show at once).
  static QStringList StatusTextsF(const QStringList& xIsins);
  // A rate whose last close is more than 3 business days before today.
  static bool fStaleF(TDateTime dtLastClose, TDateTime dtToday);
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

  // Imports a CSV file of the historical service's format into a rate, with
  // the download's parser and store rules, on a worker. The whole file is
  // read first: a file that cannot be read as such stores nothing and raises
  // with the reason. tOnImported tells the outcome (closes stored, closes
  // that were stored already).
  static void ImportP(const QString& sIsin, const QString& sFile);
  static std::function<void(const QString& sIsin, int iImported, int iKnown)> tOnImported;
  // At program exit: stops the running workers and waits for them, at most
  // iWaitMs in all; true when every one has ended.
  static bool ExitP(int iWaitMs);
  // Time-outs and size limit of every download (tests shorten them).
  static THttpOptions xHttpOptions;
};

// The running download workers (not owned).
QList<THttpThread*>& xHttpThreadList();

// Called on the main thread after every download; the main window sets it.
extern std::function<void()> tDataRefreshAll;

// The rows of a quote-server reply (first field the ISIN, then groups of date,
// high, low, close, volume) and of a CSV reply (header, then lines of seven
// fields). A reply of the wrong form raises; fnStop ends the walk early.
void ReplyRowsOwnP(QString sBody, const QString& sIsin, const std::function<void(const TStockValue&)>& fnRow,
                   const std::function<bool()>& fnStop = {});
void ReplyRowsCsvP(const QString& sBody, const std::function<void(const TStockValue&)>& fnRow,
                   const std::function<bool()>& fnStop = {});

// A line split into fields the way delimited text lists split it: quoted
// fields may hold the delimiter, and outside quotes blanks and control
// characters end a field as well.
QStringList SplitDelimitedF(QStringView sLine, QChar cDelim = u',', QChar cQuote = u'"');

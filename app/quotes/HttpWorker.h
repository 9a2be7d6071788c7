#pragma once
// The download worker: one thread that fetches one reply from one source,
// reads it with that source's reader and stores the closes through a
// database connection of its own (100-row transactions with a pause
// between them); or stores the rows of an imported file in one transaction.
#include "HttpGet.h"
#include "QuoteFile.h"
#include "QuoteReply.h"
#include "SourceDef.h"
#include "Sqlite.h"
#include <QStringList>
#include <QElapsedTimer>
#include <QThread>
#include <atomic>
#include <memory>

enum TPickMethod : quint8 { pmOwn = 0, pmYahoo = 1 };
// The request form of the historical CSV service.
enum class TCsvApi : quint8 { Table, Chart };

// What an import did; the counts are of rows really committed.
struct TImportResult {
  int iImported = 0;  // days new to the rate
  int iKnown = 0;     // days already stored with the same close
  int iDiffer = 0;    // days stored with another close (kept, or replaced when asked)
  bool fReplaced = false;
  QStringList xDifferDays;  // the first of those days, ISO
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
  QString sRestated;                // what the source told otherwise of the stored closes, in words
  bool f2ndTry = false;
  bool fWhole = false;  // the rate's whole history read again: the reply replaces what it covers
  // Set by the worker once it has asked for the second try: the rate's next
  // download may start although this worker is still listed.
  std::atomic<bool> fRetryAsked = false;
  TSourceDef xSource;  // where this try asks, and how its reply reads
  QString sNextSource;  // the source a failed try hands the rate on to; empty: none
  QString sPath;      // the request's path up to its query ("/ratevalue?")
  QString sDataSend;  // the query
  QString sIsin;
  QString sMarket;  // the symbol's market suffix ("L" for London), for a source whose unit goes by market
  int iRate = 0;
  QString sBaseUrl;  // scheme, host and port of the request
  THttpOptions xOptions;  // the worker's own copy: the settings may change while it runs
  QElapsedTimer xStarted;  // since the request went out, for the views

  // An import: these rows are stored, nothing is fetched.
  bool fImport = false;
  bool fDemo = false;  // the source said its quotes are made up (a demo)
  QString sImportFile;
  std::vector<TQuoteFileRow> vImportRows;
  bool fImportReplace = false;
  double dImportDivisor = 1;     // != 1: the stored closes up to dtImportThrough divided by it first
  TDateTime dtImportThrough = 0;
  TImportResult xImport;

  // Ends the request at once, in whatever phase (THttpData::ExitP uses it).
  THttpCancel xCancel;

  // The prescribed pauses of the store run (a benchmark reports them apart;
  // nanoseconds, since whole milliseconds per pause would lose up to a
  // millisecond each against a few of work per 100 rows).
  int iPauses = 0;
  qint64 iPauseNs = 0;

  // Reads the reply body with the source's reader and stores it. Runs on the
  // worker's thread; tests call it directly.
  void StoreP(const QByteArray& xBody);
  void StoreP(const QString& sBody) { StoreP(sBody.toUtf8()); }
  // Stores vImportRows in one transaction: all rows or none.
  void ImportStoreP();

protected:
  void run() override;

private:
  void ResponseP(const THttpReply& xReply);
  // True when the reply asked to come back later and the wait is over.
  bool fWaitedAsAskedF(const THttpReply& xReply);
  void FailedP(const QString& sWhy);
  void RetryP();
  void ConnectP();
  void InsertP(const TStockValue& xSv);
  void TransactionStartP();
  // Refuses a reply with a day that cannot be (before 1900, after the
  // exchange's today) and leaves out the exchange's running day.
  void RunningDayDropP(std::vector<TStockValue>& vRows, const TReplyMeta& xMeta);
  // Compares the reply with the stored closes of its days and restates
  // them where the source now tells them otherwise.
  void RestateP(const std::vector<TStockValue>& vRows, const TReplyMeta& xMeta);
  // "Name (ISIN)" for log lines, read on the worker's connection.
  QString sRateNamedF();

  std::unique_ptr<TSqlConnection> xConn;
  std::unique_ptr<TSqlStatement> xStmt;
  std::unique_ptr<TSqlStatement> xUpd;  // a stored day replaced where the source restated it
  bool fReplaceKnown = false;
  qint64 iOrigin = 0;  // this download's row in QvnOrigin
  TDateTime dtEarliest = 0;
  TDateTime dtLatest = 0;
  bool fStoreFailed = false;  // an insert or commit failed for a reason other than an existing row
  int iInsOkCommitted = 0;    // rows stored by the commits so far
};

// Words for what went wrong on the way.
QString sTransportReasonF(const QString& sError);
// An adjusted close as stored: NULL where there is none or it cannot be one.
QVariant AdjValueF(double d);
// Why a reply brings no closes to read: no answer, an error status (with the
// service's own words where its reply gives them); empty for a 200.
QString sReplyFailureF(const TSourceDef& xSource, const THttpReply& xReply);
// The rows of a 200 reply, read by the reader of its source; a reply of the
// wrong form raises (EQuoteSourceError where the source says why). What the
// reply says beside its rows (currency, exchange offset, splits) goes to
// pMeta when given.
void ReplyRowsOfP(const TSourceDef& xSource, const QByteArray& xBody, const QString& sIsin, const TRowSink& fnRow,
                  const TStopAsk& fnStop = {}, TReplyMeta* pMeta = nullptr);
// A request address split for HttpGet: scheme, host and port; the path up
// to and with the "?"; the query.
struct TRequestParts {
  QString sBase, sPath, sQuery;
};
TRequestParts RequestPartsF(const QString& sUrl);

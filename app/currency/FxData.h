#pragma once
// The exchange rates in the database: the euro reference rates, fetched
// from an address or read from a file on a worker of their own, refreshed
// like the quotes, and read back for the charts. The currency a source names
// for a rate is kept beside the rate.
#include "FxRates.h"
#include "HttpGet.h"
#include "Sqlite.h"
#include <QThread>
#include <functional>

// What one download or import of reference rates did.
struct TFxResult {
  bool fImport = false;
  QString sFrom;           // the address or the file
  int iNew = 0;            // rates new or changed in the database
  int iDays = 0;           // days read from the file
  int iUnreadable = 0;     // lines or cells refused
  QStringList xProblems;   // the first of them
  QString sFailure;        // nothing was stored, and why
  TDateTime dtLast = 0;    // the last day with a stored rate afterwards (0: none)
  bool fDemo = false;      // the source said its rates are made up (a demo)
};

class TFxThread : public QThread {
  Q_OBJECT
public:
  using QThread::QThread;
  QString sDatabase;
  QString sUrl;   // fetched from here, or
  QString sFile;  // read from this file
  THttpOptions xOptions;
  THttpCancel xCancel;
  TFxResult xResult;

protected:
  void run() override;
};

class TFxData {
public:
  TFxData() = delete;
  // Reads the file's bytes and stores every rate read, in one transaction.
  static void StoreP(TSqlConnection& xConn, const QByteArray& xBytes, TFxResult& x);
  // One currency's units per euro by day (the euro: fEuro, no rows).
  static TFxSeries SeriesF(TSqlConnection& xConn, const QString& sCode);
  static TDateTime dtLastF(TSqlConnection& xConn);

  // The address of the reference-rate file: the settings' or the
  // configuration's ExchangeRatesUrl, else the quote server's copy.
  static const QString sKeyUrl;
  static QString sUrlF();
  // The file at a whole address (scheme, host, port, path and query).
  static THttpReply GetF(const QString& sUrl, const THttpOptions& xOptions, THttpCancel* xCancel);
  // The bank publishes on working days: rates are due when the last stored
  // day is before the last weekday before today.
  static bool fDueF(TDateTime dtLast, TDateTime dtToday);
  // Starts a download when rates are due and none runs; after one that went
  // well nothing more is asked for that day (a bank holiday brings nothing).
  static void RefreshP();
  static void ImportP(const QString& sFile);
  static bool fRunningF();
  // Told on the main thread when a download or import has ended.
  static std::function<void(const TFxResult&)> tOnDone;
  // At program exit: stops the worker, waits at most iWaitMs.
  static bool ExitP(int iWaitMs);
  // The outcome in words, for the log and the bottom bar.
  static QString sResultWordsF(const TFxResult& x);

private:
  static void StartP(TFxThread* xWorker);
};

#pragma once
// One HTTP GET: the status and the body, or no response at all (refused,
// unreachable, reset, timed out, cancelled, or a body over the size limit).
#include <QByteArray>
#include <QString>
#include <atomic>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

struct THttpReply {
  bool fResponse = false;  // false: the "no response" case
  int iStatus = 0;
  QByteArray xBody;
  QString sRetryAfter;  // the Retry-After header of a reply that has one
  QString sQuoteOrigin;  // the X-Quote-Origin header: "demo" from a quote server that makes its quotes up
  QString sError;       // why there was no response
};

// The HTTP library's version ("0.11.4").
QString sHttpLibVersionF();

struct THttpOptions {
  int iConnectTimeoutMs = 10000;
  int iReadTimeoutMs = 60000;
  qint64 iMaxBodyBytes = 32 * 1024 * 1024;
  QString sUserAgent;  // sent when not empty
  // further request headers a service wants ("Accept", an API key); one
  // named User-Agent replaces the program's own
  std::vector<std::pair<QString, QString>> vHeaders;
};

// Lets any thread end a running HttpGet in whatever phase it is: while it
// connects (tried in short slices), while it waits for the headers or while
// the body arrives (the connection is shut down under it). A cancelled get
// is a "no response".
class THttpCancel {
public:
  void Cancel();
  bool Cancelled() const { return fCancelled.load(); }

private:
  friend class THttpCancelScope;
  std::mutex xMutex;
  std::atomic<bool> fCancelled{false};
  std::function<void()> fnStop;  // ends the request that runs now
};

// sBaseUrl: "http://host:port" with an optional path prefix; sPathQuery is
// appended to it as it stands.
THttpReply HttpGet(const QString& sBaseUrl, const QString& sPathQuery, const THttpOptions& xOpt = {},
                   THttpCancel* xCancel = nullptr);

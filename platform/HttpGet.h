#pragma once
// One HTTP GET: the status and the body, or no response at all (refused,
// unreachable, reset, timed out, cancelled, or a body over the size limit).
#include <QByteArray>
#include <QString>
#include <functional>

struct THttpReply {
  bool fResponse = false;  // false: the "no response" case
  int iStatus = 0;
  QByteArray xBody;
  QString sError;  // why there was no response
};

struct THttpOptions {
  int iConnectTimeoutMs = 10000;
  int iReadTimeoutMs = 60000;
  qint64 iMaxBodyBytes = 32 * 1024 * 1024;
};

// sBaseUrl: "http://host:port" with an optional path prefix; sPathQuery is
// appended to it as it stands. fnCancelled is polled while the body arrives.
THttpReply HttpGet(const QString& sBaseUrl, const QString& sPathQuery, const THttpOptions& xOpt = {},
                   const std::function<bool()>& fnCancelled = {});

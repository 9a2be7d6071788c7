// The HTTP code, built as a module of its own that the program opens at its
// first request (HttpGet.cpp): the library it stands on starts OpenSSL as it
// loads, which every start of the program would pay before any window.
#include "HttpGet.h"
#include <QElapsedTimer>
#include <QUrl>
#include <httplib.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

// Hands the running client's stop to a cancel token for as long as it runs.
class THttpCancelScope {
public:
  THttpCancelScope(THttpCancel* x, httplib::Client& xCli) : xCancel(x) {
    if (!xCancel) return;
    std::lock_guard<std::mutex> l(xCancel->xMutex);
    xCancel->fnStop = [&xCli] { xCli.stop(); };
  }
  ~THttpCancelScope() {
    if (!xCancel) return;
    std::lock_guard<std::mutex> l(xCancel->xMutex);
    xCancel->fnStop = nullptr;
  }

private:
  THttpCancel* xCancel;
};

namespace {
// The slice of the connect time-out one attempt waits: a connect cannot be
// stopped from outside, so a cancel must be seen between attempts.
constexpr int iConnectSliceMs = 500;
constexpr int iConnectAllowanceMs = 3000;

// A reply bounded as a whole, from the request on: the library's own read
// time-out starts again with every byte, so a source that sends a byte now
// and then would hold a download for ever. The head and the first byte of
// the body must come within the read time-out (plus up to 3 s for the
// connection, which cannot be told apart from outside); the whole reply
// within ten read time-outs, at 1 KB a second or more after the first.
class TReplyDeadline {
public:
  TReplyDeadline(httplib::Client& xCli, const THttpOptions& xOpt) {
    const qint64 iConnect = std::min(xOpt.iConnectTimeoutMs, iConnectAllowanceMs);
    const qint64 iHead = iConnect + xOpt.iReadTimeoutMs;
    const qint64 iWhole = iConnect + 10LL * xOpt.iReadTimeoutMs;
    xWatch = std::thread([this, &xCli, iHead, iWhole] {
      QElapsedTimer t;
      t.start();
      std::unique_lock<std::mutex> l(xMutex);
      while (!fDone) {
        xWake.wait_for(l, std::chrono::milliseconds(50));
        if (fDone) break;
        const qint64 iMs = t.elapsed(), iBytes = iBytesSoFar.load();
        const bool fSlow = iMs > iHead && iBytes * 1000 < (iMs - iHead) * 1024;
        if ((iBytes == 0 && iMs > iHead) || iMs > iWhole || fSlow) {
          fExpired = true;
          xCli.stop();
          break;
        }
      }
    });
  }
  ~TReplyDeadline() {
    {
      std::lock_guard<std::mutex> l(xMutex);
      fDone = true;
    }
    xWake.notify_all();
    xWatch.join();
  }
  void BytesP(size_t n) { iBytesSoFar += static_cast<qint64>(n); }
  bool Expired() const { return fExpired.load(); }

private:
  std::mutex xMutex;
  std::condition_variable xWake;
  bool fDone = false;
  std::atomic<bool> fExpired{false};
  std::atomic<qint64> iBytesSoFar{0};
  std::thread xWatch;
};
}  // namespace

namespace {
THttpReply HttpGetNowF(const QString& sBaseUrl, const QString& sPathQuery, const THttpOptions& xOpt, THttpCancel* xCancel) {
  THttpReply r;
  const QUrl xUrl(sBaseUrl);
  if (!xUrl.isValid() || xUrl.host().isEmpty() || (xUrl.scheme() != u"http" && xUrl.scheme() != u"https")) {
    r.sError = QStringLiteral("invalid base address: ") + sBaseUrl;
    return r;
  }
  const int iPort = xUrl.port(xUrl.scheme() == u"https" ? 443 : 80);
  // an IPv6 literal keeps its brackets, or its colons would read as the port's
  const QString sHost = xUrl.host(QUrl::FullyEncoded);
  const std::string sOrigin = (xUrl.scheme() + QStringLiteral("://") + (sHost.contains(u':') ? u'[' + sHost + u']' : sHost) + u':' +
                               QString::number(iPort))
                                  .toStdString();
  QString sPrefix = xUrl.path(QUrl::FullyEncoded);
  if (sPrefix.endsWith(u'/')) sPrefix.chop(1);
  const std::string sTarget = (sPrefix + sPathQuery).toStdString();

  httplib::Client xCli(sOrigin);
  const int iSliceMs = std::min(xOpt.iConnectTimeoutMs, iConnectSliceMs);
  xCli.set_connection_timeout(iSliceMs / 1000, (iSliceMs % 1000) * 1000);
  xCli.set_read_timeout(xOpt.iReadTimeoutMs / 1000, (xOpt.iReadTimeoutMs % 1000) * 1000);
  xCli.set_follow_location(false);
  httplib::Headers xHeaders;
  for (const auto& [sName, sValue] : xOpt.vHeaders) xHeaders.emplace(sName.toStdString(), sValue.toStdString());
  if (!xOpt.sUserAgent.isEmpty() && xHeaders.find("User-Agent") == xHeaders.end())
    xHeaders.emplace("User-Agent", xOpt.sUserAgent.toStdString());
  xCli.set_default_headers(xHeaders);
  const THttpCancelScope xScope(xCancel, xCli);
  TReplyDeadline xDeadline(xCli, xOpt);
  auto fnCancelled = [xCancel] { return xCancel && xCancel->Cancelled(); };
  bool fTooLarge = false;
  QElapsedTimer xConnecting;
  xConnecting.start();
  httplib::Result xRes{nullptr, httplib::Error::Canceled};
  // a connect that times out is tried again until its whole time is used up
  do {
    if (fnCancelled()) break;
    r.xBody.clear();
    xRes = xCli.Get(sTarget, [&](const char* p, size_t n) {
      if (fnCancelled()) return false;
      if (r.xBody.size() + static_cast<qint64>(n) > xOpt.iMaxBodyBytes) {
        fTooLarge = true;
        return false;
      }
      r.xBody.append(p, static_cast<qsizetype>(n));
      xDeadline.BytesP(n);
      return true;
    });
  } while (!xRes && xRes.error() == httplib::Error::ConnectionTimeout && xConnecting.elapsed() < xOpt.iConnectTimeoutMs);
  if (!xRes || fnCancelled()) {
    r.xBody.clear();
    r.sError = fTooLarge            ? QStringLiteral("reply larger than %1 bytes").arg(xOpt.iMaxBodyBytes)
               : fnCancelled()      ? QStringLiteral("cancelled")
               : xDeadline.Expired() ? QStringLiteral("Timeout: no whole reply in time")
                               : QString::fromStdString(httplib::to_string(xRes.error()));
    return r;
  }
  r.fResponse = true;
  r.iStatus = xRes->status;
  r.sRetryAfter = QString::fromStdString(xRes->get_header_value("Retry-After"));
  r.sQuoteOrigin = QString::fromStdString(xRes->get_header_value("X-Quote-Origin"));
  return r;
}
}  // namespace

// The module's one entry (plain names, so that the program finds it by name).
extern "C" Q_DECL_EXPORT void qvnHttpGet(const QString* pBaseUrl, const QString* pPathQuery, const THttpOptions* pOpt,
                                         THttpCancel* xCancel, THttpReply* pReply) {
  *pReply = HttpGetNowF(*pBaseUrl, *pPathQuery, *pOpt, xCancel);
}

#include "HttpGet.h"
#include <QElapsedTimer>
#include <QUrl>
#include <httplib.h>

void THttpCancel::Cancel() {
  fCancelled = true;
  std::lock_guard<std::mutex> l(xMutex);
  if (fnStop) fnStop();
}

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
}  // namespace

THttpReply HttpGet(const QString& sBaseUrl, const QString& sPathQuery, const THttpOptions& xOpt,
                   THttpCancel* xCancel) {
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
  if (!xOpt.sUserAgent.isEmpty()) xCli.set_default_headers({{"User-Agent", xOpt.sUserAgent.toStdString()}});
  const THttpCancelScope xScope(xCancel, xCli);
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
      return true;
    });
  } while (!xRes && xRes.error() == httplib::Error::ConnectionTimeout && xConnecting.elapsed() < xOpt.iConnectTimeoutMs);
  if (!xRes || fnCancelled()) {
    r.xBody.clear();
    r.sError = fTooLarge       ? QStringLiteral("reply larger than %1 bytes").arg(xOpt.iMaxBodyBytes)
               : fnCancelled() ? QStringLiteral("cancelled")
                               : QString::fromStdString(httplib::to_string(xRes.error()));
    return r;
  }
  r.fResponse = true;
  r.iStatus = xRes->status;
  r.sRetryAfter = QString::fromStdString(xRes->get_header_value("Retry-After"));
  return r;
}

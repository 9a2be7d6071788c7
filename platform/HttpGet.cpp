#include "HttpGet.h"
#include <QUrl>
#include <httplib.h>

THttpReply HttpGet(const QString& sBaseUrl, const QString& sPathQuery, const THttpOptions& xOpt,
                   const std::function<bool()>& fnCancelled) {
  THttpReply r;
  const QUrl xUrl(sBaseUrl);
  if (!xUrl.isValid() || xUrl.host().isEmpty() || (xUrl.scheme() != u"http" && xUrl.scheme() != u"https")) {
    r.sError = QStringLiteral("invalid base address: ") + sBaseUrl;
    return r;
  }
  const int iPort = xUrl.port(xUrl.scheme() == u"https" ? 443 : 80);
  const std::string sOrigin =
      (xUrl.scheme() + QStringLiteral("://") + xUrl.host(QUrl::FullyEncoded) + u':' + QString::number(iPort)).toStdString();
  QString sPrefix = xUrl.path(QUrl::FullyEncoded);
  if (sPrefix.endsWith(u'/')) sPrefix.chop(1);
  const std::string sTarget = (sPrefix + sPathQuery).toStdString();

  httplib::Client xCli(sOrigin);
  xCli.set_connection_timeout(xOpt.iConnectTimeoutMs / 1000, (xOpt.iConnectTimeoutMs % 1000) * 1000);
  xCli.set_read_timeout(xOpt.iReadTimeoutMs / 1000, (xOpt.iReadTimeoutMs % 1000) * 1000);
  xCli.set_follow_location(false);
  bool fTooLarge = false;
  auto xRes = xCli.Get(sTarget, [&](const char* p, size_t n) {
    if (fnCancelled && fnCancelled()) return false;
    if (r.xBody.size() + static_cast<qint64>(n) > xOpt.iMaxBodyBytes) {
      fTooLarge = true;
      return false;
    }
    r.xBody.append(p, static_cast<qsizetype>(n));
    return true;
  });
  if (!xRes) {
    r.xBody.clear();
    r.sError = fTooLarge ? QStringLiteral("reply larger than %1 bytes").arg(xOpt.iMaxBodyBytes)
                         : QString::fromStdString(httplib::to_string(xRes.error()));
    return r;
  }
  r.fResponse = true;
  r.iStatus = xRes->status;
  return r;
}

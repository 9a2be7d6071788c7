#include "HttpGet.h"
#include "SysServices.h"
#include <QFileInfo>
#include <QLibrary>
#include <QStringList>

void THttpCancel::Cancel() {
  fCancelled = true;
  std::lock_guard<std::mutex> l(xMutex);
  if (fnStop) fnStop();
}

QString sHttpLibVersionF() { return QStringLiteral(QVN_HTTPLIB_VERSION); }

namespace {
using TGetF = void (*)(const QString*, const QString*, const THttpOptions*, THttpCancel*, THttpReply*);

// The HTTP code is a module opened at the first request (HttpModule.cpp):
// the library it stands on starts OpenSSL as it loads, 2 to 3 ms of every
// start of the program, which needs no network before a download. It lies
// where an install puts it beside the program's folder, or in the build
// folder (beside the program, one above the tests and benchmarks).
struct THttpModule {
  TGetF fnGet = nullptr;
  QString sProblem;  // why there is none
};

const THttpModule& ModuleF() {
  static const THttpModule x = [] {
    THttpModule m;
    const QString sDir = QFileInfo(ExecutablePath()).absolutePath();
    QStringList xTried;
    for (const QString& sIn : {sDir + QStringLiteral("/" QVN_HTTP_MODULE_REL), sDir, sDir + QStringLiteral("/..")}) {
      const QString sFile = QFileInfo(sIn + QStringLiteral("/libquorvane-http.so")).absoluteFilePath();
      xTried << sFile;
      if (!QFileInfo::exists(sFile)) continue;
      QLibrary xLib(sFile);  // stays loaded: a QLibrary unloads only when told to
      m.fnGet = reinterpret_cast<TGetF>(xLib.resolve("qvnHttpGet"));
      if (!m.fnGet) m.sProblem = QStringLiteral("the HTTP module cannot be loaded: ") + xLib.errorString();
      return m;
    }
    m.sProblem = QStringLiteral("the HTTP module is missing (looked for ") + xTried.join(QStringLiteral(", ")) + u')';
    return m;
  }();
  return x;
}
}  // namespace

THttpReply HttpGet(const QString& sBaseUrl, const QString& sPathQuery, const THttpOptions& xOpt,
                   THttpCancel* xCancel) {
  THttpReply r;
  const THttpModule& x = ModuleF();
  if (!x.fnGet) {
    r.sError = x.sProblem;  // no response, with the reason
    return r;
  }
  x.fnGet(&sBaseUrl, &sPathQuery, &xOpt, xCancel, &r);
  return r;
}

// quorvane-quoted: a small quote server answering both request forms of the
// program, from a store of imported quotes and/or synthetic demo quotes.
//   quorvane-quoted --port N [--bind ADDR] [--store FILE] [--import [KEY=]CSV ...] [--demo CATALOGUE.db3]
#include "KxConsole.h"
#include "QuoteSource.h"
#include <QCoreApplication>
#include <QFileInfo>
#include <csignal>
#include <cstdio>
#include <httplib.h>
#include <pthread.h>
#include <thread>

namespace {

void Usage() {
  std::fprintf(stderr,
               "usage: quorvane-quoted --port N [--bind ADDR] [--store FILE] [--import [KEY=]CSV ...] "
               "[--demo CATALOGUE.db3]\n");
}

QString sNum(double d) { return QString::number(d, 'f', 2); }

// A day from the request; false when the text is not a valid day.
bool fYmdF(const std::string& s, TDateTime& dt) {
  const QString q = QString::fromStdString(s);
  if (q.size() != 8) return false;
  for (QChar c : q)
    if (!c.isDigit()) return false;
  return TryEncodeDate(q.left(4).toInt(), q.mid(4, 2).toInt(), q.mid(6, 2).toInt(), dt);
}

bool fIntParamF(const httplib::Request& r, const char* sKey, int& i) {
  if (!r.has_param(sKey)) return false;
  bool ok = false;
  i = QString::fromStdString(r.get_param_value(sKey)).toInt(&ok);
  return ok;
}

void Reply(httplib::Response& res, int iStatus, const QString& sBody, const char* sType) {
  res.status = iStatus;
  res.set_content(sBody.toStdString(), sType);
}

}  // namespace

int main(int argc, char** argv) {
  // Signals are taken by a thread of ours so the server can stop cleanly.
  sigset_t xSigs;
  sigemptyset(&xSigs);
  sigaddset(&xSigs, SIGINT);
  sigaddset(&xSigs, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &xSigs, nullptr);

  QCoreApplication xApp(argc, argv);
  KxConsoleInitP(xApp.arguments());
  const QStringList a = xApp.arguments();
  int iPort = -1;
  QString sBind = QStringLiteral("127.0.0.1"), sStore, sDemo;
  QStringList xImports;
  for (int i = 1; i < a.size(); ++i) {
    auto next = [&]() -> QString {
      if (i + 1 >= a.size()) {
        Usage();
        std::exit(2);
      }
      return a[++i];
    };
    if (a[i] == u"--port")
      iPort = next().toInt();
    else if (a[i] == u"--bind")
      sBind = next();
    else if (a[i] == u"--store")
      sStore = next();
    else if (a[i] == u"--demo")
      sDemo = next();
    else if (a[i] == u"--import") {
      while (i + 1 < a.size() && !a[i + 1].startsWith(QStringLiteral("--"))) xImports << a[++i];
    } else {
      Usage();
      return 2;
    }
  }
  if (iPort < 0 || iPort > 65535 || (sStore.isEmpty() && sDemo.isEmpty())) {
    Usage();
    return 2;
  }
  TQuoteSource xSource;
  try {
    if (!sStore.isEmpty()) {
      xSource.SetStore(sStore);
      for (const QString& sImp : xImports) {
        const qsizetype iEq = sImp.indexOf(u'=');
        const QString sKey = iEq > 0 ? sImp.left(iEq) : QFileInfo(sImp).completeBaseName();
        const QString sFile = iEq > 0 ? sImp.mid(iEq + 1) : sImp;
        std::fprintf(stderr, "imported %d rows for %s\n", TQuoteSource::ImportCsvP(sStore, sKey, sFile),
                     sKey.toUtf8().constData());
      }
    } else if (!xImports.isEmpty()) {
      std::fprintf(stderr, "--import needs --store\n");
      return 2;
    }
    if (!sDemo.isEmpty()) xSource.DemoLoadP(sDemo);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "quorvane-quoted: %s\n", e.what());
    return 1;
  }

  httplib::Server xSvr;
  xSvr.set_logger([](const httplib::Request& req, const httplib::Response& res) {
    std::fprintf(stderr, "%s %s -> %d (%zu bytes)\n", req.method.c_str(), req.target.c_str(), res.status, res.body.size());
  });
  xSvr.Get("/ratevalue", [&](const httplib::Request& req, httplib::Response& res) {
    TDateTime dtMin = 0, dtMax = 0;
    if (!req.has_param("isin") || !fYmdF(req.get_param_value("dmin"), dtMin) || !fYmdF(req.get_param_value("dmax"), dtMax))
      return Reply(res, 400, QStringLiteral("bad request: expected mo, dmin=YYYYMMDD, dmax=YYYYMMDD, isin\n"), "text/plain");
    const QString sIsin = QString::fromStdString(req.get_param_value("isin"));
    const auto v = xSource.QuotesF(sIsin, dtMin, dtMax);
    if (!v) return Reply(res, 404, QStringLiteral("unknown isin\n"), "text/plain");
    QString s = sIsin;
    for (const TQuote& q : *v)
      s += u';' + sDateToYmdF(q.dt) + u';' + sNum(q.dHigh) + u';' + sNum(q.dLow) + u';' + sNum(q.dClose) + u';' +
           QString::number(q.iVolume);
    Reply(res, 200, s, "text/plain");
  });
  xSvr.Get("/table.csv", [&](const httplib::Request& req, httplib::Response& res) {
    int ia, ib, ic, id, ie, iff;
    TDateTime dtFrom = 0, dtTo = 0;
    if (!req.has_param("s") || !fIntParamF(req, "a", ia) || !fIntParamF(req, "b", ib) || !fIntParamF(req, "c", ic) ||
        !fIntParamF(req, "d", id) || !fIntParamF(req, "e", ie) || !fIntParamF(req, "f", iff) ||
        !TryEncodeDate(ic, ia + 1, ib, dtFrom) || !TryEncodeDate(iff, id + 1, ie, dtTo) ||
        (req.has_param("g") && req.get_param_value("g") != "d"))
      return Reply(res, 400, QStringLiteral("bad request: expected s, a..f (months from 0), g=d\n"), "text/plain");
    const auto v = xSource.QuotesF(QString::fromStdString(req.get_param_value("s")), dtFrom, dtTo);
    if (!v) return Reply(res, 404, QStringLiteral("unknown symbol\n"), "text/plain");
    QString s = QStringLiteral("Date,Open,High,Low,Close,Volume,Adj Close\n");
    for (auto it = v->rbegin(); it != v->rend(); ++it)  // newest first, as the service sent them
      s += sDateToIsoF(it->dt) + u',' + sNum(it->dOpen) + u',' + sNum(it->dHigh) + u',' + sNum(it->dLow) + u',' +
           sNum(it->dClose) + u',' + QString::number(it->iVolume) + u',' + sNum(it->dAdjClose) + u'\n';
    Reply(res, 200, s, "text/csv");
  });

  std::thread xSigThread([&xSvr, xSigs] {
    int iSig = 0;
    sigwait(&xSigs, &iSig);
    xSvr.stop();
  });
  xSigThread.detach();
  if (!xSvr.bind_to_port(sBind.toStdString(), iPort)) {
    std::fprintf(stderr, "quorvane-quoted: cannot listen on %s:%d\n", sBind.toUtf8().constData(), iPort);
    return 1;
  }
  std::fprintf(stderr, "quorvane-quoted listening on %s:%d\n", sBind.toUtf8().constData(), iPort);
  xSvr.listen_after_bind();
  std::fprintf(stderr, "quorvane-quoted stopped\n");
  return 0;
}

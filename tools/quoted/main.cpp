// quorvane-quoted: a small quote server answering both request forms of the
// program, from a store of imported quotes and/or synthetic demo quotes.
//   quorvane-quoted --port N [--bind ADDR] [--store FILE] [--import [KEY=]CSV ...] [--demo CATALOGUE.db3] [--fx FILE]
#include "HttpServer.h"
#include "KxConsole.h"
#include "QuoteSource.h"
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <csignal>
#include <cstdio>
#include <pthread.h>
#include <atomic>
#include <thread>

namespace {

const char* const sUsage =
    "usage: quorvane-quoted --port N [--bind ADDR] [--store FILE] [--import [KEY=]CSV ...] [--demo CATALOGUE.db3] [--fx FILE]\n";

const char* const sHelp =
    "Serves daily quotes to Quorvane: GET /ratevalue (the quote server's form) and\n"
    "GET /table.csv (the historical CSV service's form), and the euro reference\n"
    "rates at GET /eurofxref-hist.csv.\n"
    "\n"
    "  --port N              port to listen on (1 to 65535)\n"
    "  --bind ADDR           address to listen on (default 127.0.0.1)\n"
    "  --store FILE          a SQLite file of quotes, by ISIN or symbol (made when missing)\n"
    "  --import [KEY=]CSV... load quote files into the store (the historical service's CSV\n"
    "                        or a file as exchange sites and spreadsheets write it); the\n"
    "                        key defaults to the file's base name; rows whose day or close\n"
    "                        cannot be read are refused and named with their line\n"
    "  --demo CATALOGUE.db3  synthetic closes on business days for every ISIN and symbol\n"
    "                        of a Quorvane catalogue, and synthetic reference rates\n"
    "  --fx FILE             serve this file of euro reference rates (the central bank's\n"
    "                        history CSV) instead\n"
    "  --help                this text\n"
    "\n"
    "At least one of --store and --demo is needed. SIGINT or SIGTERM stop the server.\n";

// A bad command line: what is wrong, then the usage; exit code 2.
[[noreturn]] void BadArgs(const QString& sWhat) {
  // Exit code 2 sets a bad command line apart from load or bind failures, which end with 1.
  std::fprintf(stderr, "quorvane-quoted: %s\n%s", sWhat.toUtf8().constData(), sUsage);
  std::exit(2);
}

// A price as stored: every digit it has, none made up, never in exponent form.
QString sNum(double d) { return QString::number(d, 'f', QLocale::FloatingPointShortest); }

// A day from the request; false when the text is not a valid day.
bool fYmdF(const std::string& s, TDateTime& dt) {
  // Needs exactly eight digits, read as YYYYMMDD and checked by TryEncodeDate: "20240229" passes,
  // while "20230229" and "2024-1-1" fail. A missing parameter reads as empty text and fails here
  // too.
  const QString q = QString::fromStdString(s);
  if (q.size() != 8) return false;
  for (QChar c : q)
    if (!c.isDigit()) return false;
  return TryEncodeDate(q.left(4).toInt(), q.mid(4, 2).toInt(), q.mid(6, 2).toInt(), dt);
}

// A number of the query within [iMin, iMax]; false for anything else, so
// that no arithmetic on it can overflow.
bool fIntParamF(const TRequestHead& r, const char* sKey, int iMin, int iMax, int& i) {
  if (!r.fHasParam(sKey)) return false;
  bool ok = false;
  // toInt sets ok to false for "", "3.5" or a number outside the int range, so the range check
  // only ever sees a real int.
  i = QString::fromStdString(r.sParam(sKey)).toInt(&ok);
  return ok && i >= iMin && i <= iMax;
}

void Reply(TReply& res, int iStatus, const QString& sBody, const char* sType) {
  // The whole reply is replaced, so any field not listed here returns to its default; callers set
  // fDemo after this call.
  res = {iStatus, sType, sBody.toStdString()};
}

}  // namespace

int main(int argc, char** argv) {
  // Signals are taken by a thread of ours so the server can stop cleanly.
  sigset_t xSigs;
  // The signals are blocked before any other thread exists, so every thread started later inherits
  // the mask. SIGINT and SIGTERM then reach only the sigwait below instead of ending the process.
  sigemptyset(&xSigs);
  sigaddset(&xSigs, SIGINT);
  sigaddset(&xSigs, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &xSigs, nullptr);

  // The server lives until the process ends (the signal thread may still
  // reach it); a signal in any phase ends the run: while files load, before
  // the server listens, or while it serves.
  auto& xSvr = *new THttpServer;
  // Being static, it can be used inside the lambda without a capture; it is atomic because the
  // signal thread sets it while main reads it.
  static std::atomic<bool> fStop{false};
  std::thread([&xSvr, xSigs] {
    int iSig = 0;
    // The thread waits only once, so any later signal stays blocked and pending.
    sigwait(&xSigs, &iSig);
    fStop = true;
    xSvr.Stop();
  }).detach();

  QCoreApplication xApp(argc, argv);
  KxConsoleInitP(xApp.arguments());
  const QStringList a = xApp.arguments();
  int iPort = -1;
  QString sBind = QStringLiteral("127.0.0.1"), sStore, sDemo, sFx;
  QStringList xImports;
  for (int i = 1; i < a.size(); ++i) {
    const QString sOpt = a[i];
    // A following argument that starts with "--" counts as a missing value, so "--bind --port 80"
    // is refused instead of binding to "--port".
    auto next = [&]() -> QString {
      if (i + 1 >= a.size() || a[i + 1].startsWith(QStringLiteral("--"))) BadArgs(sOpt + QStringLiteral(" needs a value"));
      return a[++i];
    };
    if (sOpt == u"--help" || sOpt == u"-h") {
      std::printf("%s\n%s", sUsage, sHelp);
      return 0;
    } else if (sOpt == u"--port") {
      const QString v = next();
      bool ok = false;
      iPort = v.toInt(&ok);
      if (!ok || iPort < 1 || iPort > 65535) BadArgs(QStringLiteral("--port needs a number from 1 to 65535, not '%1'").arg(v));
    } else if (sOpt == u"--bind") {
      sBind = next();
    } else if (sOpt == u"--store") {
      sStore = next();
    } else if (sOpt == u"--demo") {
      sDemo = next();
      if (!QFileInfo(sDemo).isFile()) BadArgs(QStringLiteral("--demo: no such file '%1'").arg(sDemo));
    } else if (sOpt == u"--fx") {
      sFx = next();
      if (!QFileInfo(sFx).isFile()) BadArgs(QStringLiteral("--fx: no such file '%1'").arg(sFx));
    } else if (sOpt == u"--import") {
      while (i + 1 < a.size() && !a[i + 1].startsWith(QStringLiteral("--"))) xImports << a[++i];
      // The loop above takes every argument up to the next one starting with "--", so "--import
      // a.csv B=b.csv --port 80" imports two files; each repeated --import adds to the same list.
      if (xImports.isEmpty()) BadArgs(QStringLiteral("--import needs at least one CSV file"));
    } else {
      BadArgs(QStringLiteral("unknown option '%1'").arg(sOpt));
    }
  }
  // These checks come after the loop, so options may appear in any order; a repeated option keeps
  // its last value.
  if (iPort < 0) BadArgs(QStringLiteral("--port is missing"));
  if (sStore.isEmpty() && sDemo.isEmpty()) BadArgs(QStringLiteral("give --store FILE or --demo CATALOGUE.db3 (or both)"));
  if (!xImports.isEmpty() && sStore.isEmpty()) BadArgs(QStringLiteral("--import needs --store"));
  TQuoteSource xSource;
  try {
    if (!sStore.isEmpty()) {
      xSource.SetStore(sStore);
      for (const QString& sImp : xImports) {
        // A signal is checked between files and ends the run with 0.
        if (fStop) return 0;
        // iEq > 0 means a key was given, so "DE0001=data/x.csv" is stored under DE0001.
        // "data/x.y.csv" is stored under "x.y", its name without the last suffix. A leading '='
        // counts as part of the file name.
        const qsizetype iEq = sImp.indexOf(u'=');
        const QString sKey = iEq > 0 ? sImp.left(iEq) : QFileInfo(sImp).completeBaseName();
        const QString sFile = iEq > 0 ? sImp.mid(iEq + 1) : sImp;
        const int n = TQuoteSource::ImportCsvP(sStore, sKey, sFile, [&](const QString& sWhy) {
          std::fprintf(stderr, "quorvane-quoted: %s: refused %s\n", sFile.toUtf8().constData(), sWhy.toUtf8().constData());
        });
        std::fprintf(stderr, "imported %d rows for %s\n", n, sKey.toUtf8().constData());
      }
    }
    if (!sDemo.isEmpty() && !fStop) xSource.DemoLoadP(sDemo);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "quorvane-quoted: %s\n", e.what());
    return 1;
  }

  // A signal that came while the catalogue loaded ends the run here, before any route is added or
  // the port is bound.
  if (fStop) return 0;
  xSvr.SetLogger([](const TRequestHead& req, const TReply& res, const std::string& sPeer) {
    if (req.sMethod.empty())  // refused before its request line could be read
      std::fprintf(stderr, "%s: refused -> %d: %s", sPeer.c_str(), res.iStatus, res.sBody.c_str());
    else
      std::fprintf(stderr, "%s %s -> %d (%zu bytes)\n", req.sMethod.c_str(), req.sTarget.c_str(), res.iStatus, res.sBody.size());
  });
  xSvr.Get("/ratevalue", [&](const TRequestHead& req, TReply& res) {
    TDateTime dtMin = 0, dtMax = 0;
    // Both days must be valid and isin must be present, even if empty; no other parameter is
    // checked.
    if (!req.fHasParam("isin") || !fYmdF(req.sParam("dmin"), dtMin) || !fYmdF(req.sParam("dmax"), dtMax))
      return Reply(res, 400, QStringLiteral("bad request: expected mo, dmin=YYYYMMDD, dmax=YYYYMMDD, isin\n"), "text/plain");
    const QString sIsin = QString::fromStdString(req.sParam("isin"));
    bool fDemo = false;
    const auto v = xSource.QuotesF(sIsin, dtMin, dtMax, &fDemo);
    if (!v) return Reply(res, 404, QStringLiteral("unknown isin\n"), "text/plain");
    // Builds one line with no line end: the key, then for each quote, oldest first, ';' and its
    // day, high, low, close and volume, each separated by ';'. Open and adjusted close are left
    // out.
    QString s = sIsin;
    for (const TQuote& q : *v)
      s += u';' + sDateToYmdF(q.dt) + u';' + sNum(q.dHigh) + u';' + sNum(q.dLow) + u';' + sNum(q.dClose) + u';' +
           QString::number(q.iVolume);
    Reply(res, 200, s, "text/plain");
    // This is set after Reply because Reply replaces res whole and would reset it.
    res.fDemo = fDemo;
  });
  xSvr.Get("/table.csv", [&](const TRequestHead& req, TReply& res) {
    int ia, ib, ic, id, ie, iff;
    TDateTime dtFrom = 0, dtTo = 0;
    // a and d are months from 0, so a=0&b=31&c=2023 is 31 January 2023. d=1&e=30 is 30 February,
    // which fails TryEncodeDate and gives 400. The ranges keep ia + 1 and id + 1 from overflowing.
    if (!req.fHasParam("s") || !fIntParamF(req, "a", 0, 11, ia) || !fIntParamF(req, "b", 1, 31, ib) ||
        !fIntParamF(req, "c", 1, 9999, ic) || !fIntParamF(req, "d", 0, 11, id) || !fIntParamF(req, "e", 1, 31, ie) ||
        !fIntParamF(req, "f", 1, 9999, iff) ||
        !TryEncodeDate(ic, ia + 1, ib, dtFrom) || !TryEncodeDate(iff, id + 1, ie, dtTo) ||
        (req.fHasParam("g") && req.sParam("g") != "d"))
      return Reply(res, 400, QStringLiteral("bad request: expected s, a..f (months from 0), g=d\n"), "text/plain");
    bool fDemo = false;
    const auto v = xSource.QuotesF(QString::fromStdString(req.sParam("s")), dtFrom, dtTo, &fDemo);
    if (!v) return Reply(res, 404, QStringLiteral("unknown symbol\n"), "text/plain");
    QString s = QStringLiteral("Date,Open,High,Low,Close,Volume,Adj Close\n");
    for (auto it = v->rbegin(); it != v->rend(); ++it)  // newest first, as the service sent them
      s += sDateToIsoF(it->dt) + u',' + sNum(it->dOpen) + u',' + sNum(it->dHigh) + u',' + sNum(it->dLow) + u',' +
           sNum(it->dClose) + u',' + QString::number(it->iVolume) + u',' + sNum(it->dAdjClose) + u'\n';
    Reply(res, 200, s, "text/csv");
    res.fDemo = fDemo;
  });
  // the euro reference rates: a file as the bank gives it, or the demo's own
  xSvr.Get("/eurofxref-hist.csv", [&](const TRequestHead&, TReply& res) {
    // --fx wins over --demo, and the file is read again on every request, so a replaced file is
    // served without a restart.
    if (!sFx.isEmpty()) {
      QFile f(sFx);
      if (!f.open(QIODevice::ReadOnly)) return Reply(res, 404, QStringLiteral("no reference rates\n"), "text/plain");
      return Reply(res, 200, QString::fromUtf8(f.readAll()), "text/csv");
    }
    if (sDemo.isEmpty()) return Reply(res, 404, QStringLiteral("no reference rates\n"), "text/plain");
    // The rates are generated anew for each request, up to the day Date() returns.
    Reply(res, 200, TQuoteSource::DemoReferenceRatesF(Date()), "text/csv");
    res.fDemo = true;
  });

  // sBindF returns empty text on success and the reason otherwise; a failure ends the run with 1,
  // after all routes were set up.
  if (const std::string sWhy = xSvr.sBindF(sBind.toStdString(), iPort); !sWhy.empty()) {
    std::fprintf(stderr, "quorvane-quoted: cannot listen on %s:%d: %s\n", sBind.toUtf8().constData(), iPort, sWhy.c_str());
    return 1;
  }
  std::fprintf(stderr, "quorvane-quoted listening on %s:%d\n", sBind.toUtf8().constData(), iPort);
  xSvr.Run();
  std::fprintf(stderr, "quorvane-quoted stopped\n");
  return 0;
}

// The real program with 20 rates x 5 years stored: time from process start
// until both charts are built (the log line that follows their rebuild), and
// peak memory with 50 rates x 5 years loaded.
#include "BenchData.h"
#include <algorithm>
#include "KxConsole.h"
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>
#include <QFileInfo>

namespace {

// nRates in the tree with iYears of closes each, in a catalogue of
// nCatalogue rates (at least the tree's)
QString DataHomeF(const QString& sHome, int nRates, int iYears = 5, int nCatalogue = 0) {
  const QString sDir = sHome + "/Brellwick/Quorvane";
  QDir().mkpath(sDir);
  const QString sDb = sDir + "/Quorvane.db3";
  BigCatalogueCreateP(sDb, std::max(nRates, nCatalogue));
  DemoTreeStoreP(sDb, nRates, {}, iYears);
  return sHome;
}

struct TRun {
  double dStartMs = -1;
  long iPeakKb = -1;
};

// The bare reference process on the same data: time to "drawn" on its
// standard output, and its peak memory a second later.
TRun BareRunF(const QString& sHome, int nRates) {
  TRun r;
  QProcess p;
  QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
  e.insert("QT_QPA_PLATFORM", "offscreen");
  p.setProcessEnvironment(e);
  QElapsedTimer t;
  t.start();
  p.start(QStringLiteral(QVN_BUILD_DIR "/bench/bench_bare"), {sHome + "/Brellwick/Quorvane/Quorvane.db3", QString::number(nRates)});
  if (p.waitForReadyRead(30000)) r.dStartMs = t.nsecsElapsed() / 1e6;
  QThread::msleep(1000);
  QFile s(QStringLiteral("/proc/%1/status").arg(p.processId()));
  if (s.open(QIODevice::ReadOnly))
    for (const QByteArray& l : s.readAll().split('\n'))
      if (l.startsWith("VmHWM:")) r.iPeakKb = l.mid(6).trimmed().split(' ')[0].toLong();
  p.terminate();
  p.waitForFinished(15000);
  return r;
}

TRun RunF(const QString& sHome) {
  TRun r;
  const QString sLog = sHome + "/Brellwick/Quorvane/quorvane.log";
  QFile::remove(sLog);  // the previous run's lines must not count
  // woken by the kernel when the log grows, like the bare process' pipe: a
  // poll of the file every half millisecond would take processor time from
  // the process it measures
  const int iNotify = inotify_init1(IN_CLOEXEC);
  inotify_add_watch(iNotify, QFileInfo(sLog).path().toLocal8Bit().constData(), IN_MODIFY | IN_CREATE);
  QProcess p;
  QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
  e.insert("XDG_DATA_HOME", sHome);
  e.insert("QT_QPA_PLATFORM", "offscreen");
  p.setProcessEnvironment(e);
  QElapsedTimer t;
  t.start();
  p.start(QStringLiteral(QVN_BUILD_DIR "/quorvane"), {"/log2disk"});
  QFile f(sLog);
  QByteArray xSeen;
  while (t.elapsed() < 30000) {
    pollfd xPoll{iNotify, POLLIN, 0};
    if (::poll(&xPoll, 1, 1000) <= 0) continue;
    char aEvents[4096];
    if (::read(iNotify, aEvents, sizeof aEvents) <= 0) continue;
    if (!f.isOpen() && !f.open(QIODevice::ReadOnly)) continue;
    xSeen += f.readAll();  // what was added since the last read
    if (xSeen.contains("ChangedTree=0")) {
      r.dStartMs = t.nsecsElapsed() / 1e6;
      break;
    }
  }
  ::close(iNotify);
  QThread::msleep(1000);  // drawn and settled
  QFile s(QStringLiteral("/proc/%1/status").arg(p.processId()));
  if (s.open(QIODevice::ReadOnly))
    for (const QByteArray& l : s.readAll().split('\n'))
      if (l.startsWith("VmHWM:")) r.iPeakKb = l.mid(6).trimmed().split(' ')[0].toLong();
  ::kill(static_cast<pid_t>(p.processId()), SIGTERM);
  p.waitForFinished(15000);
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication xApp(argc, argv);
  KxConsoleInitP({"bench"});
  // bench_startup --data DIR: only the data homes, kept for a profiler
  // (XDG_DATA_HOME=DIR/20x5 or DIR/200x30 quorvane /log2disk)
  if (const QStringList xArgs = xApp.arguments(); xArgs.size() == 3 && xArgs[1] == QStringLiteral("--data")) {
    for (const auto& [sName, nRates, iYears] : {std::tuple{"20x5", 20, 5}, {"200x30", 200, 30}}) {
      std::printf("%s\n", qPrintable(DataHomeF(xArgs[2] + u'/' + QLatin1String(sName), nRates, iYears)));
    }
    return 0;
  }
  QTemporaryDir x20, x50;
  const QString s20 = DataHomeF(x20.path(), 20), s50 = DataHomeF(x50.path(), 50);
  // ours and the bare process in turns, so that a busy moment of the machine
  // falls on both alike: the medians of n starts each (the file cache warmed first)
  const auto fnStarts = [](const QString& sHome, int n) {
    RunF(sHome);
    BareRunF(sHome, 20);
    std::vector<double> v, vBare;
    for (int i = 0; i < n; ++i) {
      v.push_back(RunF(sHome).dStartMs);
      vBare.push_back(BareRunF(sHome, 20).dStartMs);
    }
    std::sort(v.begin(), v.end());
    std::sort(vBare.begin(), vBare.end());
    return std::pair{v[n / 2], vBare[n / 2]};
  };
  const auto [dStart, dStartBare] = fnStarts(s20, 7);
  bool fMiss = fTableRowF("startup", "process start -> both charts built, 20 rates x 5 years", dStart, dStartBare, "ms",
                          TGoal::RatioAtMost, 1.1);
  // the same tree in a catalogue of 10,000 rates: the start reads the
  // tree's rates, not the catalogue (the bare process reads the same closes)
  QTemporaryDir xCat;
  const auto [dCat, dCatBare] = fnStarts(DataHomeF(xCat.path(), 20, 5, 10000), 5);
  fMiss |= fTableRowF("startupcat", "the same in a catalogue of 10,000 rates", dCat, dCatBare, "ms", TGoal::RatioAtMost, 1.1);
  const double dOurs = RunF(s50).iPeakKb / 1024.0, dBare = BareRunF(s50, 50).iPeakKb / 1024.0;
  fMiss |= fTableRowF("rss", "peak RSS, 50 rates x 5 years", dOurs, dBare, "MB", TGoal::RatioAtMost, 2);
  // at scale: 200 rates x 30 years (1.5 million closes), in turns, medians of three
  QTemporaryDir x200;
  const QString s200 = DataHomeF(x200.path(), 200, 30);
  RunF(s200);  // warm the file cache
  std::vector<TRun> vBig, vBigBare;
  for (int i = 0; i < 3; ++i) {
    vBig.push_back(RunF(s200));
    vBigBare.push_back(BareRunF(s200, 200));
  }
  const auto Median = [](std::vector<TRun> x, auto fnOf) {
    std::vector<double> d;
    for (const TRun& r : x) d.push_back(fnOf(r));
    std::sort(d.begin(), d.end());
    return d[d.size() / 2];
  };
  const auto fnStart = [](const TRun& r) { return r.dStartMs; };
  const auto fnPeak = [](const TRun& r) { return r.iPeakKb / 1024.0; };
  fMiss |= fTableRowF("startup200", "process start -> both charts built, 200 rates x 30 years", Median(vBig, fnStart),
                      Median(vBigBare, fnStart), "ms", TGoal::RatioAtMost, 1.0);
  fMiss |= fTableRowF("rss200", "peak RSS, 200 rates x 30 years", Median(vBig, fnPeak), Median(vBigBare, fnPeak), "MB",
                      TGoal::RatioAtMost, 1.5);
  return fMiss ? 1 : 0;
}

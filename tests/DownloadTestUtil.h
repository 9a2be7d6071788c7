#pragma once
// Settings files that point the quote sources at a test server, and waiting
// until no download is left running or queued.
#include "HttpData.h"
#include "DataMain.h"
#include "IniFile.h"
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <functional>

inline QString sLoopbackUrlF(int iPort) { return QStringLiteral("http://127.0.0.1:%1").arg(iPort); }

// Writes the settings file with both base addresses (the CSV service's
// defaults to the quote server's) and any further "Key=value" lines.
inline void SourcesIniWriteP(const QString& sFile, const QString& sOwnUrl, const QString& sCsvUrl = {},
                             const QStringList& xMore = {}) {
  QFile f(sFile);
  f.open(QIODevice::WriteOnly | QIODevice::Truncate);
  f.write(QStringLiteral("[Config]\nQuoteServerUrl=%1\nCsvServiceUrl=%2\n")
              .arg(sOwnUrl, sCsvUrl.isEmpty() ? sOwnUrl : sCsvUrl)
              .toUtf8());
  for (const QString& s : xMore) f.write((s + u'\n').toUtf8());
}

// The same, made the settings of this process.
inline void SourcesIniUseP(const QString& sFile, const QString& sOwnUrl, const QString& sCsvUrl = {},
                           const QStringList& xMore = {}) {
  SourcesIniWriteP(sFile, sOwnUrl, sCsvUrl, xMore);
  delete xIni;
  xIni = new TIniFile(sFile);
}

// Lets the main thread run until no download has been left, nor queued, for a
// while; fnEachPass runs on every pass.
inline bool fDownloadsDoneF(int iMs = 20000, const std::function<void()>& fnEachPass = {}) {
  QElapsedTimer t;
  t.start();
  int iQuiet = 0;
  while (t.elapsed() < iMs) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    if (fnEachPass) fnEachPass();
    iQuiet = xHttpThreadList().isEmpty() && THttpData::iQueuedF() == 0 ? iQuiet + 1 : 0;
    if (iQuiet > 15) return true;
    QThread::msleep(5);
  }
  return false;
}

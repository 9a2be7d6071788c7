#pragma once
// Shared by the benchmarks: timing and a catalogue of many rates.
#include "Sqlite.h"
#include <QElapsedTimer>
#include <QFile>
#include <algorithm>
#include <cstdio>
#include <vector>

// Median of n runs of fn, in milliseconds.
template <class F>
double dMedianMsF(int n, F&& fn) {
  std::vector<double> v;
  for (int i = 0; i < n; ++i) {
    QElapsedTimer t;
    t.start();
    fn(i);
    v.push_back(t.nsecsElapsed() / 1e6);
  }
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

inline void PrintFigure(const char* sWhat, double dValue, const char* sUnit, const char* sTarget) {
  std::printf("%-58s %10.3f %-6s (target %s)\n", sWhat, dValue, sUnit, sTarget);
  std::fflush(stdout);
}

// A catalogue database with iCount rates made up like real ones.
inline void BigCatalogueCreateP(const QString& sPath, int iCount) {
  QFile::remove(sPath);
  TSqlConnection c;
  c.Params[QStringLiteral("Database")] = sPath;
  c.Open();
  QFile f(QStringLiteral(QVN_SOURCE_DIR "/resources/schema.sql"));
  f.open(QIODevice::ReadOnly);
  c.ExecScriptP(QString::fromUtf8(f.readAll()));
  c.ExecSql(QStringLiteral("create table QvnTree (Parent varchar(12), Rate integer, Name varchar(44), primary key (Parent, Rate))"));
  c.StartTransaction();
  TSqlStatement q(c, QStringLiteral("insert into Rate (Rate, ISIN, Description, Symbol, Market, Currency, Sector, Active, "
                                    "KgvE, DivE) values (:r, :i, :d, :s, 'DE', 'E', :sec, 1, :k, :v)"));
  const char* aWords[] = {"Global", "Euro", "Tech", "Energy", "Bank", "Invest", "Holding", "Pharma", "Motor", "Chemie"};
  for (int i = 1; i <= iCount; ++i) {
    q.BindInt(QStringLiteral("r"), i);
    q.BindText(QStringLiteral("i"), QStringLiteral("DE%1").arg(i, 10, 10, QChar(u'0')));
    q.BindText(QStringLiteral("d"), QStringLiteral("%1 %2 %3 AG").arg(aWords[i % 10], aWords[(i / 10) % 10]).arg(i));
    q.BindText(QStringLiteral("s"), QStringLiteral("S%1").arg(i));
    q.BindText(QStringLiteral("sec"), QString::fromLatin1(aWords[(i / 100) % 10]));
    q.BindDouble(QStringLiteral("k"), 10.0 + i % 17 * 0.25);
    q.BindDouble(QStringLiteral("v"), 1.5 + i % 7 * 0.125);
    q.Execute();
  }
  c.Commit();
}

#pragma once
// Shared by the benchmarks: timing and a catalogue of many rates.
#include "Sqlite.h"
#include <QElapsedTimer>
#include <QFile>
#include <algorithm>
#include <cstdio>
#include <string>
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

// The goal of a figure: a ratio to its raw reference at most or at least
// dGoal, or the figure itself below dGoal.
enum class TGoal { RatioAtMost, RatioAtLeast, Below };

// One row of the table bench/run.sh prints (a line "ROW<tab>key<tab>figure<tab>
// ours<tab>raw<tab>ratio<tab>goal"); dRaw <= 0 when there is no raw reference.
// True when the figure misses its goal by more than half of it, so that a
// bench can end with a non-zero code on a clear regression.
inline bool fTableRowF(const char* sKey, const char* sFigure, double dOurs, double dRaw, const char* sUnit, TGoal eGoal,
                       double dGoal) {
  auto sNum = [](double v) {
    char s[32];
    std::snprintf(s, sizeof s, v >= 1000 ? "%.0f" : v >= 10 ? "%.1f" : "%.2f", v);
    return std::string(s);
  };
  const double dRatio = dRaw > 0 ? dOurs / dRaw : 0;
  const std::string sOurs = sNum(dOurs) + " " + sUnit, sRaw = dRaw > 0 ? sNum(dRaw) + " " + sUnit : "-";
  char sRatio[32] = "-";
  if (dRaw > 0) std::snprintf(sRatio, sizeof sRatio, "%.2fx", dRatio);
  char sGoal[48];
  bool fMiss = false;
  switch (eGoal) {
    case TGoal::RatioAtMost:
      std::snprintf(sGoal, sizeof sGoal, "<= %.1fx", dGoal);
      fMiss = dRatio > dGoal * 1.5;
      break;
    case TGoal::RatioAtLeast:
      std::snprintf(sGoal, sizeof sGoal, ">= %.1fx", dGoal);
      fMiss = dRatio < dGoal * 0.5;
      break;
    case TGoal::Below:
      std::snprintf(sGoal, sizeof sGoal, "< %s %s", sNum(dGoal).c_str(), sUnit);
      fMiss = dOurs > dGoal * 1.5;
      break;
  }
  std::printf("ROW\t%s\t%s\t%s\t%s\t%s\t%s\n", sKey, sFigure, sOurs.c_str(), sRaw.c_str(), sRatio, sGoal);
  std::fflush(stdout);
  if (fMiss) std::fprintf(stderr, "%s misses its goal (%s) by more than half\n", sFigure, sGoal);
  return fMiss;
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

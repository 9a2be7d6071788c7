#pragma once
// Stored quotes for benchmarks: iYears (five unless said) of the quote server's demo series
// for rates 1..n of a catalogue made by BigCatalogueCreateP, and a tree of them.
#include "BenchUtil.h"
#include "DateTime.h"
#include "QuoteSource.h"

inline void DemoTreeStoreP(const QString& sDb, int nRates, const QStringList& xNames = {}, int iYears = 5) {
  TSqlConnection c;
  c.Params["Database"] = sDb;
  c.StartTransaction();
  TSqlStatement q(c, "insert into RateValue (Rate, Date, Close) values (:r, :d, :c)");
  TSqlStatement t(c, "insert into QvnTree values ('', :r, :n)");
  const TDateTime dtNow = Date();
  for (int r = 1; r <= nRates; ++r) {
    for (const TQuote& x : TQuoteSource::DemoSeriesF(QStringLiteral("DE%1").arg(r, 10, 10, QChar(u'0')), IncMonth(dtNow, -12 * iYears), dtNow)) {
      q.BindInt("r", r);
      q.BindText("d", sDateToIsoF(x.dt));
      q.BindDouble("c", x.dClose);
      q.Execute();
    }
    t.BindInt("r", r);
    t.BindText("n", r <= xNames.size() ? xNames[r - 1] : QStringLiteral("Rate %1").arg(r));
    t.Execute();
  }
  c.ExecSql(QStringLiteral("update Rate set DateMin = '2000-01-03', DateMax = '%1'").arg(sDateToIsoF(dtNow)));  // nothing due
  c.Commit();
}

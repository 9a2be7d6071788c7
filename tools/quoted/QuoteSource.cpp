#include "QuoteSource.h"
#include "QuoteFile.h"
#include "Sqlite.h"
#include <QFile>
#include <QFileInfo>
#include <cmath>

namespace {

void StoreOpenP(TSqlConnection& c, const QString& sStore) {
  c.Params[QStringLiteral("Database")] = sStore;
  c.Params[QStringLiteral("BusyTimeout")] = QStringLiteral("5000");
  c.Open();
  c.ExecSql(QStringLiteral("create table if not exists Quote (Key text not null, Date text not null, Open real, High real, "
                           "Low real, Close real, Volume integer, AdjClose real, primary key (Key, Date))"));
}

quint64 SplitMix64(quint64& x) {
  quint64 z = (x += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

double dUniformF(quint64& xState) { return (SplitMix64(xState) >> 11) * (1.0 / 9007199254740992.0); }

quint64 SeedOfF(const QString& s) {
  quint64 h = 1469598103934665603ull;  // FNV-1a
  for (char c : s.toUtf8()) {
    h ^= static_cast<unsigned char>(c);
    h *= 1099511628211ull;
  }
  return h;
}

}  // namespace

int TQuoteSource::ImportCsvP(const QString& sStore, const QString& sKey, const QString& sCsvFile,
                             const std::function<void(const QString&)>& fnProblem) {
  QFile f(sCsvFile);
  if (!f.open(QIODevice::ReadOnly)) throw Exception(QStringLiteral("cannot read %1: %2").arg(sCsvFile, f.errorString()));
  const TQuoteFile r = QuoteFileReadF(f.readAll(), Date());
  if (!r.fOk()) throw Exception(sCsvFile + QStringLiteral(": ") + r.sError);
  if (r.xForm.fDateOrderNeeded && r.xForm.eDateOrder == TDateOrder::Open)
    throw Exception(sCsvFile + QStringLiteral(": its dates may be day/month or month/day and nothing in it tells which; "
                                              "nothing imported (write them as YYYY-MM-DD)"));
  for (const QString& s : r.xProblems) fnProblem(s);
  if (r.iUnreadable > r.xProblems.size())
    fnProblem(QStringLiteral("%1 more rows refused").arg(r.iUnreadable - r.xProblems.size()));
  TSqlConnection c;
  StoreOpenP(c, sStore);
  c.StartTransaction();
  // a key is one key whatever its letter case: the stored spelling is replaced
  TSqlStatement qDel(c, QStringLiteral("delete from Quote where Key = :k collate nocase and Date = :d"));
  TSqlStatement q(c, QStringLiteral("insert into Quote (Key, Date, Close, AdjClose) values (:k, :d, :c, :a)"));
  for (const TQuoteFileRow& x : r.vRows) {
    const QString sDay = sDateToIsoF(x.dt);
    qDel.BindText(QStringLiteral("k"), sKey);
    qDel.BindText(QStringLiteral("d"), sDay);
    qDel.Execute();
    q.BindText(QStringLiteral("k"), sKey);
    q.BindText(QStringLiteral("d"), sDay);
    q.BindDouble(QStringLiteral("c"), x.dClose);
    q.Bind(QStringLiteral("a"), std::isnan(x.dAdjClose) ? QVariant() : QVariant(x.dAdjClose));
    q.Execute();
  }
  c.Commit();
  return static_cast<int>(r.vRows.size());
}

void TQuoteSource::DemoLoadP(const QString& sCatalogue) {
  if (!QFileInfo::exists(sCatalogue)) throw Exception(QStringLiteral("no catalogue at ") + sCatalogue);
  TSqlConnection c;
  c.Params[QStringLiteral("Database")] = sCatalogue;
  c.Open();
  TSqlStatement q(c, QStringLiteral("select ISIN, Symbol, Market from Rate"));
  while (q.Step()) {
    const QString sIsin = q.Column(0).toString().toUpper(), sSym = q.Column(1).toString(), sMkt = q.Column(2).toString();
    if (sIsin.isEmpty()) continue;
    xDemoKeys.insert(sIsin, sIsin);
    if (!sSym.isEmpty()) xDemoKeys.insert(sMkt.isEmpty() ? sSym : sSym + u'.' + sMkt, sIsin);
  }
}

QString TQuoteSource::DemoReferenceRatesF(TDateTime dtTo) {
  // each currency wandering a little each day and drawn back towards where
  // it stood (a few percent either way); the Cypriot pound only until it
  // gave way to the euro
  struct TWalk {
    const char* sCode;
    double dLevel;
    TDateTime dtEnd;
    double dLog = 0;
  };
  std::vector<TWalk> vWalk = {{"USD", 1.1, 0}, {"JPY", 140, 0}, {"CYP", 0.58, EncodeDate(2007, 12, 31)}, {"GBP", 0.8, 0},
                              {"CHF", 1.2, 0}, {"DKK", 7.45, 0}, {"SEK", 10, 0}, {"NOK", 9.5, 0}, {"CAD", 1.45, 0}, {"AUD", 1.6, 0}};
  quint64 xState = SeedOfF(QStringLiteral("reference rates"));
  QStringList xLines;
  for (TDateTime dt = EncodeDate(2000, 1, 3); dt <= std::min(std::trunc(dtTo), std::trunc(Now())); dt += 1) {
    if (DayOfWeek(dt) == 1 || DayOfWeek(dt) == 7) continue;
    QString s = sDateToIsoF(dt) + u',';
    for (TWalk& w : vWalk) {
      w.dLog = w.dLog * 0.999 + (dUniformF(xState) - 0.5) * 0.01;
      const double d = w.dLevel * std::exp(w.dLog);
      s += w.dtEnd > 0 && dt > w.dtEnd ? QStringLiteral("N/A") : QString::number(d, 'f', d < 10 ? 4 : 2);
      s += u',';
    }
    xLines << s;
  }
  QString sHead = QStringLiteral("Date,");
  for (const TWalk& w : vWalk) sHead += QString::fromLatin1(w.sCode) + u',';
  std::reverse(xLines.begin(), xLines.end());
  return sHead + u'\n' + xLines.join(u'\n') + u'\n';
}

std::vector<TQuote> TQuoteSource::DemoSeriesF(const QString& sSeed, TDateTime dtFrom, TDateTime dtTo) {
  std::vector<TQuote> v;
  const TDateTime dtOrigin = EncodeDate(2000, 1, 3);
  quint64 xState = SeedOfF(sSeed);
  double dPrice = 20.0 + dUniformF(xState) * 480.0;
  const double dDrift = (dUniformF(xState) - 0.4) * 0.0005;
  const double dVol = 0.008 + dUniformF(xState) * 0.014;
  const qint64 iBaseVolume = 1000 + static_cast<qint64>(dUniformF(xState) * 500000);
  const TDateTime dtLast = std::min(std::trunc(dtTo), std::trunc(Now()));
  for (TDateTime dt = dtOrigin; dt <= dtLast; dt += 1) {
    const int iDow = DayOfWeek(dt);
    if (iDow == 1 || iDow == 7) continue;  // weekends have no quotes
    // normal step from two uniforms (Box-Muller)
    const double u1 = std::max(dUniformF(xState), 1e-12), u2 = dUniformF(xState);
    const double z = std::sqrt(-2.0 * std::log(u1)) * std::cos(2 * M_PI * u2);
    const double dOpen = dPrice;
    dPrice = std::max(0.5, dPrice * std::exp(dDrift + dVol * z));
    if (dt < std::trunc(dtFrom)) continue;
    TQuote x;
    x.dt = dt;
    x.dOpen = std::round(dOpen * 100) / 100;
    x.dClose = std::round(dPrice * 100) / 100;
    x.dHigh = std::max(x.dOpen, x.dClose) + std::round(dPrice * dVol * 30) / 100;
    x.dLow = std::max(0.01, std::min(x.dOpen, x.dClose) - std::round(dPrice * dVol * 30) / 100);
    x.dAdjClose = x.dClose;
    x.iVolume = iBaseVolume + static_cast<qint64>(std::fabs(z) * iBaseVolume);
    v.push_back(x);
  }
  return v;
}

std::optional<std::vector<TQuote>> TQuoteSource::QuotesF(const QString& sKey, TDateTime dtFrom, TDateTime dtTo) const {
  if (!sStoreFile.isEmpty() && QFileInfo::exists(sStoreFile)) {
    TSqlConnection c;
    StoreOpenP(c, sStoreFile);
    TSqlStatement xHas(c, QStringLiteral("select 1 from Quote where Key = :k collate nocase limit 1"));
    xHas.BindText(QStringLiteral("k"), sKey);
    if (xHas.Step()) {
      xHas.Reset();
      TSqlStatement q(c, QStringLiteral("select Date, Open, High, Low, Close, Volume, AdjClose from Quote where Key = :k "
                                        "collate nocase and Date between :a and :b order by Date"));
      q.BindText(QStringLiteral("k"), sKey);
      q.BindText(QStringLiteral("a"), sDateToIsoF(dtFrom));
      q.BindText(QStringLiteral("b"), sDateToIsoF(dtTo));
      std::vector<TQuote> v;
      while (q.Step()) {
        TQuote x;
        // a row of an older store whose day or close does not read is not served
        if (!TryIsoToDateTime(q.Column(0).toString(), x.dt) || q.Column(4).isNull()) continue;
        x.dClose = q.Column(4).toDouble();
        // a file that gave only closes: the day's other prices are its close
        const auto dOr = [&](int i) { return q.Column(i).isNull() ? x.dClose : q.Column(i).toDouble(); };
        x.dOpen = dOr(1);
        x.dHigh = dOr(2);
        x.dLow = dOr(3);
        x.iVolume = q.Column(5).toLongLong();
        x.dAdjClose = dOr(6);
        v.push_back(x);
      }
      return v;
    }
  }
  const auto it = xDemoKeys.constFind(sKey);
  const auto itUpper = it == xDemoKeys.cend() ? xDemoKeys.constFind(sKey.toUpper()) : it;
  if (itUpper == xDemoKeys.cend()) return std::nullopt;
  return DemoSeriesF(itUpper.value(), dtFrom, dtTo);
}

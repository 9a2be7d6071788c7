#include "QuoteSource.h"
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

int TQuoteSource::ImportCsvP(const QString& sStore, const QString& sKey, const QString& sCsvFile) {
  QFile f(sCsvFile);
  if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) throw Exception(QStringLiteral("cannot read ") + sCsvFile);
  const QStringList xLines = QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
  if (xLines.isEmpty()) return 0;
  const QStringList xHead = xLines[0].trimmed().split(u',');
  auto col = [&](const char* s) { return xHead.indexOf(QString::fromLatin1(s)); };
  const int iD = col("Date"), iO = col("Open"), iH = col("High"), iL = col("Low"), iC = col("Close"), iV = col("Volume"),
            iA = col("Adj Close");
  if (iD < 0 || iC < 0) throw Exception(QStringLiteral("no Date and Close columns in ") + sCsvFile);
  TSqlConnection c;
  StoreOpenP(c, sStore);
  c.StartTransaction();
  TSqlStatement q(c, QStringLiteral("insert or replace into Quote values (:k, :d, :o, :h, :l, :c, :v, :a)"));
  int n = 0;
  for (qsizetype i = 1; i < xLines.size(); ++i) {
    const QStringList x = xLines[i].trimmed().split(u',');
    if (x.size() != xHead.size() || x[iC] == u"null") continue;
    auto num = [&](int k) { return k >= 0 && x[k] != u"null" ? QVariant(x[k].toDouble()) : QVariant(); };
    q.BindText(QStringLiteral("k"), sKey);
    q.BindText(QStringLiteral("d"), x[iD]);
    q.Bind(QStringLiteral("o"), num(iO));
    q.Bind(QStringLiteral("h"), num(iH));
    q.Bind(QStringLiteral("l"), num(iL));
    q.Bind(QStringLiteral("c"), num(iC));
    q.Bind(QStringLiteral("v"), iV >= 0 ? QVariant(x[iV].toLongLong()) : QVariant());
    q.Bind(QStringLiteral("a"), num(iA));
    q.Execute();
    ++n;
  }
  c.Commit();
  return n;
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
    TSqlStatement xHas(c, QStringLiteral("select 1 from Quote where Key = :k limit 1"));
    xHas.BindText(QStringLiteral("k"), sKey);
    if (xHas.Step()) {
      xHas.Reset();
      TSqlStatement q(c, QStringLiteral("select Date, Open, High, Low, Close, Volume, AdjClose from Quote where Key = :k "
                                        "and Date between :a and :b order by Date"));
      q.BindText(QStringLiteral("k"), sKey);
      q.BindText(QStringLiteral("a"), sDateToIsoF(dtFrom));
      q.BindText(QStringLiteral("b"), sDateToIsoF(dtTo));
      std::vector<TQuote> v;
      while (q.Step()) {
        TQuote x;
        TryIsoToDateTime(q.Column(0).toString(), x.dt);
        x.dOpen = q.Column(1).toDouble();
        x.dHigh = q.Column(2).toDouble();
        x.dLow = q.Column(3).toDouble();
        x.dClose = q.Column(4).toDouble();
        x.iVolume = q.Column(5).toLongLong();
        x.dAdjClose = q.Column(6).isNull() ? x.dClose : q.Column(6).toDouble();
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

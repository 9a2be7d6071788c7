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
  // an older catalogue has no currency letters: its rates stand at euro levels
  bool fCurrency = false;
  for (TSqlStatement qCols(c, QStringLiteral("pragma table_info(Rate)")); qCols.Step();)
    fCurrency = fCurrency || qCols.Column(1).toString().compare(QStringLiteral("Currency"), Qt::CaseInsensitive) == 0;
  TSqlStatement q(c, fCurrency ? QStringLiteral("select ISIN, Symbol, Market, Currency, Sector from Rate")
                               : QStringLiteral("select ISIN, Symbol, Market, null, null from Rate"));
  while (q.Step()) {
    const QString sIsin = q.Column(0).toString().toUpper(), sSym = q.Column(1).toString(), sMkt = q.Column(2).toString();
    if (sIsin.isEmpty()) continue;
    xDemoKeys.insert(sIsin, sIsin);
    const QString sCur = q.Column(3).toString().trimmed().toUpper();
    // an index stands in points, whatever its currency
    const bool fIndex = q.Column(4).toString().trimmed().compare(QStringLiteral("Index"), Qt::CaseInsensitive) == 0;
    xDemoCurrency.insert(sIsin, fIndex ? QChar(u'I') : sCur.isEmpty() ? QChar(u'E') : sCur[0]);
    if (!sSym.isEmpty()) xDemoKeys.insert(sMkt.isEmpty() ? sSym : sSym + u'.' + sMkt, sIsin);
  }
}

QString TQuoteSource::DemoReferenceRatesF(TDateTime dtTo) {
  // Each currency follows its rough path of these years (units per euro at
  // the start of the years named, in between evenly on a log scale) with a
  // little noise of its own drawn back towards it; the krone is pegged, the
  // Cypriot pound ends when it gave way to the euro.
  struct TWalk {
    const char* sCode;
    std::vector<std::pair<int, double>> vPath;  // year, units per euro
    double dNoise;
    TDateTime dtEnd = 0;
    double dLog = 0;
  };
  std::vector<TWalk> vWalk = {
      {"USD", {{2000, 1.01}, {2004, 1.25}, {2008, 1.47}, {2012, 1.29}, {2015, 1.11}, {2018, 1.18}, {2022, 1.05}, {2024, 1.08}, {2026, 1.16}}, 0.01},
      {"JPY", {{2000, 103}, {2004, 134}, {2008, 152}, {2012, 103}, {2015, 134}, {2018, 130}, {2022, 138}, {2024, 163}, {2026, 172}}, 0.01},
      {"CYP", {{2000, 0.574}, {2008, 0.5853}}, 0.0005, EncodeDate(2007, 12, 31)},
      {"GBP", {{2000, 0.62}, {2004, 0.68}, {2008, 0.80}, {2012, 0.81}, {2015, 0.73}, {2018, 0.88}, {2022, 0.85}, {2024, 0.85}, {2026, 0.87}}, 0.006},
      {"CHF", {{2000, 1.60}, {2004, 1.54}, {2008, 1.59}, {2012, 1.21}, {2015, 1.07}, {2018, 1.15}, {2022, 1.00}, {2024, 0.95}, {2026, 0.93}}, 0.005},
      {"DKK", {{2000, 7.44}, {2026, 7.46}}, 0.0003},
      {"SEK", {{2000, 8.45}, {2004, 9.12}, {2008, 9.62}, {2012, 8.70}, {2015, 9.35}, {2018, 10.26}, {2022, 10.63}, {2024, 11.43}, {2026, 11.0}}, 0.006},
      {"NOK", {{2000, 8.11}, {2004, 8.37}, {2008, 8.22}, {2012, 7.47}, {2015, 8.95}, {2018, 9.60}, {2022, 10.10}, {2024, 11.63}, {2026, 11.7}}, 0.006},
      {"CAD", {{2000, 1.37}, {2004, 1.62}, {2008, 1.56}, {2012, 1.28}, {2015, 1.42}, {2018, 1.53}, {2022, 1.37}, {2024, 1.48}, {2026, 1.61}}, 0.008},
      {"AUD", {{2000, 1.59}, {2004, 1.69}, {2008, 1.74}, {2012, 1.24}, {2015, 1.48}, {2018, 1.58}, {2022, 1.52}, {2024, 1.64}, {2026, 1.77}}, 0.008}};
  const auto dPathF = [](const TWalk& w, TDateTime dt) {
    const double dYear = 1900 + (dt - EncodeDate(1900, 1, 1)) / 365.2425;
    const auto& v = w.vPath;
    if (dYear <= v.front().first) return v.front().second;
    for (size_t i = 1; i < v.size(); ++i)
      if (dYear < v[i].first) {
        const double t = (dYear - v[i - 1].first) / (v[i].first - v[i - 1].first);
        return std::exp(std::log(v[i - 1].second) * (1 - t) + std::log(v[i].second) * t);
      }
    return v.back().second;
  };
  quint64 xState = SeedOfF(QStringLiteral("reference rates"));
  QStringList xLines;
  for (TDateTime dt = EncodeDate(2000, 1, 3); dt <= std::min(std::trunc(dtTo), std::trunc(Now())); dt += 1) {
    if (DayOfWeek(dt) == 1 || DayOfWeek(dt) == 7) continue;
    QString s = sDateToIsoF(dt) + u',';
    for (TWalk& w : vWalk) {
      w.dLog = w.dLog * 0.98 + (dUniformF(xState) - 0.5) * w.dNoise;
      const double d = dPathF(w, dt) * std::exp(w.dLog);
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

std::vector<TQuote> TQuoteSource::DemoSeriesF(const QString& sSeed, TDateTime dtFrom, TDateTime dtTo, QChar cCurrency) {
  // Where the rate stands at the start of 2026, by the currency of its
  // catalogue entry: shares in pence, kroner or yen at the levels they have.
  const auto [dLow, dHigh] = [cCurrency]() -> std::pair<double, double> {
    switch (cCurrency.unicode()) {
      case u'P': return {150, 4000};   // pence
      case u'K': return {80, 2000};    // Danish kroner
      case u'S': return {40, 500};     // Swedish kronor
      case u'Y': return {800, 12000};  // yen
      case u'I': return {3000, 25000};  // an index, in points
      case u'U': return {20, 450};
      case u'F': return {20, 400};
      default: return {12, 250};
    }
  }();
  const TDateTime dtOrigin = EncodeDate(2000, 1, 3), dtAnchor = EncodeDate(2026, 1, 2);
  quint64 xState = SeedOfF(sSeed);
  const double dLevel = std::exp(std::log(dLow) + dUniformF(xState) * (std::log(dHigh) - std::log(dLow)));
  const double dDrift = (dUniformF(xState) - 0.4) * 0.0005;
  const double dVol = 0.008 + dUniformF(xState) * 0.014;
  const qint64 iBaseVolume = 1000 + static_cast<qint64>(dUniformF(xState) * 500000);
  // a yearly payout (one in five pays none) of 0.5 to 4.5 % on a business
  // day between March and June: the closes drop by it, the adjusted closes
  // before it are lowered by it, so that total return shows it
  const bool fPays = dUniformF(xState) >= 0.2;
  const double dYield = !fPays || cCurrency == u'I' ? 0 : 0.005 + dUniformF(xState) * 0.04;  // a performance index pays into itself
  const int iPayMonth = 3 + static_cast<int>(dUniformF(xState) * 4), iPayDay = 1 + static_cast<int>(dUniformF(xState) * 27);
  // The whole path from 2000 up to today (and past the anchor day), whatever
  // range is asked for: a day's close is the same in every reply, and its
  // adjusted close counts every payout up to today, as a real source's does.
  struct TStep {
    TDateTime dt;
    double dOpen, dClose, dSpread;
    qint64 iVolume;
  };
  std::vector<TStep> vPath;
  // a trend (the payouts made up for: shares that pay fall by what they pay)
  // and a move about it that is drawn back towards it, so that no demo rate
  // wanders off to a level no share has
  double dTrend = 0, dMove = 0, dPaid = 0, dLog = 0, dAnchorLog = 0;
  bool fPaidThisYear = false;
  int iYear = 0;
  std::vector<std::pair<size_t, double>> vPayouts;  // step index, factor (1 - yield)
  const TDateTime dtEnd = std::max(std::trunc(Now()), dtAnchor);
  for (TDateTime dt = dtOrigin; dt <= dtEnd; dt += 1) {
    const int iDow = DayOfWeek(dt);
    if (iDow == 1 || iDow == 7) continue;  // weekends have no quotes
    int y = 0, m = 0, d = 0;
    DecodeDate(dt, y, m, d);
    if (y != iYear) iYear = y, fPaidThisYear = false;
    // normal step from two uniforms (Box-Muller)
    const double u1 = std::max(dUniformF(xState), 1e-12), u2 = dUniformF(xState);
    const double z = std::sqrt(-2.0 * std::log(u1)) * std::cos(2 * M_PI * u2);
    const double dOpenLog = dLog;
    if (dYield > 0 && !fPaidThisYear && (m > iPayMonth || (m == iPayMonth && d >= iPayDay))) {
      fPaidThisYear = true;
      vPayouts.emplace_back(vPath.size(), 1 - dYield);
      dPaid += std::log(1 - dYield);
    }
    dTrend += dDrift + dYield / 252;
    dMove = dMove * 0.998 + dVol * z;
    dLog = dTrend + dMove + dPaid;
    if (dt <= dtAnchor) dAnchorLog = dLog;
    vPath.push_back({dt, dOpenLog, dLog, dVol * 0.3, iBaseVolume + static_cast<qint64>(std::fabs(z) * iBaseVolume)});
  }
  const double dScale = dLevel / std::exp(dAnchorLog);
  std::vector<TQuote> v;
  double dAdjFactor = 1;
  auto itPay = vPayouts.rbegin();
  for (size_t k = vPath.size(); k-- > 0;) {
    // payouts after this day lower its adjusted close
    while (itPay != vPayouts.rend() && itPay->first > k) dAdjFactor *= (itPay++)->second;
    const TStep& s = vPath[k];
    if (s.dt < std::trunc(dtFrom) || s.dt > std::trunc(dtTo)) continue;
    const double dPrice = std::max(0.01, dScale * std::exp(s.dClose));
    TQuote x;
    x.dt = s.dt;
    x.dOpen = std::max(0.01, std::round(dScale * std::exp(s.dOpen) * 100) / 100);
    x.dClose = std::round(dPrice * 100) / 100;
    const double dSpread = std::round(dPrice * s.dSpread * 100) / 100;
    x.dHigh = std::max(x.dOpen, x.dClose) + dSpread;
    x.dLow = std::max(0.01, std::min(x.dOpen, x.dClose) - dSpread);
    x.dAdjClose = std::round(x.dClose * dAdjFactor * 10000) / 10000;
    x.iVolume = s.iVolume;
    v.push_back(x);
  }
  std::reverse(v.begin(), v.end());
  return v;
}

std::optional<std::vector<TQuote>> TQuoteSource::QuotesF(const QString& sKey, TDateTime dtFrom, TDateTime dtTo, bool* pDemo) const {
  if (pDemo) *pDemo = false;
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
  if (pDemo) *pDemo = true;
  return DemoSeriesF(itUpper.value(), dtFrom, dtTo, xDemoCurrency.value(itUpper.value(), u'E'));
}

/*
 * Builds one check row per rate from its stored closes and origin records, then turns the rows
 * into table cells and CSV text. QuoteCheckF reuses four prepared statements for each ISIN,
 * resetting each after use, and collects each rate's closes in one pass. MovesF names the largest
 * jumps between neighbouring closes. A second loop counts, per market, the days on which rates
 * have a close and reports each rate's weekdays it lacks. QuoteCheckColumnsF and QuoteCheckCellsF
 * must give the same twelve columns in the same order.
 */
#include "QuoteCheck.h"
#include "KxFileWrite.h"
#include "Currencies.h"
#include "HttpData.h"
#include "Restatement.h"
#include <QHash>
#include <QSet>
#include <algorithm>
#include <cmath>

namespace {
constexpr int iDaysNamed = 5;
constexpr int iMovesNamed = 3;

bool fWeekdayF(qint64 iDay) { return DayOfWeek(static_cast<double>(iDay)) != 1 && DayOfWeek(static_cast<double>(iDay)) != 7; }

// The moves beyond the limit, the largest first, in words.
QStringList MovesF(const std::vector<std::pair<qint64, double>>& v) {
  struct TMove {
    qint64 iDay;
    double dBefore, dAfter;
  };
  std::vector<TMove> x;
  // A move needs a positive close before it. For example, 100 followed by 60 gives 60/100 − 1 =
  // −0.40, which is beyond 0.35, so it is named as "-40.0 %".
  for (size_t i = 1; i < v.size(); ++i)
    if (v[i - 1].second > 0 && std::fabs(v[i].second / v[i - 1].second - 1) > dQuoteCheckMove)
      x.push_back({v[i].first, v[i - 1].second, v[i].second});
  // Moves are ranked by the size of the log ratio, so rises and falls count alike. A fall to a
  // tenth (ln 10 ≈ 2.30) outranks a doubling (ln 2 ≈ 0.69), a drop to 0 or below ranks highest,
  // and stable_sort keeps equal sizes in day order.
  auto fnSize = [](const TMove& m) { return std::fabs(std::log(m.dAfter > 0 ? m.dAfter / m.dBefore : 1e-9)); };
  std::stable_sort(x.begin(), x.end(), [&](const TMove& a, const TMove& b) { return fnSize(a) > fnSize(b); });
  QStringList xWords;
  for (size_t i = 0; i < x.size() && i < iMovesNamed; ++i) {
    QString s = QStringLiteral("%1: %2 %").arg(sDateToIsoF(static_cast<double>(x[i].iDay)))
                    .arg(QString::number((x[i].dAfter / x[i].dBefore - 1) * 100, 'f', 1));
    int iNew = 0, iOld = 0;
    if (fSplitRatioF(x[i].dBefore, x[i].dAfter, iNew, iOld)) s += QStringLiteral(" (like a %1)").arg(sSplitKindF(iNew, iOld));
    xWords << s;
  }
  // Moves beyond the three named are only counted: five moves give three lines and "2 more".
  if (x.size() > iMovesNamed) xWords << QStringLiteral("%1 more").arg(x.size() - iMovesNamed);
  return xWords;
}
}  // namespace

std::vector<TQuoteCheckRow> QuoteCheckF(TSqlConnection& xConn, const QStringList& xIsins, TDateTime dtToday) {
  const qint64 iToday = static_cast<qint64>(std::trunc(dtToday));
  // Recent days are those after iToday − 365.
  const qint64 iYearAgo = iToday - 365;
  TSqlStatement qRate(xConn, QStringLiteral("select r.Rate, r.Description, coalesce(r.Market, ''), r.Currency, c.Currency "
                                            "from Rate r left join QvnRateCurrency c on c.Rate = r.Rate where r.ISIN = :isin"));
  TSqlStatement qCloses(xConn, QStringLiteral("select Date, Close from RateValue where Rate = :r and Close is not null order by Date"));
  TSqlStatement qOrigin(xConn, QStringLiteral("select Kind, Source, Day from QvnOrigin where Rate = :r order by Origin desc limit 1"));
  TSqlStatement qNotes(xConn, QStringLiteral("select Day, Note from QvnOrigin where Rate = :r and Note is not null order by Origin"));
  std::vector<TQuoteCheckRow> v;
  std::vector<QString> vMarket;
  std::vector<std::vector<qint64>> vRecent;  // each rate's close days of the last year, ascending
  for (const QString& sIsin : xIsins) {
    TQuoteCheckRow x;
    x.sIsin = sIsin;
    QString sMarket;
    qRate.BindText(QStringLiteral("isin"), sIsin);
    if (qRate.Step()) {
      x.iRate = qRate.Column(0).toInt();
      x.sName = qRate.Column(1).toString();
      sMarket = qRate.Column(2).toString();
      x.sCurrency = sRateCurrencyF(qRate.Column(3).toString(), qRate.Column(4).toString());
    }
    // Each statement is reset after use so that the next ISIN can bind and step it again.
    qRate.Reset();
    const int iRate = x.iRate;
    // An ISIN without a Rate row keeps iRate at 0, and the queries below run with that value.
    if (x.sCurrency.isEmpty()) x.sCurrency = QStringLiteral("?");
    qOrigin.BindInt(QStringLiteral("r"), iRate);
    if (qOrigin.Step())
      x.sSource = QStringLiteral("%1 %2 on %3").arg(qOrigin.Column(0).toString(), qOrigin.Column(1).toString(), qOrigin.Column(2).toString());
    qOrigin.Reset();
    qNotes.BindInt(QStringLiteral("r"), iRate);
    while (qNotes.Step()) x.xRestated << qNotes.Column(0).toString() + QStringLiteral(": ") + qNotes.Column(1).toString();
    qNotes.Reset();
    // the closes in one pass: a day that cannot be is no close here either
    std::vector<std::pair<qint64, double>> vCloses;
    std::vector<qint64> vYear;
    qCloses.BindInt(QStringLiteral("r"), iRate);
    while (qCloses.Step()) {
      double dt = 0;
      try {
        // A date that cannot be converted is skipped and not counted in iCloses.
        dt = qCloses.ColumnDateF(0);
      } catch (const EConvertError&) {
        continue;
      }
      // Days before 2 or after today + 1 are skipped too; because the test is negated, NaN is
      // dropped as well.
      if (!(dt >= 2 && dt <= dtToday + 1)) continue;
      const double d = qCloses.ColumnDoubleF(1);
      const qint64 iDay = static_cast<qint64>(dt);
      // Closes of 0 or below are counted but still kept, so they take part in the first day, the
      // last day and the moves.
      if (!(d > 0)) ++x.iNonPositive;
      vCloses.emplace_back(iDay, d);
      if (iDay > iYearAgo) vYear.push_back(iDay);
    }
    qCloses.Reset();
    x.iCloses = static_cast<int>(vCloses.size());
    if (!vCloses.empty()) {
      x.dtFirst = static_cast<double>(vCloses.front().first);
      x.dtLast = static_cast<double>(vCloses.back().first);
      x.fStale = THttpData::fStaleF(x.dtLast, dtToday);
    }
    x.xMoves = MovesF(vCloses);
    v.push_back(x);
    vMarket.push_back(sMarket);
    vRecent.push_back(std::move(vYear));
  }
  // business days of the last year on which other rates of the market have
  // a close and this one has none (between its first and last close)
  QHash<QString, QHash<qint64, int>> xMarketDays;  // market -> day -> rates with a close
  // Every recent close of every rate is counted, including the rate's own; rates without a market
  // share the empty key.
  for (size_t i = 0; i < v.size(); ++i)
    for (const qint64 d : vRecent[i]) ++xMarketDays[vMarket[i]][d];
  for (size_t i = 0; i < v.size(); ++i) {
    if (v[i].iCloses == 0) continue;
    const QHash<qint64, int>& xDays = xMarketDays[vMarket[i]];
    // The rate's own days are excluded through xOwn, because its own entries in xDays are no
    // evidence of a gap.
    const QSet<qint64> xOwn(vRecent[i].begin(), vRecent[i].end());
    std::vector<qint64> vMissing;
    // A day counts only if it is a weekday between the rate's first and last close, so a rate
    // quoted from a later start is not blamed for earlier days.
    for (auto it = xDays.cbegin(); it != xDays.cend(); ++it)
      if (it.value() > 0 && !xOwn.contains(it.key()) && fWeekdayF(it.key()) && it.key() >= static_cast<qint64>(v[i].dtFirst) &&
          it.key() <= static_cast<qint64>(v[i].dtLast))
        vMissing.push_back(it.key());
    // QHash iterates in no set order, so the days are sorted before the first iDaysNamed are
    // named.
    std::sort(vMissing.begin(), vMissing.end());
    v[i].iMissing = static_cast<int>(vMissing.size());
    for (size_t k = 0; k < vMissing.size() && k < iDaysNamed; ++k) v[i].xMissingDays << sDateToIsoF(static_cast<double>(vMissing[k]));
  }
  return v;
}

const QStringList& QuoteCheckColumnsF() {
  static const QStringList x = {QStringLiteral("Rate"),          QStringLiteral("ISIN"),
                                QStringLiteral("Source"),        QStringLiteral("Cur."),
                                QStringLiteral("First close"),   QStringLiteral("Last close"),
                                QStringLiteral("Closes"),        QStringLiteral("Days missing (last year)"),
                                QStringLiteral("Moves beyond 35 %"), QStringLiteral("Closes of 0 or below"),
                                QStringLiteral("Stale"),         QStringLiteral("Restated")};
  return x;
}

QStringList QuoteCheckCellsF(const TQuoteCheckRow& x) {
  const bool fAny = x.iCloses > 0;
  // Both dates are empty when no close is stored. Seven missing days with five named read "7 (d1,
  // …, d5, …)", where the last ellipsis marks the days not named.
  return {x.sName,
          x.sIsin,
          x.sSource,
          x.sCurrency,
          fAny ? sDateToIsoF(x.dtFirst) : QString(),
          fAny ? sDateToIsoF(x.dtLast) : QString(),
          QString::number(x.iCloses),
          x.iMissing == 0 ? QStringLiteral("0")
                          : QStringLiteral("%1 (%2%3)").arg(x.iMissing).arg(x.xMissingDays.join(QStringLiteral(", ")),
                                                            x.iMissing > x.xMissingDays.size() ? QStringLiteral(", \u2026") : QString()),
          x.xMoves.join(QStringLiteral("; ")),
          QString::number(x.iNonPositive),
          x.fStale ? QStringLiteral("stale") : QString(),
          x.xRestated.join(QStringLiteral("; "))};
}

QString sQuoteCheckCsvF(const std::vector<TQuoteCheckRow>& v) {
  QStringList xLines;
  QStringList xHead;
  // Each header and cell goes through sCsvFieldF, and every line, the last one included, ends in
  // LF.
  for (const QString& s : QuoteCheckColumnsF()) xHead << sCsvFieldF(s);
  xLines << xHead.join(u',');
  for (const TQuoteCheckRow& x : v) {
    QStringList xCells;
    for (const QString& s : QuoteCheckCellsF(x)) xCells << sCsvFieldF(s);
    xLines << xCells.join(u',');
  }
  return xLines.join(u'\n') + u'\n';
}

/*
 * Reads the chart API's JSON reply into rows of closes. ChartOfF parses the body down to its
 * "chart" object and sErrorTextF takes any error wording from it. ReplyRowsChartP then walks the
 * timestamp and close lists in step, turns each stamp into the exchange's local day with
 * meta.gmtoffset and hands each row to the sink. Splits are read with that same offset and sorted
 * oldest first. A reply of the wrong form raises Exception, while a reply naming its own error
 * raises EQuoteSourceError.
 */
#include "QuoteReplyChart.h"
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cmath>

namespace {
// The "chart reply: " prefix lets a caller's message name which reader refused the body.
[[noreturn]] void UnreadableP(const QString& sWhy) { throw Exception(QStringLiteral("chart reply: ") + sWhy); }

QJsonObject ChartOfF(const QByteArray& xBody) {
  QJsonParseError xErr{};
  const QJsonDocument xDoc = QJsonDocument::fromJson(xBody, &xErr);
  if (xErr.error != QJsonParseError::NoError) UnreadableP(xErr.errorString());
  // For a top-level array, xDoc.object() is empty, so such a reply also ends in the "no chart
  // object" failure.
  const QJsonValue v = xDoc.object().value(QStringLiteral("chart"));
  if (!v.isObject()) UnreadableP(QStringLiteral("no \"chart\" object"));
  return v.toObject();
}

QString sErrorTextF(const QJsonObject& xChart) {
  const QJsonValue v = xChart.value(QStringLiteral("error"));
  if (!v.isObject()) return {};
  const QJsonObject e = v.toObject();
  const QString sDesc = e.value(QStringLiteral("description")).toString();
  const QString sCode = e.value(QStringLiteral("code")).toString();
  // The description is preferred over the code. An error object with neither still gives non-empty
  // text, so it counts as a source error and is not passed over.
  return !sDesc.isEmpty() ? sDesc : !sCode.isEmpty() ? sCode : QStringLiteral("error without description");
}

// A whole number of seconds, or nothing.
bool fSecondsF(const QJsonValue& v, qint64& i) {
  if (!v.isDouble()) return false;
  const double d = v.toDouble();
  // Refuses NaN, infinity, fractions and magnitudes above 1e12, which keeps the cast below in
  // range; for example 1.5 gives false and leaves i unchanged. Split ratios are read through this
  // check as well.
  if (!std::isfinite(d) || d != std::trunc(d) || std::fabs(d) > 1e12) return false;
  i = static_cast<qint64>(d);
  return true;
}
// The splits of events.splits, oldest first. A split that does not read for
// certain (no whole date, a ratio that is no pair of positive whole numbers)
// makes the reply unreadable: a stored history is restated by it.
std::vector<TSplitEvent> SplitsOfF(const QJsonValue& vSplits, qint64 iOffset) {
  std::vector<TSplitEvent> v;
  // A reply without events.splits simply has no splits.
  if (vSplits.isUndefined() || vSplits.isNull()) return v;
  if (!vSplits.isObject()) UnreadableP(QStringLiteral("\"events.splits\" is no object"));
  const QJsonObject x = vSplits.toObject();
  // The keys only name a failing split; the order of the result comes from the sort below.
  for (auto it = x.begin(); it != x.end(); ++it) {
    const QJsonObject e = it.value().toObject();
    qint64 iStamp = 0, iNew = 0, iOld = 0;
    if (!fSecondsF(e.value(QStringLiteral("date")), iStamp) || !fSecondsF(e.value(QStringLiteral("numerator")), iNew) ||
        !fSecondsF(e.value(QStringLiteral("denominator")), iOld) || iNew <= 0 || iOld <= 0 || iNew > 100000 || iOld > 100000)
      UnreadableP(QStringLiteral("split %1 does not read").arg(it.key()));
    // The split's day uses the same offset as the closes, so it falls on the same day value as the
    // row it belongs to.
    v.push_back({dtExchangeDayF(iStamp, iOffset), static_cast<int>(iNew), static_cast<int>(iOld)});
  }
  std::sort(v.begin(), v.end(), [](const TSplitEvent& a, const TSplitEvent& b) { return a.dtDay < b.dtDay; });
  return v;
}
}  // namespace

QString sChartRequestF(const QString& sSymbol, TDateTime dtStart, TDateTime dtNow) {
  // trunc drops the time of day, so period1 is the start of dtStart's day; for example 45000.75
  // becomes 45000.0. period2 is the moment dtNow itself.
  const qint64 iFrom = DateTimeToQ(std::trunc(dtStart)).toSecsSinceEpoch();
  const qint64 iTo = DateTimeToQ(dtNow).toSecsSinceEpoch();
  return QStringLiteral("/v8/finance/chart/") + sQueryEncF(sSymbol) +
         QStringLiteral("?period1=%1&period2=%2&interval=1d&events=div,splits").arg(iFrom).arg(iTo);
}

QString sChartErrorF(const QByteArray& xBody) {
  try {
    // An unreadable body gives empty text instead of an exception, so the caller is left with the
    // status alone.
    return sErrorTextF(ChartOfF(xBody));
  } catch (const Exception&) {
    return {};
  }
}

void ReplyRowsChartP(const QByteArray& xBody, const TRowSink& fnRow, const TStopAsk& fnStop, TReplyMeta* pMeta) {
  const QJsonObject xChart = ChartOfF(xBody);
  // Checked before the result, so a reply that carries an error and results at once is a failure.
  if (const QString s = sErrorTextF(xChart); !s.isEmpty()) throw EQuoteSourceError(s);
  const QJsonArray xResults = xChart.value(QStringLiteral("result")).toArray();
  if (xResults.isEmpty() || !xResults[0].isObject()) UnreadableP(QStringLiteral("no result"));
  const QJsonObject xResult = xResults[0].toObject();
  const QJsonObject xMeta = xResult.value(QStringLiteral("meta")).toObject();
  // The currency is set before the timestamp check, so an empty range still reports it.
  if (pMeta) pMeta->sCurrency = xMeta.value(QStringLiteral("currency")).toString();
  // a range without trading days comes without timestamps: no closes, no fault
  const QJsonValue vStamps = xResult.value(QStringLiteral("timestamp"));
  // This returns before the offset is read, so pMeta keeps fGmtOffset false and has no splits.
  if (vStamps.isUndefined() || vStamps.isNull()) return;
  if (!vStamps.isArray()) UnreadableP(QStringLiteral("\"timestamp\" is no list"));
  const QJsonArray xStamps = vStamps.toArray();
  qint64 iOffset = 0;
  // Once there are stamps, the offset is required; without it a close could land on the UTC day
  // instead of the exchange's day.
  if (!fSecondsF(xMeta.value(QStringLiteral("gmtoffset")), iOffset)) UnreadableP(QStringLiteral("no meta.gmtoffset"));
  if (pMeta) {
    pMeta->fGmtOffset = true;
    pMeta->iGmtOffsetS = iOffset;
    pMeta->vSplits = SplitsOfF(xResult.value(QStringLiteral("events")).toObject().value(QStringLiteral("splits")), iOffset);
  }
  const QJsonObject xInd = xResult.value(QStringLiteral("indicators")).toObject();
  const QJsonArray xCloses =
      xInd.value(QStringLiteral("quote")).toArray().at(0).toObject().value(QStringLiteral("close")).toArray();
  // A missing quote list reads as an empty array here, so with any stamps present it fails this
  // size check.
  if (xCloses.size() != xStamps.size())
    UnreadableP(QStringLiteral("%1 closes for %2 timestamps").arg(xCloses.size()).arg(xStamps.size()));
  // adjusted closes only where they line up with the days for certain
  QJsonArray xAdj = xInd.value(QStringLiteral("adjclose")).toArray().at(0).toObject().value(QStringLiteral("adjclose")).toArray();
  // Adjusted closes of another length are dropped entirely rather than matched by position; every
  // row then carries NaN.
  if (xAdj.size() != xStamps.size()) xAdj = {};
  // One value is reused for every row; only the day, close and adjusted close are set, and the
  // rest keep their defaults.
  TStockValue xSv;
  for (qsizetype i = 0; i < xStamps.size(); ++i) {
    // Stopping leaves the rows already passed to fnRow in place.
    if (fnStop && fnStop()) return;
    // A null close is skipped before its stamp is checked, so a bad stamp on such a day raises
    // nothing.
    if (xCloses[i].isNull()) continue;
    qint64 iStamp = 0;
    if (!fSecondsF(xStamps[i], iStamp)) UnreadableP(QStringLiteral("timestamp %1 is no whole number").arg(i));
    if (!xCloses[i].isDouble() || !std::isfinite(xCloses[i].toDouble()))
      UnreadableP(QStringLiteral("close %1 is no number").arg(i));
    xSv.T_date = dtExchangeDayF(iStamp, iOffset);
    xSv.d_Close = xCloses[i].toDouble();
    // An adjusted close that is no number gives NaN for that row only.
    xSv.d_CloseAdj = i < xAdj.size() && xAdj[i].isDouble() ? xAdj[i].toDouble() : std::numeric_limits<double>::quiet_NaN();  // else none
    fnRow(xSv);
  }
}

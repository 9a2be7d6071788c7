/*
 * Checks whether a quote file's closes lie far from the closes already stored for the rate it is
 * to go into. sImportLevelWarningF loads the stored closes around the file's days and skips the
 * check when the days both hold show a split. Otherwise ImportLevelF takes the median ratio of
 * nearby pairs, and sImportLevelWordsF turns a far ratio into a warning or an empty string.
 */
#include "ImportCheck.h"
#include "DataMain.h"
#include "KxConsole.h"
#include "Restatement.h"
#include <algorithm>
#include <cmath>

// Both lists must be ascending by day, because one iterator walks the file only forward while the
// stored days rise.
TImportLevel ImportLevelF(const std::vector<TQuoteFileRow>& vFile, const std::vector<TStoredClose>& vStored) {
  struct TPair {
    double dRatio;
    const TStoredClose* pStored;
    const TQuoteFileRow* pFile;
  };
  std::vector<TPair> v;
  auto it = vFile.begin();
  for (const TStoredClose& s : vStored) {
    if (!(s.dClose > 0)) continue;
    while (it != vFile.end() && it->dt < s.dt) ++it;
    // the nearer of the file's days on either side
    const TQuoteFileRow* p = nullptr;
    if (it != vFile.end()) p = &*it;
    // The earlier file day wins only when it is strictly nearer; on a tie the later one stays. For
    // example, stored day 10 between file days 8 and 12 takes day 12.
    if (it != vFile.begin() && (!p || s.dt - std::prev(it)->dt < p->dt - s.dt)) p = &*std::prev(it);
    if (!p || !(p->dClose > 0) || std::fabs(p->dt - s.dt) > iLevelNearDays) continue;
    v.push_back({p->dClose / s.dClose, &s, p});
  }
  TImportLevel x;
  if (v.empty()) return x;
  // The median is the element at size/2, so with an even count it is the upper middle ratio:
  // ratios 0.01, 0.01, 1 and 1 give 1.
  std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end(), [](const TPair& a, const TPair& b) { return a.dRatio < b.dRatio; });
  const TPair& m = v[v.size() / 2];
  x.dRatio = m.dRatio;
  x.iCompared = static_cast<int>(v.size());
  x.dtAt = m.pStored->dt;
  x.dtFileAt = m.pFile->dt;
  x.dFileClose = m.pFile->dClose;
  x.dStoredClose = m.pStored->dClose;
  return x;
}

QString sImportLevelWordsF(const TImportLevel& x) {
  // No warning unless the ratio reaches dLevelFactorWarned either way: with 6, a ratio of 6 or 1/6
  // warns and 5.9 does not.
  if (x.iCompared == 0 || (x.dRatio < dLevelFactorWarned && x.dRatio > 1 / dLevelFactorWarned)) return {};
  // Factors of 10 and more are rounded to whole numbers and smaller ones to one decimal: 98.7
  // gives "99" and 6.24 gives "6.2".
  const auto sFactor = [](double d) { return QString::number(d >= 10 ? std::round(d) : std::round(d * 10) / 10, 'g', 6); };
  const QString sHow = x.dRatio >= 1 ? QStringLiteral("about %1 times").arg(sFactor(x.dRatio))
                                     : QStringLiteral("about 1/%1 of").arg(sFactor(1 / x.dRatio));
  // each number with its own day: the two compared may be days apart
  return QStringLiteral("The file's closes are %1 the stored closes near its days (%2 in the file on %3 against %4 stored "
                        "on %5): probably another rate, or another currency unit. Check the rate it goes into.")
      .arg(sHow, QString::number(x.dFileClose, 'g', 10), DateToStr(x.dtFileAt), QString::number(x.dStoredClose, 'g', 10),
           DateToStr(x.dtAt));
}

QString sImportLevelWarningF(const QString& sIsin, const std::vector<TQuoteFileRow>& vRows) {
  if (vRows.empty() || !dmMain) return {};
  const TConnectScope xScope(*dmMain);
  TSqlStatement q(dmMain->dbConnection, QStringLiteral("select v.Date, v.Close from RateValue v join Rate r on r.Rate = v.Rate "
                                                       "where r.ISIN = :isin and v.Date between :from and :to and "
                                                       "v.Close is not null and length(v.Date) = 10 order by v.Date"));
  q.BindText(QStringLiteral("isin"), sIsin);
  // The window reaches iLevelNearDays past both ends and takes vRows as ascending, so the file's
  // first and last days can still find stored days up to 14 days away.
  q.BindText(QStringLiteral("from"), sDateToIsoF(vRows.front().dt - iLevelNearDays));
  q.BindText(QStringLiteral("to"), sDateToIsoF(vRows.back().dt + iLevelNearDays));
  std::vector<TStoredClose> vStored;
  while (q.Step()) {
    TDateTime dt = 0;
    if (TryIsoToDateTime(q.Column(0).toString(), dt)) vStored.push_back({dt, q.Column(1).toDouble()});
  }
  // the same days in clean split terms: the split question covers them
  std::vector<TOverlapDay> vOverlap;
  auto it = vRows.begin();
  for (const TStoredClose& s : vStored) {
    while (it != vRows.end() && it->dt < s.dt) ++it;
    if (it != vRows.end() && it->dt == s.dt) vOverlap.push_back({s.dt, s.dClose, it->dClose});
  }
  // A split found on the shared days ends the check with no warning, however far the ratio lies.
  if (!vOverlap.empty() && RestatementOfF(vOverlap, {}, vOverlap.back().dt).eKind == TRestatement::TKind::Split) return {};
  return sImportLevelWordsF(ImportLevelF(vRows, vStored));
}

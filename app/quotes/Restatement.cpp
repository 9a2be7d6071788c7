#include "Restatement.h"
#include "DateTime.h"
#include <cmath>
#include <numeric>

bool fSameCloseF(double dA, double dB) {
  // two decimals of rounding, or a hundredth of a percent of larger prices
  return std::fabs(dA - dB) <= std::max(0.0051, 1e-4 * std::max(std::fabs(dA), std::fabs(dB)));
}

bool fSplitRatioF(double dOld, double dNew, int& iNew, int& iOld) {
  if (!(dOld > 0 && dNew > 0)) return false;
  const double r = dOld / dNew;
  auto fnFits = [&](int p, int q) {
    const double c = static_cast<double>(p) / q;
    // the new close rounded to two decimals moves the ratio by up to 0.005 / new
    return std::fabs(r - c) <= c * (0.002 + 0.0051 / dNew);
  };
  for (int k = 2; k <= 100; ++k) {
    if (fnFits(k, 1)) return iNew = k, iOld = 1, true;
    if (fnFits(1, k)) return iNew = 1, iOld = k, true;
  }
  for (int q = 2; q <= 10; ++q)
    for (int p = 2; p <= 10; ++p)
      if (p != q && std::gcd(p, q) == 1 && fnFits(p, q)) return iNew = p, iOld = q, true;
  return false;
}

TRestatement RestatementOfF(const std::vector<TOverlapDay>& vOverlap, const std::vector<TSplitEvent>& vNamed,
                            TDateTime dtLastStored) {
  TRestatement x;
  x.dtAfter = dtLastStored;
  const TSplitEvent* pNamed = nullptr;  // the latest split named after the stored days
  for (const TSplitEvent& e : vNamed)
    if (e.dtDay > dtLastStored && e.iNew != e.iOld) pNamed = &e;
  bool fAllSame = true;
  for (const TOverlapDay& d : vOverlap) fAllSame = fAllSame && fSameCloseF(d.dStored, d.dNew);
  if (vOverlap.empty() || fAllSame) {
    if (!vOverlap.empty() || !pNamed) return x;
    // nothing stored to compare with, but the source names the split
    x.eKind = TRestatement::TKind::Split;
    x.iNew = pNamed->iNew;
    x.iOld = pNamed->iOld;
    x.dtSplit = pNamed->dtDay;
    return x;
  }
  // a split changes every stored day by the same ratio
  int iNew = 0, iOld = 0;
  for (const TOverlapDay& d : vOverlap) {
    int p = 0, q = 0;
    if (!fSplitRatioF(d.dStored, d.dNew, p, q) || (iNew && (p != iNew || q != iOld))) {
      x.eKind = TRestatement::TKind::Other;
      return x;
    }
    iNew = p;
    iOld = q;
  }
  x.eKind = TRestatement::TKind::Split;
  // the source's own ratio and day where it names one that the overlap shows
  if (pNamed && static_cast<qint64>(pNamed->iNew) * iOld == static_cast<qint64>(iNew) * pNamed->iOld) {
    x.iNew = pNamed->iNew;
    x.iOld = pNamed->iOld;
    x.dtSplit = pNamed->dtDay;
  } else {
    x.iNew = iNew;
    x.iOld = iOld;
  }
  return x;
}

QString sSplitKindF(int iNew, int iOld) {
  return iNew > iOld ? QStringLiteral("%1-for-%2 split").arg(iNew).arg(iOld) : QStringLiteral("%1-for-%2 reverse split").arg(iNew).arg(iOld);
}

QString sSplitWordsF(const TRestatement& x) {
  const QString sKind = sSplitKindF(x.iNew, x.iOld);
  return x.dtSplit > 0 ? sKind + QStringLiteral(" on ") + DateToStr(x.dtSplit)
                       : sKind + QStringLiteral(" after ") + DateToStr(x.dtAfter);
}

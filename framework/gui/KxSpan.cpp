#include "KxSpan.h"
#include "DateTime.h"
#include <algorithm>
#include <atomic>
#include <cmath>
#include <system_error>
#include <thread>

bool fSameValueF(double a, double b);

namespace {
constexpr double dNaN = std::numeric_limits<double>::quiet_NaN();

// The points [first, end) of the span: the close that holds at dFrom (the
// last point on or before it with a value), then every point up to dTo.
std::pair<int, int> SpanPointsF(const QCPGraphDataContainer& d, double dFrom, double dTo) {
  const auto fBefore = [](double v, const QCPGraphData& p) { return v < p.key && !fSameValueF(v, p.key); };
  auto it = std::upper_bound(d.constBegin(), d.constEnd(), dFrom, fBefore);
  if (it != d.constBegin()) --it;
  while (it != d.constBegin() && std::isnan(it->value)) --it;
  const auto itEnd = std::upper_bound(it, d.constEnd(), dTo, fBefore);
  return {static_cast<int>(it - d.constBegin()), static_cast<int>(itEnd - d.constBegin())};
}

// The walk over a span's closes in their order, close by close or a whole
// block at a time.
struct TWalk {
  explicit TWalk(double dRiskFree) : dRfDaily(std::pow(1 + dRiskFree / 100, 1.0 / 252) - 1) {}
  const double dRfDaily;
  TSpanFigures x;
  double dPeak = 0, dPeakDay = 0, dWorst = 0, dWorstPeak = 0;
  bool fAny = false;
  double dPrev = dNaN;
  // sums of the returns (simple and log), their squares, and the squares of the
  // shortfalls
  double dSum = 0, dSum2 = 0, dLogSum = 0, dLogSum2 = 0, dDown2 = 0;

  void StepP(double dDay, double v) {
    if (std::isnan(v)) return;
    if (dPrev > 0 && v > 0) {
      const double r = v / dPrev - 1, l = std::log(v / dPrev);
      ++x.iReturns;
      dSum += r;
      dSum2 += r * r;
      dLogSum += l;
      dLogSum2 += l * l;
      const double dShort = std::min(0.0, r - dRfDaily);
      dDown2 += dShort * dShort;
    }
    dPrev = v;
    FallP(dDay, v);
  }
  // The close (not NaN) as a day of the fall from the peak.
  void FallP(double dDay, double v) {
    if (v > dPeak) {
      dPeak = v;
      dPeakDay = dDay;
    }
    if (dPeak <= 0) return;  // no fall in percent from a price of 0 or below
    fAny = true;
    if (v / dPeak - 1 < dWorst) {
      dWorst = v / dPeak - 1;
      dWorstPeak = dPeak;
      x.dPeak = dPeakDay;
      x.dTrough = dDay;
      x.dRecovery = dNaN;
    } else if (std::isnan(x.dRecovery) && !std::isnan(x.dTrough) && v >= dWorstPeak) {
      x.dRecovery = dDay;
    }
  }
  // True when the block (of closes above 0) neither deepens the fall nor
  // brings the recovery: then its summary stands for its closes.
  bool fSkipsF(const TSpanIndex::TBlock& b) const {
    if (dPeak <= 0) return false;
    if (std::min(b.dMin / dPeak - 1, b.dFall) < dWorst) return false;
    return !(std::isnan(x.dRecovery) && !std::isnan(x.dTrough) && b.dMax >= dWorstPeak);
  }
  // The returns of a whole block (its first from the close before it).
  void ReturnsP(const TSpanIndex::TBlock& b) {
    x.iReturns += b.iReturns;
    dSum += b.dSum;
    dSum2 += b.dSum2;
    dLogSum += b.dLogSum;
    dLogSum2 += b.dLogSum2;
    dDown2 += b.dDown2;
    dPrev = b.dLast;
  }
  // A whole block that fSkipsF: only the peak may rise.
  void SkipP(const TSpanIndex::TBlock& b, double dMaxDay) {
    ReturnsP(b);
    if (b.dMax > dPeak) {
      dPeak = b.dMax;
      dPeakDay = dMaxDay;
    }
    fAny = true;
  }
  TSpanFigures FinishF() {
    if (fAny) x.dDrawdown = dWorst * 100;
    if (x.iReturns >= TSpanFigures::iReturnsMin) {
      const double n = x.iReturns;
      const auto dStdF = [n](double dS, double dS2) { return std::sqrt(std::max(0.0, (dS2 - dS * dS / n) / (n - 1))); };
      const double dStd = dStdF(dSum, dSum2), dMeanExcess = dSum / n - dRfDaily, dDownDev = std::sqrt(dDown2 / n);
      x.dVolatility = dStdF(dLogSum, dLogSum2) * std::sqrt(252.0) * 100;
      if (dStd > 0) x.dSharpe = dMeanExcess / dStd * std::sqrt(252.0);
      if (dDownDev > 0) x.dSortino = dMeanExcess / dDownDev * std::sqrt(252.0);
    }
    return x;
  }
};
}  // namespace

TSpanFigures TSpanIndex::ScanF(const QCPGraphDataContainer& d, double dFrom, double dTo, double dRiskFree) {
  const auto [iFirst, iEnd] = SpanPointsF(d, dFrom, dTo);
  TWalk w(dRiskFree);
  for (auto it = d.constBegin() + iFirst; it != d.constBegin() + iEnd; ++it) w.StepP(it->key, it->value);
  return w.FinishF();
}

TSpanIndex::TSpanIndex(const QCPGraphDataContainer& d, double dRiskFree_) : dRiskFree(dRiskFree_), iSize(d.size()) {
  const double dRfDaily = TWalk(dRiskFree).dRfDaily;
  vBlocks.resize((iSize + iBlock - 1) / iBlock);
  double dPrev = dNaN;  // the last close before, in any block: a block's first
                        // return starts there
  for (int i = 0; i < iSize; ++i) {
    const double v = (d.constBegin() + i)->value;
    if (std::isnan(v)) continue;
    if (!(v > 0)) {
      fPositive = false;
      return;
    }
    TBlock& b = vBlocks[i / iBlock];
    if (b.iFirstMax < 0) {
      b.iFirstMax = i;
      b.dMax = b.dMin = b.dLast = v;
    } else {
      if (v > b.dMax) {
        b.dMax = v;
        b.iFirstMax = i;
      }
      b.dMin = std::min(b.dMin, v);
      b.dFall = std::min(b.dFall, v / b.dMax - 1);
      b.dLast = v;
    }
    if (dPrev > 0) {
      const double r = v / dPrev - 1, l = std::log(v / dPrev), dShort = std::min(0.0, r - dRfDaily);
      ++b.iReturns;
      b.dSum += r;
      b.dSum2 += r * r;
      b.dLogSum += l;
      b.dLogSum2 += l * l;
      b.dDown2 += dShort * dShort;
    }
    dPrev = v;
  }
}

TSpanFigures TSpanIndex::FiguresF(const QCPGraphDataContainer& d, double dFrom, double dTo) const {
  if (!fPositive || d.size() != iSize) return ScanF(d, dFrom, dTo, dRiskFree);
  const auto [iFirst, iEnd] = SpanPointsF(d, dFrom, dTo);
  TWalk w(dRiskFree);
  for (int i = iFirst; i < iEnd;) {
    // a block's first return starts at the close before it: only where that
    // close lies within the span
    if (i % iBlock == 0 && i + iBlock <= iEnd && (i == 0 || !std::isnan(w.dPrev))) {
      const TBlock& b = vBlocks[i / iBlock];
      if (b.iFirstMax >= 0 && w.fSkipsF(b)) {
        w.SkipP(b, (d.constBegin() + b.iFirstMax)->key);
      } else if (b.iFirstMax >= 0) {
        // the fall deepens or recovers here: its days are walked, its returns
        // are summed already
        for (auto it = d.constBegin() + i; it != d.constBegin() + i + iBlock; ++it)
          if (!std::isnan(it->value)) w.FallP(it->key, it->value);
        w.ReturnsP(b);
      }
      i += iBlock;
      continue;
    }
    const auto it = d.constBegin() + i++;
    w.StepP(it->key, it->value);
  }
  return w.FinishF();
}

TPairFigures TPairSums::FiguresF() const {
  TPairFigures x;
  x.iReturns = n;
  if (n < TSpanFigures::iReturnsMin) return x;
  const double dCoA = dSumAA - dSumA * dSumA / n, dCoB = dSumBB - dSumB * dSumB / n, dCoAB = dSumAB - dSumA * dSumB / n;
  if (dCoB > 0) x.dBeta = dCoAB / dCoB;
  if (dCoA > 0 && dCoB > 0) x.dCorrel = std::clamp(dCoAB / std::sqrt(dCoA * dCoB), -1.0, 1.0);
  return x;
}

TPairFigures PairFiguresF(const QCPGraphDataContainer& a, const QCPGraphDataContainer& b, double dFrom, double dTo) {
  const auto fBefore = [](double v, const QCPGraphData& p) { return v < p.key && !fSameValueF(v, p.key); };
  const auto fAfter = [](const QCPGraphData& p, double v) { return p.key < v && !fSameValueF(v, p.key); };
  auto ia = std::lower_bound(a.constBegin(), a.constEnd(), dFrom, fAfter);
  auto ib = std::lower_bound(b.constBegin(), b.constEnd(), dFrom, fAfter);
  const auto iaEnd = std::upper_bound(ia, a.constEnd(), dTo, fBefore), ibEnd = std::upper_bound(ib, b.constEnd(), dTo, fBefore);
  TPairSums x;
  // the reciprocals of the last common day's closes (0: none yet)
  double dInvA = 0, dInvB = 0;
  while (ia != iaEnd && ib != ibEnd) {
    if (fSameValueF(ia->key, ib->key)) {
      if (ia->value > 0 && ib->value > 0) {  // NaN is not above 0
        if (dInvA > 0) x.AddP(dReturnF(ia->value, dInvA), dReturnF(ib->value, dInvB));
        dInvA = 1 / ia->value;
        dInvB = 1 / ib->value;
      }
      ++ia;
      ++ib;
    } else if (ia->key < ib->key) {
      ++ia;
    } else {
      ++ib;
    }
  }
  return x.FiguresF();
}

std::vector<double> CorrelationMatrixF(const std::vector<const QCPGraphDataContainer*>& vSeries, double dFrom, double dTo) {
  const size_t n = vSeries.size();
  std::vector<double> vMatrix(n * n, std::numeric_limits<double>::quiet_NaN());
  const auto fBefore = [](double v, const QCPGraphData& p) { return v < p.key && !fSameValueF(v, p.key); };
  const auto fAfter = [](const QCPGraphData& p, double v) { return p.key < v && !fSameValueF(v, p.key); };
  // every day any series has a close on, once
  std::vector<double> vDays;
  for (const QCPGraphDataContainer* d : vSeries)
    for (auto it = std::lower_bound(d->constBegin(), d->constEnd(), dFrom, fAfter); it != d->constEnd() && !fBefore(dTo, *it);
         ++it)
      vDays.push_back(it->key);
  std::sort(vDays.begin(), vDays.end());
  vDays.erase(std::unique(vDays.begin(), vDays.end(), [](double a, double b) { return fSameValueF(a, b); }), vDays.end());
  // each series' close on each of those days and its reciprocal; NaN where it
  // has none (or none above 0)
  const size_t m = vDays.size();
  if (m == 0) return vMatrix;
  std::vector<double> vCloses(n * m, std::numeric_limits<double>::quiet_NaN()), vInverses(n * m);
  for (size_t k = 0; k < n; ++k) {
    const QCPGraphDataContainer& d = *vSeries[k];
    auto it = std::lower_bound(d.constBegin(), d.constEnd(), dFrom, fAfter);
    for (size_t t = 0; t < m && it != d.constEnd(); ++t) {
      while (it != d.constEnd() && it->key < vDays[t] && !fSameValueF(it->key, vDays[t])) ++it;
      if (it != d.constEnd() && fSameValueF(it->key, vDays[t]) && it->value > 0) {
        vCloses[k * m + t] = it->value;
        vInverses[k * m + t] = 1 / it->value;
      }
    }
  }
  // the rows on every core; each row writes only its own pairs
  std::atomic<size_t> iNext{0};
  const auto RowsP = [&] {
    for (size_t i = iNext++; i < n; i = iNext++) {
      const double *a = &vCloses[i * m], *ai = &vInverses[i * m];
      for (size_t j = i; j < n; ++j) {
        const double *b = &vCloses[j * m], *bi = &vInverses[j * m];
        TPairSums x;
        double dInvA = 0, dInvB = 0;
        for (size_t t = 0; t < m; ++t) {
          if (!(a[t] > 0 && b[t] > 0)) continue;
          if (dInvA > 0) x.AddP(dReturnF(a[t], dInvA), dReturnF(b[t], dInvB));
          dInvA = ai[t];
          dInvB = bi[t];
        }
        vMatrix[i * n + j] = vMatrix[j * n + i] = x.FiguresF().dCorrel;
      }
    }
  };
  // a worker for every further core, while the rows are enough to share
  std::vector<std::thread> vWorkers;
  const size_t nWorkers = std::min<size_t>(std::max(1u, std::thread::hardware_concurrency()) - 1, n / 8);
  try {
    for (size_t k = 0; k < nWorkers; ++k) vWorkers.emplace_back(RowsP);
  } catch (const std::system_error&) {
    // no further thread to be had: the rows left are done here
  }
  RowsP();
  for (std::thread& t : vWorkers) t.join();
  return vMatrix;
}

std::vector<TYearReturn> YearReturnsF(const QCPGraphDataContainer& d, int iFirst, int iLast) {
  std::vector<TYearReturn> v;
  // the last close (above 0) before a day, and the first one of the series
  const auto itLastBefore = [&d](double dDay) {
    auto it = std::lower_bound(d.constBegin(), d.constEnd(), dDay, [](const QCPGraphData& p, double v) { return p.key < v; });
    while (it != d.constBegin()) {
      --it;
      if (it->value > 0) return it;
    }
    return d.constEnd();
  };
  auto itFirst = d.constBegin();
  while (itFirst != d.constEnd() && !(itFirst->value > 0)) ++itFirst;
  for (int iYear = iFirst; iYear <= iLast; ++iYear) {
    TYearReturn x;
    const double dStart = EncodeDate(iYear, 1, 1), dEnd = EncodeDate(iYear + 1, 1, 1);
    const auto itTo = itLastBefore(dEnd);
    if (itTo != d.constEnd() && itTo->key >= dStart) {
      auto itFrom = itLastBefore(dStart);
      if (itFrom == d.constEnd()) itFrom = itFirst;  // the series starts within the year
      if (itFrom != itTo) {
        x.dChange = (itTo->value / itFrom->value - 1) * 100;
        x.dFrom = itFrom->key;
        x.dTo = itTo->key;
      }
    }
    v.push_back(x);
  }
  return v;
}

#pragma once
// What the closes between two days say of the risk: the largest fall from a
// peak and the spread of the daily returns. A cursor drag asks this for every
// line at every step, so besides the plain walk over the closes there is an
// index that answers it from summaries of blocks of closes and walks only
// the blocks where something happens (a deeper fall, the recovery).
#include <limits>
#include <qcustomplot.h>
#include <vector>

// What the closes that hold between the days dFrom and dTo (dFrom <= dTo)
// say: the close at dFrom or the last before it, then every close up to dTo;
// points without a value are passed over.
struct TSpanFigures {
  // the largest fall from a peak, in percent (0 or below; a fall to 0 is
  // -100 %); NaN without any close above 0 to fall from
  double dDrawdown = std::numeric_limits<double>::quiet_NaN();
  // its peak, its trough and the first day on which the close stood at the
  // peak's again (NaN: not within the span, or no fall)
  double dPeak = std::numeric_limits<double>::quiet_NaN();
  double dTrough = std::numeric_limits<double>::quiet_NaN();
  double dRecovery = std::numeric_limits<double>::quiet_NaN();
  // daily returns between consecutive closes (both above 0), and from
  // them, when there are at least iReturnsMin: the volatility a year in
  // percent (standard deviation of the log returns × √252), and the
  // Sharpe and Sortino ratios a year (mean return over the risk-free
  // one, over the standard deviation or the downside deviation, × √252)
  int iReturns = 0;
  double dVolatility = std::numeric_limits<double>::quiet_NaN();
  double dSharpe = std::numeric_limits<double>::quiet_NaN();
  double dSortino = std::numeric_limits<double>::quiet_NaN();
  static constexpr int iReturnsMin = 20;
};

class TSpanIndex {
public:
  // The plain walk over every close between the days; dRiskFree: the
  // risk-free rate a year, in percent.
  static TSpanFigures ScanF(const QCPGraphDataContainer& d, double dFrom, double dTo, double dRiskFree = 0);
  // Summaries of the series as it is now, for one risk-free rate; the index
  // must be built again whenever the series changes (it keeps no copy of
  // the closes, only their count to refuse a series of another length).
  TSpanIndex(const QCPGraphDataContainer& d, double dRiskFree);
  // The same figures as ScanF over the same series (sums may differ in the
  // last bits: they are added in another order).
  TSpanFigures FiguresF(const QCPGraphDataContainer& d, double dFrom, double dTo) const;
  double RiskFree() const { return dRiskFree; }
  // Closes per block: a span walks at most two blocks' closes besides the
  // blocks where the fall deepens or recovers. Each close walked costs a
  // logarithm, at every step of a drag; 32 halves that against 64 for
  // 2.5 bytes of summaries per close.
  static constexpr int iBlock = 32;

  // One block's closes, each return counted in the block of its later close.
  struct TBlock {
    int iFirstMax = -1;  // the first point of the block's highest close (-1: no
                         // close in the block)
    double dMax = 0, dMin = 0, dLast = 0;
    double dFall = 0;  // the largest fall within the block, as a ratio less 1 (0 or below)
    int iReturns = 0;
    double dSum = 0, dSum2 = 0, dLogSum = 0, dLogSum2 = 0, dDown2 = 0;
  };

private:
  double dRiskFree;
  std::vector<TBlock> vBlocks;
  bool fPositive = true;  // every close above 0 (else the plain walk answers)
  int iSize = 0;
};

// Two series' daily returns side by side: on the days between dFrom and dTo
// (both included) on which both have a close above 0, each return from the
// previous such day. Beta is the first's against the second's (covariance
// over the second's variance), Correl the correlation; NaN with fewer than
// TSpanFigures::iReturnsMin returns or a series that does not move.
struct TPairFigures {
  int iReturns = 0;
  double dBeta = std::numeric_limits<double>::quiet_NaN();
  double dCorrel = std::numeric_limits<double>::quiet_NaN();
};

// The sums of paired returns, shifted by the first pair (so that the
// squares lose nothing to a large mean); added in the days' order.
class TPairSums {
public:
  void AddP(double a, double b) {
    if (n++ == 0) {
      dShiftA = a;
      dShiftB = b;
    }
    a -= dShiftA;
    b -= dShiftB;
    dSumA += a;
    dSumB += b;
    dSumAA += a * a;
    dSumBB += b * b;
    dSumAB += a * b;
  }
  TPairFigures FiguresF() const;

private:
  int n = 0;
  double dShiftA = 0, dShiftB = 0, dSumA = 0, dSumB = 0, dSumAA = 0, dSumBB = 0, dSumAB = 0;
};

// A day's return from the close before it, given the reciprocal of that
// close: every figure of pairs computes it alike, so the matrix and a single
// pair agree to the last bit.
inline double dReturnF(double v, double dPrevInverse) { return v * dPrevInverse - 1; }

TPairFigures PairFiguresF(const QCPGraphDataContainer& a, const QCPGraphDataContainer& b, double dFrom, double dTo);

// The correlations of every pair of series as PairFiguresF gives them (the
// same days, the same sums in the same order), row by row (n × n; NaN where
// a pair has too few common days). The days are laid out once for all
// series, so that a pair is one pass over plain arrays.
std::vector<double> CorrelationMatrixF(const std::vector<const QCPGraphDataContainer*>& vSeries, double dFrom, double dTo);

// A series' change over each calendar year, in percent: from the last close
// of the year before (in its first year: from its first close) to the last
// close of the year. Years from iFirst to iLast; NaN where the series has no
// close in the year or none before its end.
struct TYearReturn {
  double dChange = std::numeric_limits<double>::quiet_NaN();
  double dFrom = 0, dTo = 0;  // the days of the two closes
};
std::vector<TYearReturn> YearReturnsF(const QCPGraphDataContainer& d, int iFirst, int iLast);

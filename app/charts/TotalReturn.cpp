#include "TotalReturn.h"
#include <algorithm>
#include <cmath>
#include <limits>

std::vector<double> TotalReturnF(const std::vector<double>& vClose, const std::vector<double>& vAdj,
                                 const std::vector<long long>& vOrigin) {
  const size_t n = std::min(vClose.size(), vAdj.size());
  auto fnFactor = [&](size_t i) {  // adjusted close / close, NaN where unknown
    return std::isfinite(vClose[i]) && vClose[i] > 0 && std::isfinite(vAdj[i]) && vAdj[i] > 0 ? vAdj[i] / vClose[i]
                                                                                              : std::numeric_limits<double>::quiet_NaN();
  };
  auto fnOrigin = [&](size_t i) { return i < vOrigin.size() ? vOrigin[i] : 0LL; };
  // what day iLater adds to the price change since day i
  auto dPayoutF = [&](size_t iLater, size_t i) {
    const double fLater = fnFactor(iLater), fHere = fnFactor(i);
    if (!std::isfinite(fLater) || !std::isfinite(fHere)) return 1.0;
    const long long oLater = fnOrigin(iLater), oHere = fnOrigin(i);
    if (oLater != oHere) return 1.0;  // a seam: the price only
    const double d = fLater / fHere;
    // both factors carry the rounding of two values each
    const double dTol = 0.005 / vAdj[iLater] + 0.005 / vAdj[i] + 0.005 / vClose[iLater] + 0.005 / vClose[i];
    if (std::fabs(d - 1) <= dTol) return 1.0;
    return oLater != 0 ? d : std::max(1.0, d);  // rows of unknown origin: a rise only, as a payout
  };
  bool fAny = false;
  for (size_t i = 0; i < n && !fAny; ++i) fAny = std::isfinite(fnFactor(i));
  if (!fAny) return {};
  std::vector<double> v(vClose.size(), std::numeric_limits<double>::quiet_NaN());
  // from the last close backwards: each earlier close is the later one
  // divided by the change between them
  size_t iLater = n;
  for (size_t i = n; i-- > 0;) {
    if (!std::isfinite(vClose[i]) || vClose[i] <= 0) continue;
    if (iLater == n) {
      v[i] = vClose[i];
    } else {
      const double dPayout = dPayoutF(iLater, i);
      v[i] = v[iLater] / (vClose[iLater] / vClose[i] * dPayout);
    }
    iLater = i;
  }
  return v;
}

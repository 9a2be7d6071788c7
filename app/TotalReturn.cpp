#include "TotalReturn.h"
#include <algorithm>
#include <cmath>
#include <limits>

std::vector<double> TotalReturnF(const std::vector<double>& vClose, const std::vector<double>& vAdj) {
  const size_t n = std::min(vClose.size(), vAdj.size());
  auto fnFactor = [&](size_t i) {  // adjusted close / close, NaN where unknown
    return std::isfinite(vClose[i]) && vClose[i] > 0 && std::isfinite(vAdj[i]) && vAdj[i] > 0 ? vAdj[i] / vClose[i]
                                                                                              : std::numeric_limits<double>::quiet_NaN();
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
      const double fLater = fnFactor(iLater), fHere = fnFactor(i);
      const double dPayout = std::isfinite(fLater) && std::isfinite(fHere) ? std::max(1.0, fLater / fHere) : 1.0;
      v[i] = v[iLater] / (vClose[iLater] / vClose[i] * dPayout);
    }
    iLater = i;
  }
  return v;
}

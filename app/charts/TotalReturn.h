#pragma once
// A rate's line with dividends worked in, from its closes and the adjusted
// closes its sources gave.
#include <vector>

// The total return line over the days of vClose (NaN: no close that day),
// ending on the last close and going back by each day's change with what the
// adjusted closes add to it: a day's change is Close(d)/Close(d-1) times
// F(d)/F(d-1) with F = adjusted close / close.
// Each source adjusts its closes up to the day it was asked on, so where the
// two days' rows came from differs (two downloads, a download and an
// import: vOrigin, 0 where not known; a known and an unknown origin differ)
// only the price moves the line. Within
// one origin the factor's change counts either way (a falling factor is a
// reverse split there); rows of unknown origin count a rising factor only,
// as a payout. A change of F within the rounding of the values (two
// decimals) is no payout. A day without adjusted close on either side counts
// its price change only. Empty when no day has an adjusted close: the rate
// is price only.
std::vector<double> TotalReturnF(const std::vector<double>& vClose, const std::vector<double>& vAdj,
                                 const std::vector<long long>& vOrigin = {});

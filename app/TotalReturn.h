#pragma once
// A rate's line with dividends worked in, from its closes and the adjusted
// closes its sources gave.
#include <vector>

// The total return line over the days of vClose (NaN: no close that day),
// ending on the last close and going back by each day's change with what the
// adjusted closes add to it: a day's change is Close(d)/Close(d-1) times
// F(d)/F(d-1) with F = adjusted close / close, where that ratio is above 1
// (a dividend or split on day d). A ratio below 1 is no payout but where two
// downloads meet (each source adjusts up to the day it was asked on): such a
// day, and one without adjusted close on either side, counts its price change
// only. Empty when no day has an adjusted close: the rate is price only.
std::vector<double> TotalReturnF(const std::vector<double>& vClose, const std::vector<double>& vAdj);

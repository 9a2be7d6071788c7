#pragma once
// Whether a quote file belongs to the rate it is to go into: a file of
// another rate, or one written in pence for a rate kept in pounds, has its
// closes at another level than the stored closes of the days around it.
// Said before anything is stored; the person decides.
#include "QuoteFile.h"
#include <QString>
#include <vector>

struct TStoredClose {
  TDateTime dt = 0;
  double dClose = 0;
};

struct TImportLevel {
  double dRatio = 1;  // the file's closes over the stored ones near them (median); 1 when nothing is near
  int iCompared = 0;  // stored days compared
  TDateTime dtAt = 0;  // a compared stored day, the one nearest the median, to name
  TDateTime dtFileAt = 0;  // the file's day it was compared with
  double dFileClose = 0;
  double dStoredClose = 0;
};

// Closes this many times apart (either way) are probably of another rate.
inline constexpr double dLevelFactorWarned = 6;
// A stored close is compared with the file's close of the nearest day when
// that lies at most this many days away.
inline constexpr int iLevelNearDays = 14;

// Compares each stored close (ascending by day) with the file's close of the
// nearest day (vFile ascending, as the file reader gives it).
TImportLevel ImportLevelF(const std::vector<TQuoteFileRow>& vFile, const std::vector<TStoredClose>& vStored);
// The warning for a level that far apart, in words; empty when it is not.
QString sImportLevelWordsF(const TImportLevel& x);
// The stored closes of a rate from iLevelNearDays before the file's first
// day to as many after its last, and the warning they give (empty: none).
// A split that the overlapping days show is asked about separately and
// gives no warning here.
QString sImportLevelWarningF(const QString& sIsin, const std::vector<TQuoteFileRow>& vRows);

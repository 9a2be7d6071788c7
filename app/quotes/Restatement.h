#pragma once
// Whether a source now tells a stored history otherwise: each download asks
// again for the last stored day, and where the source's close of a stored
// day differs beyond its rounding, the history before it is restated
// (a split) or read anew, never left with a cliff.
#include "QuoteReply.h"
#include <QString>
#include <vector>

// A stored day that the reply has too.
struct TOverlapDay {
  TDateTime dt = 0;
  double dStored = 0;
  double dNew = 0;
};

struct TRestatement {
  enum class TKind : quint8 { None, Split, Other };
  TKind eKind = TKind::None;
  // a split: iNew shares for every iOld; the stored closes before it are
  // divided by iNew / iOld
  int iNew = 1;
  int iOld = 1;
  TDateTime dtSplit = 0;  // the day the source names, 0: some day after dtAfter
  TDateTime dtAfter = 0;  // the last stored day before it
  double dDivisor() const { return static_cast<double>(iNew) / iOld; }
};

// Two closes of one day that differ by no more than the sources' rounding.
bool fSameCloseF(double dA, double dB);
// Whether dOld / dNew is a clean split ratio within the rounding of dNew:
// iNew shares for every iOld (k or 1/k for k = 2…100, or p:q such as 3:2).
bool fSplitRatioF(double dOld, double dNew, int& iNew, int& iOld);
// What the overlap and the splits the reply names say of the stored closes
// up to dtLastStored: nothing, a split (named after dtLastStored, or a clean
// ratio on every overlapping day: k or 1/k for k = 2…100, or p:q such as 3:2),
// or another difference.
TRestatement RestatementOfF(const std::vector<TOverlapDay>& vOverlap, const std::vector<TSplitEvent>& vNamed,
                            TDateTime dtLastStored);
// "10-for-1 split on 12 Oct 2026", "1-for-10 reverse split after 9 Oct 2026".
QString sSplitWordsF(const TRestatement& x);
// "10-for-1 split", "1-for-10 reverse split".
QString sSplitKindF(int iNew, int iOld);

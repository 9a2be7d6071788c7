#pragma once
// The program's icons, in the order tool bars and actions refer to them.
#include "KxRes.h"

enum TIconIdx {
  icoChartShow = 0,
  icoChartAbs = 1,
  icoChartRel = 2,
  icoRange3M = 3,
  icoRange6M = 4,
  icoRange1Y = 5,
  icoRange2Y = 6,
  icoRange5Y = 7,
  icoOk = 8,
  icoRotate = 9,
  icoDual = 10
};

class TfmRes : public TfmKxRes {
  Q_OBJECT
public:
  using TfmKxRes::TfmKxRes;
  void InitP() override;
  static const QStringList& IconNames();
  // An icon of the resources that is not in the lists (the rate selection button).
  static QIcon IconF(const QString& sName);
};

extern TfmRes* fmRes;

#pragma once
// The chart view as the user left it, kept in configuration items of the
// database for the next start: panes, log scale, total return, currency,
// unticked lines, legend width and columns, the rates' colours, the
// risk-free rate, the benchmark and what the percent chart shows.
#include <QHash>
#include <QString>

class TfrKxFrDual;
class TfrChartAbs;
class TfrChartRel;

class TViewState {
public:
  static const QString sConfPanes, sConfLogScale, sConfTotalReturn, sConfShowIn, sConfHiddenAbs, sConfHiddenRel,
      sConfLegendWidth, sConfLegendColumns, sConfColours, sConfRiskFree, sConfBenchmark, sConfRolling;
  // Writes the items whose values changed since they were last read or written.
  void SaveP(const TfrKxFrDual& xDual, const TfrChartAbs& xAbs, const TfrChartRel& xRel);
  // Gives new charts the stored view. The log scale is only read: it applies
  // once the closes are loaded, and only where they can be shown on it.
  void LoadP(TfrKxFrDual& xDual, TfrChartAbs& xAbs, TfrChartRel& xRel);
  bool LogScaleStored() const { return fLogScaleStored; }

private:
  QHash<QString, QString> xSaved;  // what the items hold, so only changes are written
  bool fLogScaleStored = false;
};

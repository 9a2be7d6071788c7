#pragma once
// The chart of relative performance: for every rate of the absolute chart
// the percent change against its close at the reference cursor's day.
#include "BaseChart.h"

class TfrChartRel : public TfrBaseChart {
  Q_OBJECT
public:
  explicit TfrChartRel(QWidget* xOwner);
  void InitP() override;
  void ChartInitP() override;
  void ChartCalcP();
  void xCc100Change(TChartCursor* xSender);
  void xCcDiffChange(TChartCursor* xSender);
  TfrBaseChart* PartnerF() const override;
  void CursorPlaceP(double dDay, bool fReference) override;
  void LegendRefreshP() override;
  const TfrBaseChart* PricesF() const override;

  // The risk-free rate (percent a year) the Sharpe and Sortino ratios are over.
  double RiskFree() const { return dRiskFree; }
  void SetRiskFreeP(double d);
  // The drawdown's peak, trough and recovery in words (the cells' tooltip).
  static QString sDrawdownDaysF(const TSpanFigures& x);
  // Row iIdx's figures for the clipboard, by column name, at full precision
  // (and "Peak", "Trough", "Recovered": the drawdown's days); a column not
  // named is copied as the legend shows it.
  QHash<QString, QString> CopyFiguresF(int iIdx) const;

  // What the lines are: the change since the reference day (0), or each
  // day's return over the 1, 3 or 5 years before it (the reference cursor
  // then only starts the span of the legend's Min and Max).
  int RollingYears() const { return iRolling; }
  void SetRollingYearsP(int iYears);
  static const QList<int>& RollingChoicesF();
  // The lines' measure in words ("Change in %", "Rolling 3-year return in % p.a.").
  QString sMeasureF() const;

  // The rate the other rows' Beta, Correl. and "vs. bench." are against (0:
  // none; a rate that leaves the chart is none).
  int Benchmark() const { return iBenchRate; }
  void SetBenchmarkP(int iRate);

  TChartCursor* xCc100 = nullptr;
  TChartCursor* xCcDiff = nullptr;

protected:
  QString sHintWithDataF() const override;
  QString sReadoutValueF(int iIdx, double dDay) const override;
  void LookApplyP() override;

private:
  // What row iIdx's columns show between the cursors, before any rounding.
  struct TRowFigures {
    bool fSpan = false;  // both cursors placed: the span's figures were worked out
    TSpanFigures xSpan;
    double dRollMin = std::numeric_limits<double>::quiet_NaN(), dRollMax = std::numeric_limits<double>::quiet_NaN();
    bool fBench = false;    // the benchmark's own row
    bool fAgainst = false;  // figures against the benchmark were worked out
    TPairFigures xPair;
    double dVsBench = std::numeric_limits<double>::quiet_NaN();
  };
  TRowFigures RowFiguresF(int iIdx) const;
  // The close of absolute series iIdx at the reference day; 0 when there is
  // none or it is not above 0 (no percent change can be shown then).
  double dBaseF(int iIdx) const;
  // Series iIdx's change from the reference to the analysis day (or its
  // rolling return at the analysis day), in percent; NaN where the legend
  // shows none.
  double dChangeF(int iIdx) const;
  // The benchmark's row (0: none), and its columns shown or not.
  int BenchmarkRowF() const;
  void BenchmarkApplyP();
  double dRiskFree = 0;
  int iBenchRate = 0;
  int iRolling = 0;
};

extern TfrChartRel* frChartRel;

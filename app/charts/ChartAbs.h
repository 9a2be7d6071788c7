#pragma once
// The chart of absolute prices: one line per rate of the user's tree, from
// all stored closes; the analysis cursor shows each close at its day.
#include "BaseChart.h"

class TfrChartAbs : public TfrBaseChart {
  Q_OBJECT
public:
  explicit TfrChartAbs(QWidget* xOwner);
  void InitP() override;
  void ChartInitP() override;
  void SeriesDataUpdateP();
  void xCcIsChange(TChartCursor* xSender);
  TfrBaseChart* PartnerF() const override;
  void CursorPlaceP(double dDay, bool fReference) override;
  void LegendRefreshP() override;

  // The view of a period of iMonths months up to the last stored close, on
  // both charts: the time axis from that day back, the analysis cursors on
  // the last close day and the reference cursor on the first day with a
  // close in the period. The same days at any window size.
  void PeriodSetP(int iMonths);
  // True while the view is still the one the last PeriodSetP made (nobody
  // zoomed or moved a cursor since), so it may follow new data.
  bool fPeriodViewF() const;

  TChartCursor* xCcIs = nullptr;
  // Told after the legends were refreshed for the cursors' days (every
  // cursor move of either chart ends here).
  std::function<void()> OnCursorsShown;
  // Each rate's colour (rate id -> colour number), kept between runs.
  const QHash<int, int>& Colours() const { return xColourOfRate; }
  // Lines of adjusted closes (dividends worked in) instead of closes, for
  // every rate that has them; the next data update draws them.
  bool TotalReturn() const { return fTotalReturn; }
  void SetTotalReturn(bool f) { fTotalReturn = f; }
  // The currency every close is turned into (with the exchange rates of its
  // day); empty: each rate in its own. The next data update draws it.
  const QString& ShowIn() const { return sShowIn; }
  void SetShowIn(const QString& s) { sShowIn = s; }
  // Both choices in words, for headers, titles and exports: "price, own
  // currency", "total return, in EUR".
  QString sShownF() const;
  void SetColoursP(const QHash<int, int>& x) { xColourOfRate = x; }

protected:
  void LookApplyP() override;
  // Closes, but no exchange rate into the chosen currency for any of them.
  QString sHintWithDataF() const override;
  QString sReadoutValueF(int iIdx, double dDay) const override;

private:
  void SeriesBuildP();  // one series per row of the tree table
  // A rate keeps its colour while it stays in the tree (and from one run to
  // the next); a rate new to it takes the first colour no other rate has.
  void ColoursAssignP();
  QHash<int, int> xColourOfRate;  // rate id -> palette index
  struct TPeriodView {
    int iMonths = 0;
    QCPRange xRange;
    double dIs = 0, dRef = 0;
  };
  std::optional<TPeriodView> xPeriodView;
  bool fTotalReturn = false;
  QString sShowIn;
};

extern TfrChartAbs* frChartAbs;

// The text of a value shown for a day (a cursor's, or the one under the
// pointer): "–" when there is no close on or before the day (or no day yet:
// NaN), "no rate" when the row's closes there have no exchange rate to be
// shown in the chosen currency; with dBase the change in percent against it.
QString sLegendValueF(const QCPGraph* xSer, double dDay, const QString& sFormat, double dBase = 0,
                      const TfrChartLegend* xRow = nullptr);

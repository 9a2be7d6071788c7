/*
 * Draws each rate of the price chart (frChartAbs) as its percentage change from the reference
 * cursor's day, or as a rolling 1-, 3- or 5-year return, and fills each legend row with figures
 * over the span between the reference and the analysis cursors. ChartInitP copies the price
 * chart's rows (data and colour) by index. ChartCalcP then builds the lines from the price chart's
 * graphs, and LegendRefreshP words each row from RowFiguresF. The loops start at row 1 and stop at
 * the lesser row count of the two charts, so rows match by index. The benchmark is kept as a rate,
 * not a row, and BenchmarkRowF looks up its row again each time.
 */
#include "ChartRel.h"
#include "ChartAbs.h"
#include "KxLog.h"

TfrChartRel* frChartRel = nullptr;

TfrChartRel::TfrChartRel(QWidget* xOwner) : TfrBaseChart(xOwner) {
  setObjectName(QStringLiteral("frChartRel"));
  chart->setAccessibleName(QStringLiteral("Performance in percent"));
  // Each sample is the widest text the column must hold, and the column's width is measured from
  // it ("+8888%" for the change). lbValue has no toggle text, so it is always shown, and its true
  // flag makes its header name a day (the analysis cursor's, set in LegendRefreshP).
  xColumns = {{QStringLiteral("lbValue"), QStringLiteral("Change"), QStringLiteral("+8888%"), QString(), true},
              {QStringLiteral("lbPa"), QStringLiteral("p.a."), QStringLiteral("+888.8%"), QStringLiteral("Show p.a.")},
              {QStringLiteral("lbDrawdown"), QStringLiteral("Max. drawdown"), QStringLiteral("-88.8%"),
               QStringLiteral("Show max. drawdown")},
              {QStringLiteral("lbRecovery"), QStringLiteral("Recovery"), QStringLiteral("8888 days"),
               QStringLiteral("Show the days from the drawdown's trough back to its peak")},
              {QStringLiteral("lbVolatility"), QStringLiteral("Volatility"), QStringLiteral("888.8%"),
               QStringLiteral("Show the volatility")},
              {QStringLiteral("lbSharpe"), QStringLiteral("Sharpe"), QStringLiteral("-88.88"), QStringLiteral("Show the Sharpe ratio")},
              {QStringLiteral("lbSortino"), QStringLiteral("Sortino"), QStringLiteral("-88.88"),
               QStringLiteral("Show the Sortino ratio")},
              {QStringLiteral("lbRollMin"), QStringLiteral("Min"), QStringLiteral("+888.8%"),
               QStringLiteral("Show the rolling return's least between the cursors")},
              {QStringLiteral("lbRollMax"), QStringLiteral("Max"), QStringLiteral("+888.8%"),
               QStringLiteral("Show the rolling return's most between the cursors")},
              {QStringLiteral("lbBeta"), QStringLiteral("Beta"), QStringLiteral("-88.88"), QStringLiteral("Show the beta against the benchmark")},
              {QStringLiteral("lbCorrel"), QStringLiteral("Correl."), QStringLiteral("-0.88"),
               QStringLiteral("Show the correlation with the benchmark")},
              {QStringLiteral("lbVsBench"), QStringLiteral("vs. bench."), QStringLiteral("benchmark"),
               QStringLiteral("Show the change against the benchmark's")}};
  // The lines are measured on the right axis, the same one whose zero line LookApplyP draws
  // stronger.
  xLinearTicker = QSharedPointer<QCPAxisTicker>(new TSuffixTicker(QStringLiteral("%")));
  chart->yAxis2->setTicker(xLinearTicker);
}

void TfrChartRel::LookApplyP() {
  TfrBaseChart::LookApplyP();
  // 0 % is where a line stands at the reference day: drawn stronger than the grid
  QColor c = palette().color(QPalette::WindowText);
  // 0xB0 is 176 of 255, so the zero line is about two thirds opaque and heavier than the grid.
  c.setAlpha(0xB0);
  chart->yAxis2->grid()->setZeroLinePen(QPen(c, 1.5));
}

TfrBaseChart* TfrChartRel::PartnerF() const { return frChartAbs; }

// A true fReference places the green 100% cursor; false places the analysis cursor.
void TfrChartRel::CursorPlaceP(double dDay, bool fReference) { (fReference ? xCc100 : xCcDiff)->SetXValue(dDay); }

// Reads the line of this chart, not the price chart. A value of 12.34 gives "+12.3%"; with no
// value at the day the result is an en dash.
QString TfrChartRel::sReadoutValueF(int iIdx, double dDay) const {
  double v = 0;
  return TKxChart::fSerValueAtF(chart->graph(iIdx), dDay, &v) ? FormatFloat(QStringLiteral("+0.0;-0.0"), v) + u'%'
                                                               : QStringLiteral("\u2013");
}

const TfrBaseChart* TfrChartRel::PricesF() const { return frChartAbs; }

QString TfrChartRel::sHintWithDataF() const {
  // closes exist, but none on or before the reference day: the lines and
  // cursors stay, and the user learns why there is no line
  if (!xCc100 || !xCc100->Placed()) return {};
  // A rolling line needs iRolling years of closes before its first point, so empty lines here all
  // share that one cause.
  if (iRolling > 0) {
    for (int i = 1; i < chart->graphCount(); ++i)
      if (!chart->graph(i)->data()->isEmpty()) return {};
    return QStringLiteral("A rolling %1-year return needs closes from %1 years before \u2014 no rate has them yet").arg(iRolling);
  }
  // Any row with no exchange rate at the reference day turns the hint to the currency one. The i <
  // SeriesCount() guard keeps LegendRowF within the price chart's rows.
  bool fNoRate = false;
  for (int i = 1; i < chart->graphCount(); ++i) {
    if (!chart->graph(i)->data()->isEmpty()) return {};
    fNoRate = fNoRate || (frChartAbs && i < frChartAbs->SeriesCount() && frChartAbs->LegendRowF(i)->fNoRateAtF(xCc100->XValue()));
  }
  // closes there, but no exchange rate yet for the currency they are shown in
  if (fNoRate)
    return QStringLiteral("No exchange rate into %1 reaches back to %2 \u2014 move the green reference cursor to a later day")
        .arg(frChartAbs->ShowIn(), DateToStr(xCc100->XValue()));
  return QStringLiteral("No rate has a close on or before %1 \u2014 move the green reference cursor to a later day")
      .arg(DateToStr(xCc100->XValue()));
}

// The cursors must exist before SetRiskFreeP, because it refreshes the legend, which reads both
// cursors. The reference cursor is added first.
void TfrChartRel::InitP() {
  TfrBaseChart::InitP();
  xKxChart->AttachP();
  xCc100 = xKxChart->xCursorAddF();
  xCc100->SetAlphaColor(0xFF90EE90);  // light green
  xCc100->OnChange = [this](TChartCursor* c) { xCc100Change(c); };
  xCcDiff = xKxChart->xCursorAddF();
  xCcDiff->OnChange = [this](TChartCursor* c) { xCcDiffChange(c); };
  xKxChart->OnResizeP();
  HintUpdateP();
  SetRiskFreeP(dRiskFree);  // the ratios' headers name it
  const QString sBenchTip = QStringLiteral("Against the benchmark (a legend row's context menu, or Rates \u2192 Benchmark), "
                                           "from the daily returns on the days both have a close between the cursors");
  for (const QString& sName : {QStringLiteral("lbBeta"), QStringLiteral("lbCorrel")}) saLegend->HeaderTipP(sName, sBenchTip);
  saLegend->HeaderTipP(QStringLiteral("lbVsBench"), QStringLiteral("The change minus the benchmark's change, in percentage points"));
  BenchmarkApplyP();
}

// Rows are copied from index 1 up. The copied data here is each rate's series data; ChartCalcP
// below computes the lines themselves from the price graphs.
void TfrChartRel::ChartInitP() {
  TfrBaseChart::ChartInitP();
  for (int i = 1; i < frChartAbs->SeriesCount(); ++i) {
    xSeriesAddF();
    SeriesDataSetP(i, frChartAbs->xSeriesDataGetF(i));
    SeriesColourSetP(i, frChartAbs->chart->graph(i)->pen().color());
  }
  HiddenRatesPruneP();
  BenchmarkApplyP();  // a benchmark that left the tree is no longer one
  LegendFitP();
  ChartCalcP();
}

// Returns 0 for no benchmark (row 0 is never a rate row), including when the benchmark rate is not
// among the price chart's rows.
int TfrChartRel::BenchmarkRowF() const {
  if (iBenchRate == 0 || !frChartAbs) return 0;
  for (int i = 1; i < std::min(SeriesCount(), frChartAbs->SeriesCount()); ++i)
    if (frChartAbs->LegendRowF(i)->iRate == iBenchRate) return i;
  return 0;
}

// iRate 0 removes the benchmark. A rate with no row is turned into 0 by BenchmarkApplyP.
void TfrChartRel::SetBenchmarkP(int iRate) {
  iBenchRate = iRate;
  BenchmarkApplyP();
  LegendFitP();
  LegendRefreshP();
}

void TfrChartRel::BenchmarkApplyP() {
  // While there are no rate rows (before ChartInitP), the benchmark is kept so that ChartInitP can
  // check it against the loaded rows.
  if (SeriesCount() > 1 && BenchmarkRowF() == 0) iBenchRate = 0;
  QSet<QString> xUnused;
  // These columns stay hidden while they cannot be filled. The user's own choice for them is kept
  // by the panel.
  if (iBenchRate == 0) xUnused << QStringLiteral("lbBeta") << QStringLiteral("lbCorrel") << QStringLiteral("lbVsBench");
  if (iRolling == 0) xUnused << QStringLiteral("lbRollMin") << QStringLiteral("lbRollMax");
  saLegend->ColumnsUnusedP(xUnused);
}

// 0 is the plain change from the reference day; 1, 3 and 5 are rolling years.
const QList<int>& TfrChartRel::RollingChoicesF() {
  static const QList<int> x = {0, 1, 3, 5};
  return x;
}

QString TfrChartRel::sMeasureF() const {
  if (iRolling == 0) return QStringLiteral("Change in %");
  return iRolling == 1 ? QStringLiteral("Rolling 1-year return in %") : QStringLiteral("Rolling %1-year return in % p.a.").arg(iRolling);
}

void TfrChartRel::SetRollingYearsP(int iYears) {
  // Any other count falls back to the plain change, for example 2 to 0. With 3, the value column
  // is titled "3y p.a.".
  iRolling = RollingChoicesF().contains(iYears) ? iYears : 0;
  saLegend->ColumnTitleP(QStringLiteral("lbValue"), iRolling == 0   ? QStringLiteral("Change")
                                                    : iRolling == 1 ? QStringLiteral("1y return")
                                                                    : QStringLiteral("%1y p.a.").arg(iRolling));
  BenchmarkApplyP();
  HintUpdateP();
  // Before the rows exist there is nothing to fit or to compute.
  if (frChartAbs && SeriesCount() > 1) {
    LegendFitP();
    ChartCalcP();
  }
}

// In rolling mode this is the line's own value at the analysis day. Otherwise it is the price at
// that day against the base: base 50 and price 60 give 20. It is NaN when there is no base, no
// placed cursor, no rate, or no price.
double TfrChartRel::dChangeF(int iIdx) const {
  const double dBase = dBaseF(iIdx), dIs = xCcDiff->XValue();
  double dValue = 0;
  if (iRolling > 0)  // the rolling return at the analysis day
    return xCcDiff->Placed() && !frChartAbs->LegendRowF(iIdx)->fNoRateAtF(dIs) && TKxChart::fSerValueAtF(chart->graph(iIdx), dIs, &dValue)
               ? dValue
               : std::numeric_limits<double>::quiet_NaN();
  if (dBase <= 0 || !xCcDiff->Placed() || frChartAbs->LegendRowF(iIdx)->fNoRateAtF(dIs) ||
      !TKxChart::fSerValueAtF(frChartAbs->chart->graph(iIdx), dIs, &dValue))
    return std::numeric_limits<double>::quiet_NaN();
  return (dValue / dBase - 1) * 100;
}

// Returns 0 for any unusable base, including closes at or below 0, so callers test <= 0 before
// they divide by it.
double TfrChartRel::dBaseF(int iIdx) const {
  double dBase = 0;
  if (!xCc100->Placed() || frChartAbs->LegendRowF(iIdx)->fNoRateAtF(xCc100->XValue()) ||
      !TKxChart::fSerValueAtF(frChartAbs->chart->graph(iIdx), xCc100->XValue(), &dBase))
    return 0;
  return dBase > 0 ? dBase : 0;
}

void TfrChartRel::ChartCalcP() {
  const int nAbs = frChartAbs->SeriesCount(), nRel = SeriesCount();
  // A mismatch is only logged; the loop still runs over the rows both charts have.
  if (nAbs != nRel) LogP(sFormatF(QStringLiteral("ser cnt mismatch %d<>%d"), {nAbs, nRel}));
  DragQualityP(xCc100->InMove());
  const double dRef = xCc100->XValue();
  for (int i = 1; i < std::min(nAbs, nRel); ++i) {
    // no line from an older close where the reference day's close has no usable rate
    TKxGraph* g = LineF(i);
    if (iRolling > 0) {
      // Rolling lines come from the price graph alone; the reference day does not enter them.
      TKxChart::CalculateRollingSeriesP(frChartAbs->chart->graph(i), g, iRolling);
    } else if (frChartAbs->LegendRowF(i)->fNoRateAtF(dRef)) {
      g->OwnP();
      g->data()->clear();
    } else {
      TKxChart::CalculateRelativeSeriesP(frChartAbs->chart->graph(i), g, dRef);
    }
    PointsMarkP(g);
    // The price-only mark follows the price row, whose line this one is computed from.
    LegendRowF(i)->SetPriceOnlyP(frChartAbs->LegendRowF(i)->PriceOnly());
  }
  RateHeaderP(frChartAbs->sShownF());
  AxesAutoP();
  LegendRefreshP();
}

void TfrChartRel::LegendRefreshP() {
  const int n = std::min(SeriesCount(), frChartAbs ? frChartAbs->SeriesCount() : 0);
  const double dIs = xCcDiff->XValue(), dRef = xCc100->XValue();
  const bool fPlaced = xCcDiff->Placed() && xCc100->Placed();
  // p.a. only over a year or more: over less it would blow up a short move
  const double dYears = fPlaced ? TKxChart::dYearsBetweenF(std::min(dIs, dRef), std::max(dIs, dRef)) : 0;
  for (int i = 1; i < SeriesCount(); ++i) {
    // Rows this check skips keep their previous texts.
    if (!fRowRefreshF(i)) continue;
    QString s, sPa, sDrawdown, sRecovery, sVolatility, sSharpe, sSortino;
    const QCPGraph* g = i < n ? frChartAbs->chart->graph(i) : nullptr;
    double dBase = 0, dValue = 0;
    // Rows past the price chart's count have no graph and show "no data".
    if (!g || g->data()->isEmpty()) {
      s = QStringLiteral("no data");
    } else if (iRolling > 0) {
      double v = 0;
      s = frChartAbs->LegendRowF(i)->fNoRateAtF(dIs)                                          ? QStringLiteral("no rate")
          : xCcDiff->Placed() && TKxChart::fSerValueAtF(chart->graph(i), dIs, &v) && !std::isnan(v) ? FormatFloat(QStringLiteral("+0.0;-0.0"), v) + u'%'
                                                                                                : QStringLiteral("n/a");
    } else if (dBase = dBaseF(i); dBase <= 0) {
      // no close at the reference day, or none above 0, or no exchange rate yet
      s = xCc100->Placed() && frChartAbs->LegendRowF(i)->fNoRateAtF(dRef) ? QStringLiteral("no rate") : QStringLiteral("n/a");
    } else {
      // Only here is a base above 0 known, so p.a. is worked out only in this branch and needs a
      // positive price at the analysis day.
      s = sLegendValueF(g, xCcDiff->XValue(), QStringLiteral("+0;-0"), dBase, frChartAbs->LegendRowF(i));
      if (dYears >= 1 && !frChartAbs->LegendRowF(i)->fNoRateAtF(dIs) && TKxChart::fSerValueAtF(g, dIs, &dValue) && dValue > 0)
        sPa = FormatFloat(QStringLiteral("+0.0;-0.0"), TKxChart::dAnnualisedF(dBase, dValue, dYears)) + u'%';
    }
    TfrChartLegend* xRow = LegendRowF(i);
    // -2 stands for no figure and -1 for a day that does not exist. The tooltip check at xTipDays
    // compares these values.
    std::array<double, 3> xDays{-2, -2, -2};
    const TRowFigures f = RowFiguresF(i);
    const TSpanFigures& x = f.xSpan;
    const QString sNone = QStringLiteral("\u2013");  // too few daily returns between the cursors
    if (f.fSpan) {
      if (!std::isnan(x.dDrawdown)) {
        sDrawdown = FormatFloat(QStringLiteral("0.0"), x.dDrawdown) + u'%';
        const auto dDayF = [](double d) { return std::isnan(d) ? -1.0 : d; };
        xDays = {dDayF(x.dPeak), dDayF(x.dTrough), dDayF(x.dRecovery)};
        // For a trough day of 45000 and a recovery day of 45030, this shows "30 days". An empty
        // text means there was no fall.
        sRecovery = std::isnan(x.dTrough)     ? QString()
                    : std::isnan(x.dRecovery) ? QStringLiteral("not yet")
                                              : QStringLiteral("%1 days").arg(std::lround(x.dRecovery - x.dTrough));
      }
      sVolatility = std::isnan(x.dVolatility) ? sNone : FormatFloat(QStringLiteral("0.0"), x.dVolatility) + u'%';
      sSharpe = std::isnan(x.dSharpe) ? sNone : FormatFloat(QStringLiteral("0.00"), x.dSharpe);
      sSortino = std::isnan(x.dSortino) ? sNone : FormatFloat(QStringLiteral("0.00"), x.dSortino);
    }
    const auto sPercentF = [](double d) { return std::isnan(d) ? QString() : FormatFloat(QStringLiteral("+0.0;-0.0"), d) + u'%'; };
    xRow->ColumnF(QStringLiteral("lbRollMin"))->SetTextP(sPercentF(f.dRollMin));
    xRow->ColumnF(QStringLiteral("lbRollMax"))->SetTextP(sPercentF(f.dRollMax));
    QString sBeta, sCorrel, sVsBench;
    // The benchmark row shows its own figures against itself, fixed rather than computed.
    if (f.fBench) {
      // against itself: what any rate's beta and correlation with itself are
      sBeta = sCorrel = QStringLiteral("1.00");
      sVsBench = QStringLiteral("benchmark");
    } else if (f.fAgainst) {
      sBeta = std::isnan(f.xPair.dBeta) ? sNone : FormatFloat(QStringLiteral("0.00"), f.xPair.dBeta);
      sCorrel = std::isnan(f.xPair.dCorrel) ? sNone : FormatFloat(QStringLiteral("0.00"), f.xPair.dCorrel);
      sVsBench = std::isnan(f.dVsBench) ? sNone : sPercentF(f.dVsBench);
    }
    xRow->ColumnF(QStringLiteral("lbBeta"))->SetTextP(sBeta);
    xRow->ColumnF(QStringLiteral("lbCorrel"))->SetTextP(sCorrel);
    xRow->ColumnF(QStringLiteral("lbVsBench"))->SetTextP(sVsBench);
    // The price row's ValueTextP gives "no rate" its reason in the tooltip. Rows without a price
    // row get the bare text.
    if (i < n)
      frChartAbs->LegendRowF(i)->ValueTextP(LegendRowF(i)->lbValue, s);  // the price row knows the currency
    else
      LegendRowF(i)->lbValue->SetTextP(s);
    LegendRowF(i)->ColumnF(QStringLiteral("lbPa"))->SetTextP(sPa);
    xRow->ColumnF(QStringLiteral("lbDrawdown"))->SetTextP(sDrawdown);
    xRow->ColumnF(QStringLiteral("lbRecovery"))->SetTextP(sRecovery);
    // The tooltip is worded only when the peak, trough or recovery day changed, not at every
    // refresh.
    if (xDays != xRow->xTipDays) {
      xRow->xTipDays = xDays;
      const QString sDays = xDays[0] == -2 ? QString() : sDrawdownDaysF(x);
      for (const QString& sName : {QStringLiteral("lbDrawdown"), QStringLiteral("lbRecovery")}) xRow->ColumnF(sName)->SetTipP(sDays);
    }
    xRow->ColumnF(QStringLiteral("lbVolatility"))->SetTextP(sVolatility);
    xRow->ColumnF(QStringLiteral("lbSharpe"))->SetTextP(sSharpe);
    xRow->ColumnF(QStringLiteral("lbSortino"))->SetTextP(sSortino);
  }
  // Widening comes after every row's texts are set, so that the widths see the new texts.
  ColumnsWidenP();
  // An empty day clears the header's second line while the analysis cursor is not placed.
  saLegend->HeaderDayP(QStringLiteral("lbValue"), xCcDiff->Placed() ? DateToStr(dIs) : QString());
  if (xCc100->Placed())
    xCc100->SetTextValue(DateToStr(xCc100->XValue()) +
                         (iRolling > 0 ? QStringLiteral(": Min and Max from here") : QStringLiteral(" is 100% ref.")));
  if (xCcDiff->Placed()) xCcDiff->SetTextValue(QStringLiteral("Analyse cursor at ") + DateToStr(xCcDiff->XValue()));
}

TfrChartRel::TRowFigures TfrChartRel::RowFiguresF(int iIdx) const {
  TRowFigures f;
  const int n = std::min(SeriesCount(), frChartAbs ? frChartAbs->SeriesCount() : 0);
  // An empty result (fSpan false) stands for no figures. Callers such as CopyFiguresF return
  // nothing for it.
  if (iIdx >= n || !xCcDiff->Placed() || !xCc100->Placed()) return f;
  // The span runs from the earlier to the later cursor, whichever of the two is the reference.
  const double dFrom = std::min(xCcDiff->XValue(), xCc100->XValue()), dTo = std::max(xCcDiff->XValue(), xCc100->XValue());
  const QCPGraph* g = frChartAbs->chart->graph(iIdx);
  f.fSpan = true;
  f.xSpan = frChartAbs->SpanFiguresF(iIdx, dFrom, dTo, dRiskFree);
  if (iRolling > 0) {
    const auto d = chart->graph(iIdx)->data();
    // Only points inside the span that are not NaN count. NaN in f.dRollMin marks that nothing has
    // been found yet, so the first point found starts both the minimum and the maximum.
    for (auto it = d->findBegin(dFrom, false); it != d->constEnd() && it->key <= dTo; ++it)
      if (it->key >= dFrom && !std::isnan(it->value)) {
        f.dRollMin = std::isnan(f.dRollMin) ? it->value : std::min(f.dRollMin, it->value);
        f.dRollMax = std::isnan(f.dRollMax) ? it->value : std::max(f.dRollMax, it->value);
      }
  }
  // Only rows other than the benchmark's get pair figures, taken from the price chart's data. A
  // change of +12 against the benchmark's +8 gives +4 points; a NaN on either side gives NaN.
  if (const int iBench = BenchmarkRowF(); iBench == iIdx) {
    f.fBench = true;
  } else if (iBench > 0) {
    f.fAgainst = true;
    f.xPair = PairFiguresF(*g->data(), *frChartAbs->chart->graph(iBench)->data(), dFrom, dTo);
    f.dVsBench = dChangeF(iIdx) - dChangeF(iBench);
  }
  return f;
}

// The figures are given at full precision with up to 15 significant digits, for example
// 0.123456789012, where the legend rounds to one or two decimals. The result is keyed by column
// name, plus Peak, Trough and Recovered.
QHash<QString, QString> TfrChartRel::CopyFiguresF(int iIdx) const {
  const TRowFigures f = RowFiguresF(iIdx);
  QHash<QString, QString> x;
  if (!f.fSpan) return x;
  // none as the legend says it
  const auto sNumF = [](double d, const QString& sUnit = QString()) {
    return std::isnan(d) ? QStringLiteral("\u2013") : QString::number(d, 'g', 15) + sUnit;
  };
  const TSpanFigures& y = f.xSpan;
  x.insert(QStringLiteral("lbVolatility"), sNumF(y.dVolatility, QStringLiteral("%")));
  x.insert(QStringLiteral("lbSharpe"), sNumF(y.dSharpe));
  x.insert(QStringLiteral("lbSortino"), sNumF(y.dSortino));
  x.insert(QStringLiteral("lbRollMin"), sNumF(f.dRollMin, QStringLiteral("%")));
  x.insert(QStringLiteral("lbRollMax"), sNumF(f.dRollMax, QStringLiteral("%")));
  // The benchmark row has no lbVsBench entry, while the legend words it "benchmark".
  if (f.fBench) {
    x.insert(QStringLiteral("lbBeta"), QStringLiteral("1"));
    x.insert(QStringLiteral("lbCorrel"), QStringLiteral("1"));
  } else if (f.fAgainst) {
    x.insert(QStringLiteral("lbBeta"), sNumF(f.xPair.dBeta));
    x.insert(QStringLiteral("lbCorrel"), sNumF(f.xPair.dCorrel));
    x.insert(QStringLiteral("lbVsBench"), sNumF(f.dVsBench, QStringLiteral("%")));
  }
  if (!std::isnan(y.dDrawdown)) {
    x.insert(QStringLiteral("Peak"), std::isnan(y.dPeak) ? QString() : DateToStr(y.dPeak));
    x.insert(QStringLiteral("Trough"), std::isnan(y.dTrough) ? QString() : DateToStr(y.dTrough));
    x.insert(QStringLiteral("Recovered"), std::isnan(y.dTrough)      ? QString()
                                          : std::isnan(y.dRecovery) ? QStringLiteral("not yet")
                                                                    : DateToStr(y.dRecovery));
  }
  return x;
}

// The days in this text are counted from the peak, whereas the Recovery column counts from the
// trough. Peak day 100, trough 120 and recovery 150 give 50 here and 30 in the column.
QString TfrChartRel::sDrawdownDaysF(const TSpanFigures& x) {
  if (std::isnan(x.dTrough)) return QStringLiteral("No fall between the cursors");
  return QStringLiteral("Peak %1, trough %2, %3").arg(DateToStr(x.dPeak), DateToStr(x.dTrough),
                                                      std::isnan(x.dRecovery) ? QStringLiteral("not recovered by the analysis day")
                                                                              : QStringLiteral("back at the peak %1 (%2 days after it)")
                                                                                    .arg(DateToStr(x.dRecovery))
                                                                                    .arg(std::lround(x.dRecovery - x.dPeak)));
}

// The rate is given in percent a year: 2 shows as "2.00 %". The Sharpe and Sortino values depend
// on it, so the legend is refreshed.
void TfrChartRel::SetRiskFreeP(double d) {
  dRiskFree = d;
  const QString sTip = QStringLiteral("Over a risk-free rate of %1 % a year (View \u2192 Risk-free rate\u2026)").arg(d, 0, 'f', 2);
  for (const QString& sName : {QStringLiteral("lbSharpe"), QStringLiteral("lbSortino")}) saLegend->HeaderTipP(sName, sTip);
  LegendRefreshP();
}

void TfrChartRel::xCc100Change(TChartCursor*) {
  if (iRolling > 0)
    LegendRefreshP();  // rolling lines do not start at the reference day: only the legend's span moved
  else
    ChartCalcP();
  // The price chart's legend shows the close at the reference day, so it has to be refreshed as
  // well.
  if (frChartAbs) frChartAbs->LegendRefreshP();  // its close at the reference day
}

void TfrChartRel::xCcDiffChange(TChartCursor* xSender) {
  // both analysis cursors name one day, however this one was moved
  if (frChartAbs && frChartAbs->xCcIs &&
      (frChartAbs->xCcIs->XValue() != xSender->XValue() || frChartAbs->xCcIs->WantedValue() != xSender->WantedValue()))
    frChartAbs->xCcIs->FollowP(xSender);
  LegendRefreshP();
}

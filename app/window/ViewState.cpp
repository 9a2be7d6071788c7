/*
 * Keeps the chart view in configuration items of dmMain, one text per item. SaveP turns the dual
 * frame's layout and both charts' settings into texts, and writes only the texts that differ from
 * xSaved, the last value read or written for each item. LoadP reads each item, records what it
 * finds in xSaved, and passes on only values that read and lie in range. A missing item gives
 * empty text, which becomes zero or an empty set. The log scale is only kept in fLogScaleStored.
 */
#include "ViewState.h"
#include "ChartAbs.h"
#include "ChartRel.h"
#include "DataMain.h"
#include "FxRates.h"
#include "KxFrDual.h"
#include <algorithm>

// LoadP looks items up by these names, so a value stored under a name that has since changed is no
// longer read.
const QString TViewState::sConfPanes = QStringLiteral("ChartPanes");
const QString TViewState::sConfLogScale = QStringLiteral("ChartLogScale");
const QString TViewState::sConfHiddenAbs = QStringLiteral("ChartHiddenAbs");
const QString TViewState::sConfHiddenRel = QStringLiteral("ChartHiddenRel");
const QString TViewState::sConfLegendWidth = QStringLiteral("ChartLegendWidth");
const QString TViewState::sConfLegendColumns = QStringLiteral("ChartLegendColumns");
const QString TViewState::sConfColours = QStringLiteral("ChartColours");
const QString TViewState::sConfTotalReturn = QStringLiteral("ChartTotalReturn");
const QString TViewState::sConfShowIn = QStringLiteral("ChartShowIn");
const QString TViewState::sConfRiskFree = QStringLiteral("ChartRiskFree");
const QString TViewState::sConfBenchmark = QStringLiteral("ChartBenchmark");
const QString TViewState::sConfRolling = QStringLiteral("ChartRolling");

namespace {
// The ids are sorted so that one set always gives one text, whatever the hash order: {7,3} gives
// "3,7". Without this, SaveP could see a change where there is none.
QString sIdsF(const QSet<int>& x) {
  QList<int> v(x.begin(), x.end());
  std::sort(v.begin(), v.end());
  QStringList xList;
  for (int i : v) xList << QString::number(i);
  return xList.join(u',');
}

// "rate:colour,..." in the order of the rates
QString sColoursF(const QHash<int, int>& x) {
  // The keys are sorted for the same reason: {5→2, 1→0} gives "1:0,5:2".
  QList<int> v = x.keys();
  std::sort(v.begin(), v.end());
  QStringList xList;
  for (int i : v) xList << QStringLiteral("%1:%2").arg(i).arg(x.value(i));
  return xList.join(u',');
}

// read leniently: a pair that does not read is left out
QHash<int, int> xColoursF(const QString& s) {
  QHash<int, int> x;
  for (const QString& sPair : s.split(u',', Qt::SkipEmptyParts)) {
    bool fRate = false, fColour = false;
    const int iRate = sPair.section(u':', 0, 0).toInt(&fRate), iColour = sPair.section(u':', 1, 1).toInt(&fColour);
    // "12:3" is kept. "12:x", "12:-1" and "12" are dropped, the last because its empty second part
    // does not read. "12:3:9" keeps 3.
    if (fRate && fColour && iColour >= 0 && iColour < 10000) x.insert(iRate, iColour);
  }
  return x;
}

// "3,a,7" gives {3,7}.
QSet<int> xIdsF(const QString& s) {
  QSet<int> x;
  for (const QString& sId : s.split(u',', Qt::SkipEmptyParts))
    if (bool f = false; sId.toInt(&f), f) x.insert(sId.toInt());
  return x;
}
}  // namespace

void TViewState::SaveP(const TfrKxFrDual& xDual, const TfrChartAbs& xAbs, const TfrChartRel& xRel) {
  QStringList xColumnsHidden;
  // Every chart that PairF returns adds the names of the columns the user hid; a name hidden in
  // several charts is listed once for each.
  for (const TfrBaseChart* f : xAbs.PairF())
    for (const TLegendColumn& c : f->LegendColumns())
      if (f->ColumnHiddenByUserF(c.sName)) xColumnsHidden << c.sName;
  // The panes text is "stage,side,share", with the share to 4 decimals, for example "2,1,0.6250".
  // The risk-free rate keeps 6 significant digits.
  const QList<std::pair<QString, QString>> xItems = {
      {sConfPanes, QStringLiteral("%1,%2,%3")
                       .arg(static_cast<int>(xDual.DualShowStage()))
                       .arg(static_cast<int>(xDual.Side()))
                       .arg(xDual.dSizeRelation, 0, 'f', 4)},
      {sConfLogScale, xAbs.LogScale() ? QStringLiteral("1") : QStringLiteral("0")},
      {sConfTotalReturn, xAbs.TotalReturn() ? QStringLiteral("1") : QStringLiteral("0")},
      {sConfShowIn, xAbs.ShowIn()},
      {sConfHiddenAbs, sIdsF(xAbs.HiddenRates())},
      {sConfHiddenRel, sIdsF(xRel.HiddenRates())},
      {sConfLegendWidth, QString::number(xAbs.LegendWidthUser())},
      {sConfLegendColumns, xColumnsHidden.join(u',')},
      {sConfColours, sColoursF(xAbs.Colours())},
      {sConfRiskFree, QString::number(xRel.RiskFree(), 'g', 6)},
      {sConfBenchmark, QString::number(xRel.Benchmark())},
      {sConfRolling, QString::number(xRel.RollingYears())}};
  for (const auto& [sName, sValue] : xItems) {
    const auto it = xSaved.constFind(sName);
    if (it != xSaved.constEnd() && *it == sValue) continue;
    // xSaved is updated only after the write returns, so a write that raises is tried again at the
    // next SaveP.
    dmMain->ConfItemSetP(sName, sValue);
    xSaved.insert(sName, sValue);
  }
}

void TViewState::LoadP(TfrKxFrDual& xDual, TfrChartAbs& xAbs, TfrChartRel& xRel) {
  // A value that is found is recorded so that an unchanged view writes nothing. A missing item is
  // not recorded, so the next SaveP writes it.
  auto sItem = [this](const QString& sName) {
    QString s;
    if (dmMain->fConfItemFindF(sName, &s)) xSaved.insert(sName, s);
    return s;
  };
  const QStringList xPanes = sItem(sConfPanes).split(u',');
  // The layout applies only with three parts and all three in range: "1,0,0.5" passes, a share of
  // 0 or 1 does not.
  if (xPanes.size() == 3) {
    const int iStage = xPanes[0].toInt(), iSide = xPanes[1].toInt();
    const double dShare = xPanes[2].toDouble();
    if (iStage >= dssA && iStage <= dssBoth && iSide >= 0 && iSide <= 3 && dShare > 0 && dShare < 1)
      xDual.SetLayoutP(static_cast<TDualShowStage>(iStage), static_cast<TSide>(iSide), dShare);
  }
  xAbs.SetColoursP(xColoursF(sItem(sConfColours)));
  xAbs.SetHiddenRatesP(xIdsF(sItem(sConfHiddenAbs)));
  xRel.SetHiddenRatesP(xIdsF(sItem(sConfHiddenRel)));
  // a view never stored shows the first columns; the ratios and the recovery come when asked for
  QString sHidden;
  // When the item is missing it is not recorded, so SaveP writes the default even if nothing
  // changed.
  if (!dmMain->fConfItemFindF(sConfLegendColumns, &sHidden)) sHidden = QStringLiteral("lbRecovery,lbSharpe,lbSortino");
  else xSaved.insert(sConfLegendColumns, sHidden);
  // Names that no chart has an action for are ignored.
  for (const QString& sName : sHidden.split(u',', Qt::SkipEmptyParts))
    for (TfrBaseChart* f : xAbs.PairF())
      if (f->ColumnActionF(sName)) f->SetColumnShownP(sName, false);
  bool fRiskFree = false;
  const double dRiskFree = sItem(sConfRiskFree).toDouble(&fRiskFree);
  // A rate that does not read, is not finite, or lies outside the open range -100 to 1000 is not
  // passed on.
  if (fRiskFree && std::isfinite(dRiskFree) && dRiskFree > -100 && dRiskFree < 1000) xRel.SetRiskFreeP(dRiskFree);
  // A missing benchmark, rolling period or legend width is passed on as 0.
  xRel.SetBenchmarkP(sItem(sConfBenchmark).toInt());
  xRel.SetRollingYearsP(sItem(sConfRolling).toInt());  // an odd number is none  // a rate no longer charted is let go when the rows are made
  xAbs.SetLegendWidthUser(sItem(sConfLegendWidth).toInt());
  fLogScaleStored = sItem(sConfLogScale) == QStringLiteral("1");  // applied once the closes are loaded
  xAbs.SetTotalReturn(sItem(sConfTotalReturn) == QStringLiteral("1"));  // the closes are loaded as it says
  const QString sShowIn = sItem(sConfShowIn);
  // A currency that ShowInCodesF does not list is replaced by empty text.
  xAbs.SetShowIn(ShowInCodesF().contains(sShowIn) ? sShowIn : QString());
}

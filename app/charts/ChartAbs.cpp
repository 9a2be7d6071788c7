#include "ChartAbs.h"
#include <cmath>
#include <limits>
#include "ChartRel.h"
#include "TotalReturn.h"
#include "QuoteReply.h"
#include <QSet>
#include "DataMain.h"
#include "FxData.h"
#include "KxLog.h"

TfrChartAbs* frChartAbs = nullptr;

QString sLegendValueF(const QCPGraph* xSer, double dDay, const QString& sFormat, double dBase, const TfrChartLegend* xRow) {
  double v = 0;
  // the close of the day without a usable rate: never an older close instead
  if (!std::isnan(dDay) && xRow && xRow->fNoRateAtF(dDay)) return QStringLiteral("no rate");
  if (std::isnan(dDay) || !TKxChart::fSerValueAtF(xSer, dDay, &v)) return QStringLiteral("\u2013");
  // the same expression as the relative points, so legend and line agree
  return dBase > 0 ? FormatFloat(sFormat, v * 100 / dBase - 100) + u'%' : FormatFloat(sFormat, v);
}

TfrChartAbs::TfrChartAbs(QWidget* xOwner) : TfrBaseChart(xOwner) {
  setObjectName(QStringLiteral("frChartAbs"));
  chart->setAccessibleName(QStringLiteral("Absolute prices"));
  // the close at the reference day beside the one at the analysis day
  xColumns = {{QStringLiteral("lbRef"), QStringLiteral("Ref."), QStringLiteral("88888.88"),
               QStringLiteral("Show the close at the reference day"), true},
              {QStringLiteral("lbValue"), QStringLiteral("Analysis"), QStringLiteral("88888.88"), QString(), true},
              {QStringLiteral("lbCurrency"), QStringLiteral("Cur."), QStringLiteral("GBp"),
               QStringLiteral("Show the currency of the prices")}};
}

TfrBaseChart* TfrChartAbs::PartnerF() const { return frChartRel; }

void TfrChartAbs::CursorPlaceP(double dDay, bool fReference) {
  if (fReference) {
    if (frChartRel && frChartRel->xCc100) frChartRel->xCc100->SetXValue(dDay);
  } else {
    xCcIs->SetXValue(dDay);
  }
}

QString TfrChartAbs::sReadoutValueF(int iIdx, double dDay) const {
  const TfrChartLegend* r = LegendRowF(iIdx);
  const QString s = sLegendValueF(chart->graph(iIdx), dDay, QStringLiteral("0.##"), 0, r);
  return s == u"\u2013" || s == u"no rate" || r->Currency().isEmpty() ? s : s + u' ' + r->Currency();
}

void TfrChartAbs::InitP() {
  TfrBaseChart::InitP();
  xKxChart->AttachP();
  xCcIs = xKxChart->xCursorAddF();
  xCcIs->OnChange = [this](TChartCursor* c) { xCcIsChange(c); };
  HintUpdateP();
}

void TfrChartAbs::LookApplyP() {
  TfrBaseChart::LookApplyP();
  // the lines' colours follow the palette too, the same in both charts
  if (chart->graphCount() < 2) return;
  ColoursAssignP();
  if (TfrBaseChart* xRel = PartnerF())
    for (int i = 1; i < std::min(chart->graphCount(), xRel->SeriesCount()); ++i) xRel->SeriesColourSetP(i, chart->graph(i)->pen().color());
}

void TfrChartAbs::ChartInitP() {
  TfrBaseChart::ChartInitP();
  SeriesBuildP();
  HiddenRatesPruneP();
  SeriesDataUpdateP();
}

void TfrChartAbs::SeriesBuildP() {
  const TConnectScope xScope(*dmMain);
  const QHash<qint64, QString> xIsins = dmMain->TreeIsinsF();
  dmMain->tbQvnTree.OpenFreshP();
  for (dmMain->tbQvnTree.First(); !dmMain->tbQvnTree.Eof(); dmMain->tbQvnTree.Next()) {
    xSeriesAddF();
    const int iIdx = chart->graphCount() - 1;
    const qint64 iRate = dmMain->tbQvnTreeRate.AsInteger();
    if (const auto it = xIsins.constFind(iRate); it != xIsins.constEnd())
      SeriesDataSetP(iIdx, TSeriesData::Create(static_cast<int>(iRate), *it, dmMain->tbQvnTreeName.AsString()));
    LegendRowF(iIdx)->lbValue->SetTextP(QStringLiteral("no data"));
  }
  ColoursAssignP();
  LegendFitP();  // once for all rows: each fit lays the legend out again
}

void TfrChartAbs::ColoursAssignP() {
  QHash<int, int> xKept;
  QSet<int> xUsed;
  for (int i = 1; i < chart->graphCount(); ++i) {
    const int iRate = LegendRowF(i)->iRate;
    const auto it = xColourOfRate.constFind(iRate);
    if (iRate != 0 && it != xColourOfRate.constEnd() && *it >= 0 && !xUsed.contains(*it)) {
      xKept.insert(iRate, *it);
      xUsed.insert(*it);
    }
  }
  for (int i = 1; i < chart->graphCount(); ++i) {
    const int iRate = LegendRowF(i)->iRate;
    int iColour = xKept.value(iRate, -1);
    if (iColour < 0) {
      iColour = 0;
      while (xUsed.contains(iColour)) ++iColour;
      xUsed.insert(iColour);
      if (iRate != 0) xKept.insert(iRate, iColour);
    }
    SeriesColourSetP(i, ColourF(iColour));
  }
  xColourOfRate = xKept;
}

QString TfrChartAbs::sShownF() const {
  return (fTotalReturn ? QStringLiteral("total return, ") : QStringLiteral("price, ")) +
         (sShowIn.isEmpty() ? QStringLiteral("own currency") : QStringLiteral("in ") + sShowIn);
}

QString TfrChartAbs::sHintWithDataF() const {
  if (sShowIn.isEmpty()) return {};
  bool fNoRate = false;
  double a = 0, b = 0;
  for (int i = 1; i < chart->graphCount(); ++i) {
    const QCPGraph* g = chart->graph(i);
    if (TKxChart::fSerKeysWithValueF(g, -INFINITY, INFINITY, &a, &b)) return {};  // a line is drawn
    fNoRate = fNoRate || (!g->data()->isEmpty() && LegendRowF(i)->fNoRateAtF((g->data()->constEnd() - 1)->key));
  }
  return fNoRate ? QStringLiteral("No exchange rate into %1 reaches these closes \u2014 Refresh (F5) fetches the rates, "
                                  "File \u2192 Import exchange rates\u2026 reads them from a file")
                       .arg(sShowIn)
                 : QString();
}

void TfrChartAbs::SeriesDataUpdateP() {
  LogP(QStringLiteral("chartabs: data update"));
  {
    const TConnectScope xScope(*dmMain);
    // each currency's exchange rates read once per update, when a rate needs them
    QHash<QString, TFxSeries> xFx;
    auto fnFx = [&](const QString& sCode) -> const TFxSeries& {
      auto it = xFx.find(sCode);
      if (it == xFx.end()) it = xFx.insert(sCode, TFxData::SeriesF(dmMain->dbConnection, sCode));
      return *it;
    };
    // the closes straight from one prepared statement: no dataset rows of
    // every column in between (a reload of 20 rates x 5 years is on the hot path)
    // a day stored without a close is a point without a value: the line breaks there
    TSqlStatement q(dmMain->dbConnection, QStringLiteral("select Date, Close, %1, %2 from RateValue where Rate = :rate order by Date")
                                              .arg(dmMain->sValueColumnF(QStringLiteral("AdjClose")),
                                                   dmMain->sValueColumnF(QStringLiteral("Origin"))));
    // the currency the source named wins over the catalogue's letter
    TSqlStatement qRate(dmMain->dbConnection, QStringLiteral("select r.Currency, c.Currency from Rate r left join QvnRateCurrency c "
                                                             "on c.Rate = r.Rate where r.Rate = :rate"));
    const TDateTime dtLastDay = Date() + 1;  // an exchange east of here may be a day on
    for (int i = 1; i < chart->graphCount(); ++i) {
      const int iRate = LegendRowF(i)->iRate;
      qRate.BindInt(QStringLiteral("rate"), iRate);
      const bool fKnown = qRate.Step();
      const QString sCurrency = fKnown ? sRateCurrencyF(qRate.Column(0).toString(), qRate.Column(1).toString()) : QString();
      qRate.Reset();
      if (!fKnown) continue;  // a rate missing from the catalogue keeps its points
      QVector<double> vX, vY;
      std::vector<double> vAdj;
      std::vector<long long> vOrigin;  // where each row came from: 0 not known
      constexpr double dNone = std::numeric_limits<double>::quiet_NaN();
      q.BindInt(QStringLiteral("rate"), iRate);
      int iImpossible = 0;
      QString sImpossible;
      while (q.Step()) {
        // a row whose day cannot be (unreadable, before 1900, after today)
        // is left out: one bad row never blanks this line or another's
        TDateTime dt = dNone;
        try {
          dt = q.ColumnDateF(0);
        } catch (const EConvertError&) {
        }
        if (!(dt >= dtFirstCloseDay && dt <= dtLastDay)) {
          if (iImpossible++ == 0) sImpossible = q.Column(0).toString();
          continue;
        }
        vX << dt;
        vY << (q.ColumnIsNullF(1) ? dNone : q.ColumnDoubleF(1));
        if (fTotalReturn) {
          vAdj.push_back(q.ColumnIsNullF(2) ? dNone : q.ColumnDoubleF(2));
          vOrigin.push_back(q.ColumnIsNullF(3) ? 0 : static_cast<long long>(q.ColumnDoubleF(3)));
        }
      }
      q.Reset();
      static QSet<int> xNamed;  // said once a run, not at every reload
      if (iImpossible > 0 && !xNamed.contains(iRate)) {
        xNamed.insert(iRate);
        LogP(QStringLiteral("%1 (%2): %3 stored close(s) on days that cannot be (the first on \"%4\") are left out")
                 .arg(LegendRowF(i)->Description(), LegendRowF(i)->sIsin)
                 .arg(iImpossible)
                 .arg(sImpossible));
      }
      if (fTotalReturn) {
        const std::vector<double> vTotal = TotalReturnF(std::vector<double>(vY.begin(), vY.end()), vAdj, vOrigin);
        if (!vTotal.empty()) vY = QVector<double>(vTotal.begin(), vTotal.end());
        LegendRowF(i)->SetPriceOnlyP(vTotal.empty() && !vX.isEmpty());
      } else {
        LegendRowF(i)->SetPriceOnlyP(false);
      }
      // in another currency: each close with the exchange rates of its day
      const TCurrencyUnit xUnit = CurrencyUnitF(sCurrency);
      constexpr double dInf = std::numeric_limits<double>::infinity();
      if (sShowIn.isEmpty()) {
        LegendRowF(i)->SetCurrencyP(sCurrency, -dInf);
      } else if (!xUnit.fKnown()) {
        // a close in an unknown currency is shown in none
        std::fill(vY.begin(), vY.end(), dNone);
        LegendRowF(i)->SetCurrencyP(sShowIn, dInf);
      } else if (xUnit.sCode == sShowIn) {
        // pence in pounds need no exchange rate
        for (double& y : vY) y *= xUnit.dScale;
        LegendRowF(i)->SetCurrencyP(sShowIn, -dInf);
      } else {
        std::vector<double> vStale;
        const double dFrom = CurrencyConvertP(vX, vY, xUnit.dScale, fnFx(xUnit.sCode), fnFx(sShowIn), &vStale);
        LegendRowF(i)->SetCurrencyP(sShowIn, dFrom, std::move(vStale));
      }
      // a rate's pages are read once per build: kept in the page cache they
      // would hold the whole file in memory beside the series drawn from it
      dmMain->dbConnection.CacheReleaseP();
      chart->graph(i)->setData(vX, vY, true);
      SeriesChangedP(i);
      PointsMarkP(chart->graph(i));
    }
  }
  RateHeaderP(sShownF());
  AxesAutoP();
  LegendRefreshP();
}

void TfrChartAbs::LegendRefreshP() {
  const TChartCursor* xCcRef = frChartRel ? frChartRel->xCc100 : nullptr;
  for (int i = 1; i < chart->graphCount(); ++i) {
    if (!fRowRefreshF(i)) continue;
    const QCPGraph* g = chart->graph(i);
    const bool fEmpty = g->data()->isEmpty();
    TfrChartLegend* xRow = LegendRowF(i);
    xRow->ValueTextP(xRow->lbValue, fEmpty ? QStringLiteral("no data") : sLegendValueF(g, xCcIs->XValue(), QStringLiteral("0.##"), 0, xRow));
    xRow->ValueTextP(xRow->ColumnF(QStringLiteral("lbRef")),
                     fEmpty || !xCcRef ? QString() : sLegendValueF(g, xCcRef->XValue(), QStringLiteral("0.##"), 0, xRow));
    xRow->ColumnF(QStringLiteral("lbCurrency"))->SetTextP(xRow->Currency().isEmpty() ? QStringLiteral("?") : xRow->Currency());
  }
  ColumnsWidenP();
  // the headers name the days their values belong to
  saLegend->HeaderDayP(QStringLiteral("lbRef"), xCcRef && xCcRef->Placed() ? DateToStr(xCcRef->XValue()) : QString());
  saLegend->HeaderDayP(QStringLiteral("lbValue"), xCcIs->Placed() ? DateToStr(xCcIs->XValue()) : QString());
  if (xCcIs->Placed()) xCcIs->SetTextValue(QStringLiteral("Analyse cursor at ") + DateToStr(xCcIs->XValue()));
  if (OnCursorsShown) OnCursorsShown();
}

void TfrChartAbs::xCcIsChange(TChartCursor* xSender) {
  if (xSender->InMove()) LogDebugP(sFormatF(QStringLiteral("ccischange=%g"), {xSender->XPos()}));
  // both analysis cursors name one day, however this one was moved
  if (frChartRel && frChartRel->xCcDiff &&
      (frChartRel->xCcDiff->XValue() != xSender->XValue() || frChartRel->xCcDiff->WantedValue() != xSender->WantedValue()))
    frChartRel->xCcDiff->FollowP(xSender);
  LegendRefreshP();
}

void TfrChartAbs::PeriodSetP(int iMonths) {
  double dLast = -1, dFirstIn = std::numeric_limits<double>::infinity();
  double a = 0, b = 0;
  for (int i = 1; i < chart->graphCount(); ++i)
    if (TKxChart::fSerKeysWithValueF(chart->graph(i), -INFINITY, INFINITY, &a, &b)) dLast = std::max(dLast, std::floor(b));
  if (dLast < 0) dLast = Date();  // nothing stored yet: up to today
  const double dStart = IncMonth(dLast, -iMonths);
  for (int i = 1; i < chart->graphCount(); ++i)
    if (TKxChart::fSerKeysWithValueF(chart->graph(i), dStart, INFINITY, &a, &b)) dFirstIn = std::min(dFirstIn, std::floor(a));
  const double dRef = std::isfinite(dFirstIn) && dFirstIn <= dLast ? dFirstIn : dStart;
  for (TfrBaseChart* f : PairF())
    if (f) f->SetBottomAxisAuto(false);
  // half a day of room at both ends: the first and the last day are whole on the axis
  SetHomeRangeP(QCPRange(dStart - 0.5, dLast + 0.5));
  chart->xAxis->setRange(dStart - 0.5, dLast + 0.5);
  xCcIs->SetXValue(dLast);
  if (frChartRel) frChartRel->xCc100->SetXValue(dRef);
  xPeriodView = TPeriodView{iMonths, chart->xAxis->range(), xCcIs->XValue(), frChartRel ? frChartRel->xCc100->XValue() : 0};
}

bool TfrChartAbs::fPeriodViewF() const {
  return xPeriodView && xPeriodView->xRange == chart->xAxis->range() && xPeriodView->dIs == xCcIs->XValue() &&
         (!frChartRel || xPeriodView->dRef == frChartRel->xCc100->XValue());
}

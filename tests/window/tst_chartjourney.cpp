// The charts as a user meets them, on the real main window: after every
// step (period buttons, drags, keys, resize, maximise, pane rotation, zooms,
// new closes, a trip to the tree) both analysis cursors name one day, every
// bar stands on its day, and every legend text and caption is what the
// stored closes give for the days on screen.
#include "AppTestUtil.h"
#include "TestBase.h"
#include <QToolButton>

namespace {
using TCloses = QList<QPair<double, double>>;  // (day, close), oldest first, NULL closes left out

// The close of the day or the last one before it.
std::optional<double> CloseAtF(const TCloses& x, double dDay) {
  std::optional<double> v;
  for (const auto& [d, c] : x)
    if (d <= dDay) v = c;
  return v;
}

// Calendar years from a to b (a <= b): whole years, then the share of the next.
double YearsF(double a, double b) {
  const QDate d0 = DateTimeToQ(a).date(), d1 = DateTimeToQ(b).date();
  int y = 0;
  while (d0.addYears(y + 1) <= d1) ++y;
  const QDate s = d0.addYears(y);
  return y + s.daysTo(d1) / static_cast<double>(s.daysTo(d0.addYears(y + 1)));
}

// The largest fall from a peak in percent of the closes that hold from a to b.
std::optional<double> DrawdownF(const TCloses& x, double a, double b) {
  std::optional<double> v;
  double dPeak = 0, dWorst = 0;
  for (int i = 0; i < x.size(); ++i) {
    const bool fHolds = x[i].first <= a && (i + 1 == x.size() || x[i + 1].first > a);
    if (!fHolds && (x[i].first < a || x[i].first > b)) continue;
    dPeak = std::max(dPeak, x[i].second);
    if (dPeak <= 0) continue;
    dWorst = std::min(dWorst, x[i].second / dPeak - 1);
    v = dWorst * 100;
  }
  return v;
}

// The last weekday on or before dDay.
double WeekdayOnOrBeforeF(double dDay) {
  while (DayOfWeek(dDay) == 1 || DayOfWeek(dDay) == 7) dDay -= 1;
  return dDay;
}
}  // namespace

class TestChartJourney : public QObject {
  Q_OBJECT
  QTemporaryDir xTmp;
  QString sDb;
  double dLastClose = 0;

  // The stored closes of every tree rate, in the charts' order.
  QList<TCloses> StoredCloses() {
    QList<TCloses> x;
    TSqlConnection c;
    c.Params["Database"] = sDb;
    c.Open();
    for (int i = 1; i < frChartAbs->SeriesCount(); ++i) {
      TCloses xRate;
      TSqlStatement q(c, "select Date, Close from RateValue where Rate = :r and Close is not null order by Date");
      q.BindInt("r", frChartAbs->xSeriesDataGetF(i).iRate);
      while (q.Step()) xRate << qMakePair(dIsoToDateF(q.Column(0).toString()), q.Column(1).toDouble());
      x << xRate;
    }
    return x;
  }

  static QStringList Labels(TfrBaseChart* f, const char* sColumn = "lbValue") {
    QStringList x;
    for (int i = 1; i < f->SeriesCount(); ++i) x << f->LegendRowF(i)->ColumnF(sColumn)->Text();
    return x;
  }

  std::pair<double, double> xBeforeZoom;  // the cursors' days before the first zoom

  static int BarCentre(const TChartCursor* c) { return c->Bar()->x() + TChartCursor::iBarWidth / 2; }

  // Everything on screen belongs to the days on screen.
  void CheckScreenP(const char* sStep) {
    QApplication::processEvents();  // the queued redraws lay the charts out
    for (TfrBaseChart* f : {static_cast<TfrBaseChart*>(frChartAbs), static_cast<TfrBaseChart*>(frChartRel)}) f->chart->replot();
    TChartCursor* xIs = frChartAbs->xCcIs;
    TChartCursor* xDiff = frChartRel->xCcDiff;
    TChartCursor* x100 = frChartRel->xCc100;
    const double dDay = xIs->XValue(), dRef = x100->XValue();
    QVERIFY2(xIs->Placed() && x100->Placed(), sStep);
    QVERIFY2(dDay == xDiff->XValue(), qPrintable(QString("%1: %2 <> %3").arg(sStep, DateToStr(dDay), DateToStr(xDiff->XValue()))));
    QVERIFY2(dDay == std::floor(dDay) && dRef == std::floor(dRef), sStep);  // whole days
    QVERIFY2(frChartAbs->chart->xAxis->range() == frChartRel->chart->xAxis->range(), sStep);
    const QCPRange r = frChartAbs->chart->xAxis->range();
    for (double d : {dDay, dRef}) QVERIFY2(d >= r.lower - 1e-6 && d <= r.upper + 1e-6, sStep);
    // captions and accessible names
    const QString sIs = "Analyse cursor at " + DateToStr(dDay);
    QCOMPARE(xIs->TextValue(), sIs);
    QCOMPARE(xDiff->TextValue(), sIs);
    QCOMPARE(x100->TextValue(), DateToStr(dRef) + " is 100% ref.");
    for (TChartCursor* c : {xIs, xDiff, x100}) {
      QCOMPARE(c->Bar()->accessibleName(), c->TextValue());
      QVERIFY2(c->Bar()->isVisible(), sStep);
      const QCustomPlot* p = c == xIs ? frChartAbs->chart : frChartRel->chart;
      QVERIFY2(std::abs(BarCentre(c) - p->xAxis->coordToPixel(c->XValue())) <= 1.0, sStep);  // the bar stands on its day
    }
    // legends from the stored closes
    QStringList xAbs, xRel, xAtRef, xPa, xDrawdown;
    const double dYears = YearsF(std::min(dDay, dRef), std::max(dDay, dRef));
    for (const TCloses& x : StoredCloses()) {
      const auto v = CloseAtF(x, dDay);
      const auto b = CloseAtF(x, dRef);
      const auto dd = DrawdownF(x, std::min(dDay, dRef), std::max(dDay, dRef));
      xDrawdown << (dd ? FormatFloat("0.0", *dd) + "%" : QString());
      if (x.isEmpty()) {
        xAbs << "no data";
        xRel << "no data";
        xAtRef << QString();
        xPa << QString();
        continue;
      }
      xAbs << (v ? FormatFloat("0.##", *v) : QString("\u2013"));
      xAtRef << (b ? FormatFloat("0.##", *b) : QString("\u2013"));
      const bool fPa = dYears >= 1 && b && *b > 0 && v && *v > 0;
      xPa << (fPa ? FormatFloat("+0.0;-0.0", (std::pow(*v / *b, 1 / dYears) - 1) * 100) + "%" : QString());
      if (!b || *b <= 0)
        xRel << "n/a";
      else
        xRel << (v ? FormatFloat("+0;-0", *v * 100 / *b - 100) + "%" : QString("\u2013"));
    }
    QCOMPARE(Labels(frChartAbs), xAbs);
    QCOMPARE(Labels(frChartRel), xRel);
    QCOMPARE(Labels(frChartAbs, "lbRef"), xAtRef);
    QCOMPARE(Labels(frChartRel, "lbPa"), xPa);
    QCOMPARE(Labels(frChartRel, "lbDrawdown"), xDrawdown);
  }

  // Drags a cursor's bar by dDx pixels with real mouse events.
  static void DragP(TChartCursor* c, int iDx) {
    QWidget* xBar = c->Bar();
    const QPoint xStart(3, xBar->height() / 2);
    const QPoint xInChart = xBar->mapToParent(xStart);
    QTest::mousePress(xBar, Qt::LeftButton, {}, xStart);
    for (int i = 1; i <= 10; ++i) {  // events arrive in the bar's coordinates of the moment
      const QPoint p = xInChart + QPoint(iDx * i / 10, 0) - xBar->pos();
      QMouseEvent e(QEvent::MouseMove, p, xBar->mapToGlobal(p), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(xBar, &e);
    }
    QTest::mouseRelease(xBar, Qt::LeftButton, {}, xInChart + QPoint(iDx, 0) - xBar->pos());
  }

  static void ClickP(QToolBar* xBar, QAction* a) {
    QTest::mouseClick(qobject_cast<QToolButton*>(xBar->widgetForAction(a)), Qt::LeftButton);
  }

  void PeriodDaysCheckP(int iMonths) {
    const double dStart = IncMonth(dLastClose, -iMonths);
    double dFirst = 1e9;
    for (const TCloses& x : StoredCloses())
      for (const auto& [d, c] : x)
        if (d >= dStart) {
          dFirst = std::min(dFirst, d);
          break;
        }
    QCOMPARE(frChartAbs->xCcIs->XValue(), dLastClose);
    QCOMPARE(frChartRel->xCc100->XValue(), dFirst);
  }

private slots:
  void init() {
    sDb = xTmp.path() + "/journey.db3";
    CatalogueCreateP(sDb, TestRates());
    ExecOnP(sDb, TdmMain::sCreateQvnTree);
    ExecOnP(sDb, QString("update Rate set DateMin = '2020-01-01', DateMax = '%1'").arg(sDateToIsoF(Date())));
    ExecOnP(sDb, "insert into QvnTree values ('', 1, 'SAP'), ('', 2, 'Siemens'), ('', 3, 'Apple'), ('', 4, 'Munich Re')");
    // weekday closes for two years up to the last weekday; Siemens has a NULL
    // close, Apple starts 4 months before the end, Munich Re has none
    dLastClose = WeekdayOnOrBeforeF(Date());
    TSqlConnection c;
    c.Params["Database"] = sDb;
    c.StartTransaction();
    TSqlStatement q(c, "insert into RateValue (Rate, Date, Close) values (:r, :d, :c)");
    for (double d = dLastClose - 730; d <= dLastClose; d += 1) {
      if (DayOfWeek(d) == 1 || DayOfWeek(d) == 7) continue;
      const int k = static_cast<int>(d - dLastClose + 730);
      for (int r = 1; r <= 3; ++r) {
        if (r == 3 && d < dLastClose - 120) continue;
        q.BindInt("r", r);
        q.BindText("d", sDateToIsoF(d));
        if (r == 2 && k % 97 == 50)
          q.Bind("c", QVariant());
        else
          q.BindDouble("c", 100 * r + 17 * std::sin(k / (7.0 + r)) + k * 0.013 * r + 0.123 * (k % 5));
        q.Execute();
      }
    }
    c.Commit();
    AppStartP(sDb);
    fmMain->acChart->Execute();  // what the start work does for a tree with rates
  }
  void cleanup() { AppStopP(); }

  void journey() {
    QVERIFY(QTest::qWaitForWindowExposed(fmMain));
    QCOMPARE(fmMain->xChartBar->PeriodMonths(), 12);  // first start: 1 year
    CheckScreenP("start");
    PeriodDaysCheckP(12);
    if (QTest::currentTestFailed()) return;
    TfrKxFrDual* xDual = fmMain->frKxFrDual;
    const double dSiemensNull = ScalarOnF(sDb, "select julianday(Date) - julianday('1899-12-30') from RateValue "
                                               "where Rate = 2 and Close is null order by Date desc limit 1")
                                    .toDouble();
    // the day stored without a close is a gap in Siemens' line on both charts, not a bridge
    for (TfrBaseChart* f : {static_cast<TfrBaseChart*>(frChartAbs), static_cast<TfrBaseChart*>(frChartRel)}) {
      const auto d = f->chart->graph(2)->data();
      const auto it = d->findBegin(dSiemensNull, false);
      QVERIFY(it != d->constEnd() && it->key == dSiemensNull && std::isnan(it->value));
    }
    using TStep = std::pair<const char*, std::function<void()>>;
    const QList<TStep> xSteps = {
        {"3 months button", [&] {
           ClickP(fmMain->xChartBar->tbrChart, fmMain->xChartBar->acX3M);
           PeriodDaysCheckP(3);
           // the button of the period shown is checked, and only that one
           QApplication::processEvents();
           QVERIFY(fmMain->xChartBar->acX3M->isChecked() && !fmMain->xChartBar->acX1Y->isChecked());
         }},
        {"new closes arrive", [&] {
           // the view nobody changed follows the new last close
           dLastClose = dLastClose + (DayOfWeek(dLastClose) == 6 ? 3 : 1);
           ExecOnP(sDb, QString("insert into RateValue (Rate, Date, Close) values (1, '%1', 321.5), (3, '%1', 0)").arg(sDateToIsoF(dLastClose)));
           fmMain->DataRefreshAllP();
           PeriodDaysCheckP(3);
         }},
        {"drag the price chart's analysis cursor", [&] {
           DragP(frChartAbs->xCcIs, -150);
           QVERIFY(!fmMain->xChartBar->acX3M->isChecked());  // no longer the period's days
         }},
        {"drag the reference cursor", [&] { DragP(frChartRel->xCc100, 90); }},
        {"drag the percent chart's analysis cursor", [&] { DragP(frChartRel->xCcDiff, 37); }},
        {"reference just after the NULL close", [&] {
           fmMain->xChartBar->acX1Y->Execute();
           frChartRel->xCc100->SetXValue(dSiemensNull);
         }},
        {"End on the price chart's cursor", [&] { QTest::keyClick(frChartAbs->xCcIs->Bar(), Qt::Key_End); }},
        {"Page Up on the percent chart's cursor", [&] { QTest::keyClick(frChartRel->xCcDiff->Bar(), Qt::Key_PageUp); }},
        {"Shift+Left on the reference cursor", [&] { QTest::keyClick(frChartRel->xCc100->Bar(), Qt::Key_Left, Qt::ShiftModifier); }},
        {"resize", [&] { fmMain->resize(900, 560); }},
        {"maximise", [&] { fmMain->showMaximized(); }},
        {"rotate the panes", [&] { xDual->acShowRotate->Execute(); }},
        {"wheel zoom", [&] {
           xBeforeZoom = {frChartAbs->xCcIs->XValue(), frChartRel->xCc100->XValue()};
           QCustomPlot* p = frChartAbs->chart;
           const QPointF xAt = p->axisRect()->center();
           QWheelEvent e(xAt, p->mapToGlobal(xAt), {}, QPoint(0, 360), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
           QApplication::sendEvent(p, &e);
         }},
        {"rubber-band zoom", [&] {
           QCustomPlot* p = frChartRel->chart;
           const QRect a = p->axisRect()->rect();
           const QPoint p1(a.left() + a.width() / 5, a.center().y()), p2(a.left() + a.width() / 2, a.bottom() - 10);
           QTest::mousePress(p, Qt::RightButton, {}, p1);
           QMouseEvent e(QEvent::MouseMove, p2, p->mapToGlobal(p2), Qt::NoButton, Qt::RightButton, Qt::NoModifier);
           QApplication::sendEvent(p, &e);
           QTest::mouseRelease(p, Qt::RightButton, {}, p2);
           // time only: on both charts the value axis holds every line in view whole
           QApplication::processEvents();
           for (TfrBaseChart* f : {static_cast<TfrBaseChart*>(frChartAbs), static_cast<TfrBaseChart*>(frChartRel)})
             for (int i = 1; i < f->SeriesCount(); ++i) {
               const QCPGraph* g = f->chart->graph(i);
               bool fFound = false;
               const QCPRange v = g->getValueRange(fFound, QCP::sdBoth, f->chart->xAxis->range());  // as shown
               if (!g->visible() || !fFound) continue;
               QVERIFY(f->chart->yAxis2->range().contains(v.lower) && f->chart->yAxis2->range().contains(v.upper));
             }
         }},
        {"wheel far out, beyond the data", [&] {
           QCustomPlot* p = frChartAbs->chart;
           const QPointF xAt = p->axisRect()->center();
           for (int i = 0; i < 12; ++i) {
             QWheelEvent e(xAt, p->mapToGlobal(xAt), {}, QPoint(0, -720), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
             QApplication::sendEvent(p, &e);
           }
           // no further than the data and the chosen period
           const QCPRange r = p->xAxis->range();
           double dFirst = IncMonth(dLastClose, -12);
           for (const TCloses& x : StoredCloses())
             if (!x.isEmpty()) dFirst = std::min(dFirst, x[0].first);
           QVERIFY(r.lower >= dFirst - 0.5 - 1e-6);
           QVERIFY(r.lower < IncMonth(dLastClose, -12));  // it did zoom out
           QVERIFY(r.upper <= dLastClose + 0.5 + 1e-6);
         }},
        {"reset zoom", [&] {
           fmMain->xChartBar->acZoomReset->trigger();
           QCOMPARE(frChartAbs->chart->xAxis->range(), QCPRange(IncMonth(dLastClose, -12) - 0.5, dLastClose + 0.5));
           // the zooms moved the cursors only while their days were out of view
           QCOMPARE(frChartAbs->xCcIs->XValue(), xBeforeZoom.first);
           QCOMPARE(frChartRel->xCc100->XValue(), xBeforeZoom.second);
         }},
        {"the reference cursor a calendar year back", [&] {
           // the cursors a calendar year apart: the change per year shows
           QTest::keyClick(frChartAbs->xCcIs->Bar(), Qt::Key_End);
           frChartRel->xCc100->SetXValue(IncMonth(frChartAbs->xCcIs->XValue(), -12));
           QVERIFY(!Labels(frChartRel, "lbPa").join("").isEmpty());
         }},
        {"new closes while zoomed", [&] {
           ExecOnP(sDb, "update RateValue set Close = Close * 1.5 where Rate = 2");
           fmMain->DataRefreshAllP();
         }},
        {"to the tree and back", [&] {
           fmMain->acConfRate->Execute();
           fmMain->acChart->Execute();
         }},
        {"5 years, Home on the reference cursor", [&] {
           // the axis starts before any close: Home goes to the first day with one
           ClickP(fmMain->xChartBar->tbrChart, fmMain->xChartBar->acX5Y);
           QTest::keyClick(frChartRel->xCc100->Bar(), Qt::Key_Home);
           double dFirst = 1e9;
           for (const TCloses& x : StoredCloses())
             if (!x.isEmpty()) dFirst = std::min(dFirst, x[0].first);
           QCOMPARE(frChartRel->xCc100->XValue(), dFirst);
           QCOMPARE(frChartRel->HintText(), QString());
         }},
        {"5 years, reference before every close", [&] {
           // nothing to compare with: lines and cursors stay, every rate says n/a, a hint says why
           frChartRel->xCc100->SetXValue(frChartRel->chart->xAxis->range().lower);
           QVERIFY2(frChartRel->HintText().startsWith("No rate has a close on or before " + DateToStr(frChartRel->xCc100->XValue())),
                    qPrintable(frChartRel->HintText()));
         }},
        {"1 year button after all that", [&] { ClickP(fmMain->xChartBar->tbrChart, fmMain->xChartBar->acX1Y); PeriodDaysCheckP(12); }},
        {"restore the window", [&] { fmMain->showNormal(); fmMain->resize(1500, 800); PeriodDaysCheckP(12); }},
    };
    for (const auto& [sStep, fn] : xSteps) {
      const double dRangeBefore = frChartAbs->chart->xAxis->range().size();
      const double dIsBefore = frChartAbs->xCcIs->XValue(), dRefBefore = frChartRel->xCc100->XValue();
      fn();
      CheckScreenP(sStep);
      if (QTest::currentTestFailed()) return;
      // the mouse steps really did something
      if (QString(sStep).endsWith("zoom")) QVERIFY2(frChartAbs->chart->xAxis->range().size() < dRangeBefore, sStep);
      if (QString(sStep).startsWith("drag"))
        QVERIFY2(frChartAbs->xCcIs->XValue() != dIsBefore || frChartRel->xCc100->XValue() != dRefBefore, sStep);
    }
    // the legend really showed a non-trivial mix: a missing base and a dash
    frChartRel->xCc100->SetXValue(dLastClose - 300);
    QVERIFY(Labels(frChartRel).contains("n/a"));
    // the chosen period is remembered for the next start
    QCOMPARE(ScalarOnF(sDb, "select VALUE from INTERNAL where NAME = 'ChartPeriodMonths'").toString(), QString("12"));
  }

  // With more rates than the legends show at once, a drag writes only the
  // rows in view at each step; when it ends, every row — those scrolled out
  // of view too — belongs to the cursors' days again.
  void manyRatesAfterADrag() {
    AppStopP();
    {
      TSqlConnection c;
      c.Params["Database"] = sDb;
      c.StartTransaction();
      for (int r = 10; r < 46; ++r) {
        const int iFrom = 1 + r % 3;  // a copy of SAP, Siemens or Apple, scaled
        c.ExecSql(QString("insert into Rate (Rate, Description, ISIN, DateMin, DateMax) select %1, 'Copy %1', 'XX%2', DateMin, DateMax "
                          "from Rate where Rate = %3").arg(r).arg(r, 10, 10, QChar('0')).arg(iFrom));
        c.ExecSql(QString("insert into RateValue (Rate, Date, Close) select %1, Date, Close * %2 from RateValue where Rate = %3")
                      .arg(r).arg(1 + r / 100.0).arg(iFrom));
        c.ExecSql(QString("insert into QvnTree values ('', %1, 'Copy %1')").arg(r));
      }
      c.Commit();
    }
    AppStartP(sDb);
    fmMain->acChart->Execute();
    QApplication::processEvents();
    QCOMPARE(frChartRel->SeriesCount(), 41);
    QVERIFY(!frChartRel->LegendInViewF(40));  // the last rows stand out of view
    DragP(frChartRel->xCc100, 90);
    CheckScreenP("after the reference cursor's drag");
    DragP(frChartAbs->xCcIs, -120);
    CheckScreenP("after the analysis cursor's drag");
  }

  void rememberedPeriodAtStart() {
    ClickP(fmMain->xChartBar->tbrChart, fmMain->xChartBar->acX6M);
    AppStopP();
    AppStartP(sDb);
    fmMain->acChart->Execute();
    QCOMPARE(fmMain->xChartBar->PeriodMonths(), 6);
    CheckScreenP("second start");
    PeriodDaysCheckP(6);
  }

  void emptyTreeShowsAHint() {
    AppStopP();
    ExecOnP(sDb, "delete from QvnTree");
    AppStartP(sDb);
    fmMain->acChart->Execute();
    QApplication::processEvents();
    for (TfrBaseChart* f : {static_cast<TfrBaseChart*>(frChartAbs), static_cast<TfrBaseChart*>(frChartRel)}) {
      QCOMPARE(f->HintText(), QString("No rates to show \u2014 Ctrl+2 chooses rates"));
      for (const auto& c : f->xKxChart->Cursors()) QVERIFY(!c->Bar()->isVisible());
    }
    QCOMPARE(frChartAbs->chart->accessibleName(), QString("Absolute prices"));
    QCOMPARE(frChartRel->chart->accessibleName(), QString("Performance in percent"));
  }
};

QVN_TEST_MAIN(TestChartJourney)
#include "tst_chartjourney.moc"

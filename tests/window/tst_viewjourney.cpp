// What a user does with the charts beyond reading them, on the real main
// window: the figures between the cursors, the log scale, export of data and
// pictures, the legend on the clipboard, and a view that comes back after a
// restart.
#include "AppTestUtil.h"
#include "FigureTable.h"
#include "KxLook.h"
#include "TestBase.h"
#include <QAccessible>
#include <numeric>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QScrollBar>
#include <QSplitterHandle>
#include <QToolTip>

namespace {
double Day(const char* sIso) { return dIsoToDateF(QString::fromLatin1(sIso)); }

QString FileText(const QString& sFile) {
  QFile f(sFile);
  return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString("<missing %1>").arg(sFile);
}

// The names of every element of the window a screen reader can reach.
void AccessibleNamesP(QAccessibleInterface* x, QStringList& xNames) {
  if (!x) return;
  if (const QString s = x->text(QAccessible::Name); !s.isEmpty()) xNames << s;
  for (int i = 0; i < x->childCount(); ++i) AccessibleNamesP(x->child(i), xNames);
}

// What a screen reader does to a tool bar's button: its first action.
void AccessibleActP(QToolBar* xBar, QAction* a) {
  QAccessibleActionInterface* x = QAccessible::queryAccessibleInterface(xBar->widgetForAction(a))->actionInterface();
  QVERIFY(x && !x->actionNames().isEmpty());
  x->doAction(x->actionNames().first());
}

// Beta and correlation of a's daily returns against b's on the days both
// have a close in [dFrom, dTo], worked out in two passes.
std::pair<double, double> BetaCorrelF(const QMap<double, double>& a, const QMap<double, double>& b, double dFrom, double dTo) {
  std::vector<double> ra, rb;
  double pa = 0, pb = 0;
  for (auto it = a.cbegin(); it != a.cend(); ++it)
    if (it.key() >= dFrom && it.key() <= dTo && b.contains(it.key())) {
      if (pa > 0) ra.push_back(it.value() / pa - 1), rb.push_back(b[it.key()] / pb - 1);
      pa = it.value(), pb = b[it.key()];
    }
  const double n = ra.size(), ma = std::accumulate(ra.begin(), ra.end(), 0.0) / n, mb = std::accumulate(rb.begin(), rb.end(), 0.0) / n;
  double sab = 0, saa = 0, sbb = 0;
  for (size_t i = 0; i < ra.size(); ++i) sab += (ra[i] - ma) * (rb[i] - mb), saa += (ra[i] - ma) * (ra[i] - ma), sbb += (rb[i] - mb) * (rb[i] - mb);
  return {sab / sbb, sab / std::sqrt(saa * sbb)};
}

// Closes on weekdays from a Monday (5 Jan 2026 unless said), stored for the
// rate: each day's move from fnMove(i), the days fnSkip(i) says are missing
// left out.
QMap<double, double> ClosesStoreF(const QString& sDb, int iRate, int iDays, const std::function<double(int)>& fnMove,
                                  const std::function<bool(int)>& fnSkip, const char* sMonday = "2026-01-05") {
  QMap<double, double> x;
  double c = 100, d = Day(sMonday);
  for (int i = 0; i < iDays; ++i, d += DayOfWeek(d) == 6 ? 3 : 1) {
    c *= 1 + fnMove(i);
    if (fnSkip(i)) continue;
    x[d] = std::round(c * 100) / 100;
    ExecOnP(sDb, QString("insert into RateValue (Rate, Date, Close) values (%1, '%2', %3)").arg(iRate).arg(sDateToIsoF(d)).arg(x[d]));
  }
  return x;
}

QStringList Column(TfrBaseChart* f, const char* sName) {
  QStringList x;
  for (int i = 1; i < f->SeriesCount(); ++i) x << f->LegendRowF(i)->ColumnF(sName)->Text();
  return x;
}
}  // namespace

class TestViewJourney : public QObject {
  Q_OBJECT
  QTemporaryDir xTmp;
  QString sDb;

  void StartP() {
    AppStartP(sDb);
    fmMain->acChart->Execute();
    QVERIFY(QTest::qWaitForWindowExposed(fmMain));
  }

  static void CursorsP(const char* sRef, const char* sIs) {
    fmMain->xChartBar->PeriodSetP(5, 0);  // every day of the data in view
    frChartRel->xCc100->SetXValue(Day(sRef));
    frChartAbs->xCcIs->SetXValue(Day(sIs));
  }

private slots:
  void init() {
    ErrorBoxes().clear();
    sDb = xTmp.path() + "/view.db3";
    QFile::remove(sDb);
    AppDbCreateP(sDb, {{"", 1, "SAP"}, {"", 2, "Siemens"}, {"", 3, "Apple, Inc."}});
    ExecOnP(sDb, "delete from RateValue");
    // a few weekdays of closes: Siemens misses days, Apple starts late, and
    // SAP has one close two years before
    ExecOnP(sDb, "insert into RateValue (Rate, Date, Close) values "
                 "(1, '2024-03-04', 80), (1, '2026-03-02', 100), (1, '2026-03-03', 110), (1, '2026-03-04', 99), "
                 "(1, '2026-03-05', 120.5), (2, '2026-03-02', 50), (2, '2026-03-04', 55.25), (2, '2026-03-06', 40), "
                 "(3, '2026-03-04', 7.5), (3, '2026-03-05', 8)");
    StartP();
  }
  void cleanup() {
    TChartBar::OnAskExport = nullptr;
    AppStopP();
  }

  // A screen reader reads every column's header with the values, and what
  // it activates does what a click does.
  void screenReaderPath() {
    QStringList xNames;
    AccessibleNamesP(QAccessible::queryAccessibleInterface(fmMain), xNames);
    // the headers of values at a cursor name its day
    const QHash<QString, double> xDays = {{"Ref.", frChartRel->xCc100->XValue()},
                                          {"Analysis", frChartAbs->xCcIs->XValue()},
                                          {"Change", frChartRel->xCcDiff->XValue()}};
    for (const TfrBaseChart* f : frChartAbs->PairF())
      for (const TLegendColumn& c : f->LegendColumns()) {
        const QString s = xDays.contains(c.sHeader) ? c.sHeader + " " + DateToStr(xDays[c.sHeader]) : c.sHeader;
        QVERIFY2(xNames.contains(s), qPrintable(s));
      }
    QVERIFY(xNames.contains(QStringLiteral("Rate \u2014 price, own currency")));
    // each value a legend row shows is read as text, in the order shown, at its place
    frChartRel->SetColumnShownP(QStringLiteral("lbPa"), false);
    for (const TfrBaseChart* f : frChartAbs->PairF())
      for (int i = 1; i < f->SeriesCount(); ++i) {
        const TfrChartLegend* r = f->LegendRowF(i);
        QStringList xShown, xRead;
        for (const TLegendColumn& c : f->LegendColumns())
          if (!r->ColumnF(c.sName)->Hidden()) xShown << r->ColumnF(c.sName)->Text();
        QAccessibleInterface* xStrip = QAccessible::queryAccessibleInterface(r->wgValues);
        const QRect xArea(r->wgValues->mapToGlobal(QPoint()), r->wgValues->size());
        for (int k = 0; k < xStrip->childCount(); ++k) {
          QAccessibleInterface* c = xStrip->child(k);
          QCOMPARE(c->role(), QAccessible::StaticText);
          QCOMPARE(c->parent(), xStrip);
          QCOMPARE(xStrip->indexOfChild(c), k);
          QVERIFY(xArea.contains(c->rect()));
          xRead << c->text(QAccessible::Name);
        }
        QCOMPARE(xRead, xShown);
        QVERIFY(xShown.size() >= 2);
        QVERIFY(xNames.contains(r->lbValue->Text()));  // reached from the window
      }
    frChartRel->SetColumnShownP(QStringLiteral("lbPa"), true);
    TChartBar& b = *fmMain->xChartBar;
    AccessibleActP(b.tbrChart, b.acX3M);
    QCOMPARE(b.PeriodMonths(), 3);
    QVERIFY(b.acX3M->isChecked());
    AccessibleActP(b.tbrChart, b.acLogScale);
    QVERIFY(frChartAbs->LogScale());
    AccessibleActP(b.tbrChart, b.acTotalReturn);
    QVERIFY(frChartAbs->TotalReturn());
    // a dialog says it is one, and its title
    QAccessibleInterface* xDlg = QAccessible::queryAccessibleInterface(b.ExportDialogF(TfmExport::ekData));
    QCOMPARE(xDlg->role(), QAccessible::Dialog);
    QCOMPARE(xDlg->text(QAccessible::Name), QStringLiteral("Export data"));
  }

  // The close at the reference day beside the one at the analysis day, and
  // the change per year and the largest fall between the cursors, from the
  // closes above worked out by hand.
  void figuresBetweenTheCursors() {
    CursorsP("2026-03-03", "2026-03-05");
    QCOMPARE(Column(frChartAbs, "lbRef"), QStringList({"110", "50", "\u2013"}));
    QCOMPARE(Column(frChartAbs, "lbValue"), QStringList({"120.5", "55.25", "8"}));
    QCOMPARE(Column(frChartRel, "lbValue"), QStringList({FormatFloat("+0;-0", 120.5 / 110 * 100 - 100) + "%",
                                                         FormatFloat("+0;-0", 55.25 / 50 * 100 - 100) + "%", "n/a"}));
    QCOMPARE(Column(frChartRel, "lbPa"), QStringList({"", "", ""}));  // under a year apart
    QCOMPARE(Column(frChartRel, "lbDrawdown"), QStringList({"-10.0%", "0.0%", "0.0%"}));  // 110 -> 99
    // two calendar years: 80 -> 99 is sqrt(99 / 80) - 1 a year; SAP fell
    // from 110 to 99 on the way; Siemens has no close that early
    CursorsP("2024-03-04", "2026-03-04");
    QCOMPARE(Column(frChartRel, "lbPa"),
             QStringList({FormatFloat("+0.0;-0.0", (std::sqrt(99.0 / 80) - 1) * 100) + "%", "", ""}));
    QCOMPARE(Column(frChartRel, "lbPa")[0], QString("+11.2%"));
    QCOMPARE(Column(frChartRel, "lbValue")[1], QString("n/a"));
    QCOMPARE(Column(frChartRel, "lbDrawdown"), QStringList({"-10.0%", "0.0%", "0.0%"}));
    // the cursors the other way round give the same span
    CursorsP("2026-03-04", "2024-03-04");
    QCOMPARE(Column(frChartRel, "lbDrawdown")[0], QString("-10.0%"));
    // hidden columns go from rows and header, and come back
    TAction* a = frChartRel->ColumnActionF("lbPa");
    a->trigger();
    QVERIFY(frChartRel->LegendRowF(1)->ColumnF("lbPa")->Hidden());
    QVERIFY(frChartRel->findChild<QLabel*>("hdPa")->isHidden());
    a->trigger();
    QVERIFY(!frChartRel->LegendRowF(1)->ColumnF("lbPa")->Hidden());
  }

  // However little room the window leaves, every name keeps its first 12
  // characters: optional columns give way first (a mark in the header says
  // which, the row's tooltip has their values), and no value is cut.
  void legendsKeepTheirNames_data() {
    QTest::addColumn<QSize>("window");
    QTest::addColumn<bool>("sideBySide");
    QTest::newRow("1366x768, side by side") << QSize(1366, 768) << true;
    QTest::newRow("1024x700") << QSize(1024, 700) << false;
    QTest::newRow("1024x700, side by side") << QSize(1024, 700) << true;
    QTest::newRow("1920x1080") << QSize(1920, 1080) << false;
  }
  void legendsKeepTheirNames() {
    QFETCH(QSize, window);
    QFETCH(bool, sideBySide);
    AppStopP();
    AppDbCreateP(sDb, {{"", 1, "Telefonaktiebolaget LM Ericsson B"}, {"", 2, "LVMH Moët Hennessy Louis Vuitton SE"},
                       {"", 3, "Anheuser-Busch InBev SA/NV"}, {"", 4, "Novo Nordisk A/S B"}, {"", 5, "Nestlé SA"}});
    StartP();
    fmMain->resize(window);
    if (sideBySide) fmMain->frKxFrDual->acShowRotate->Execute();
    QTest::qWait(100);  // the layouts settle
    for (TfrBaseChart* f : frChartAbs->PairF()) {
      TLegendPanel* p = f->saLegend;
      QVERIFY(!p->horizontalScrollBar()->isVisible());
      for (int i = 1; i < f->SeriesCount(); ++i) {
        TfrChartLegend* r = f->LegendRowF(i);
        QVERIFY2(r->cbxVisible->text().startsWith(r->Description().left(12)), qPrintable(r->cbxVisible->text()));
        for (const TLegendColumn& c : f->LegendColumns()) {
          const TKxLabelCell* lb = r->ColumnF(c.sName);
          if (!lb->Hidden())
            QVERIFY2(lb->Width() >= r->wgValues->fontMetrics().horizontalAdvance(lb->Text()), qPrintable(lb->Text()));
        }
      }
      const QLabel* hdMark = p->findChild<QLabel*>("hdSqueezed");
      QCOMPARE(hdMark->isVisible(), !p->Squeezed().isEmpty());
      if (p->Squeezed().isEmpty()) continue;
      TfrChartLegend* r = f->LegendRowF(1);
      QHelpEvent e(QEvent::ToolTip, QPoint(5, 5), r->mapToGlobal(QPoint(5, 5)));
      QApplication::sendEvent(r, &e);
      for (const TLegendColumn& c : f->LegendColumns())
        if (p->Squeezed().contains(c.sName)) {
          QVERIFY2(hdMark->accessibleName().contains(c.sHeader), qPrintable(hdMark->accessibleName()));
          QVERIFY2(QToolTip::text().contains(c.sHeader + ": " + r->ColumnF(c.sName)->Text()), qPrintable(QToolTip::text()));
        }
    }
    // a wide window leaves every column and every whole name
    if (window.width() >= 1920)
      for (TfrBaseChart* f : frChartAbs->PairF()) {
        QVERIFY(f->saLegend->Squeezed().isEmpty());
        for (int i = 1; i < f->SeriesCount(); ++i) QCOMPARE(f->LegendRowF(i)->cbxVisible->text(), f->LegendRowF(i)->Description());
      }
  }

  // Pointing at a plot reads each line's value at the day under the pointer
  // (the close of that day or the last before it); a click puts the analysis
  // cursor there, Shift+click the reference cursor, in both charts.
  void pointingAtTheChart() {
    CursorsP("2026-03-02", "2026-03-06");
    QCustomPlot* c = frChartAbs->chart;
    c->xAxis->setRange(Day("2026-03-01"), Day("2026-03-08"));  // zoomed in: a day is many pixels wide
    for (TfrBaseChart* f : frChartAbs->PairF()) f->chart->replot();
    const auto xAtF = [c](const char* sDay) {
      return QPoint(static_cast<int>(std::lround(c->xAxis->coordToPixel(Day(sDay)))), c->axisRect()->rect().center().y());
    };
    // the pointer moved over the plot, as the window system tells it
    const auto MoveP = [](QWidget* w, QPoint p) {
      QMouseEvent e(QEvent::MouseMove, p, w->mapToGlobal(p), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
      QApplication::sendEvent(w, &e);
    };
    MoveP(c, xAtF("2026-03-05"));
    QVERIFY(frChartAbs->lbReadout->isVisible());
    QStringList xWant{DateToStr(Day("2026-03-05"))};
    // SAP closed 120.5 that day; Siemens' last close before it is 55.25 of 4 March; Apple 8
    const QList<std::pair<int, QString>> xCloses = {{1, "120.5"}, {2, "55.25"}, {3, "8"}};
    for (const auto& [i, sClose] : xCloses)
      xWant << frChartAbs->LegendRowF(i)->Description() + ": " + sClose + " " + frChartAbs->LegendRowF(i)->Currency();
    QCOMPARE(frChartAbs->lbReadout->text(), xWant.join('\n'));
    QVERIFY(frChartAbs->wgCrosshair->isVisible());
    // the percent chart: changes since the reference day (SAP 100 -> 120.5)
    MoveP(frChartRel->chart, xAtF("2026-03-05"));
    QVERIFY(frChartRel->lbReadout->text().contains(frChartRel->LegendRowF(1)->Description() + ": +20.5%"));
    // leaving the plot hides it
    QEvent xLeave(QEvent::Leave);
    QApplication::sendEvent(c, &xLeave);
    QVERIFY(!frChartAbs->lbReadout->isVisible());
    // a click places the analysis cursor, Shift+click the reference cursor
    QTest::mouseClick(c, Qt::LeftButton, Qt::NoModifier, xAtF("2026-03-04"));
    QCOMPARE(frChartAbs->xCcIs->XValue(), Day("2026-03-04"));
    QCOMPARE(frChartRel->xCcDiff->XValue(), Day("2026-03-04"));
    QTest::mouseClick(frChartRel->chart, Qt::LeftButton, Qt::ShiftModifier, xAtF("2026-03-03"));
    QCOMPARE(frChartRel->xCc100->XValue(), Day("2026-03-03"));
    QCOMPARE(Column(frChartAbs, "lbRef")[0], QString("110"));  // the legends follow
    QCOMPARE(Column(frChartAbs, "lbValue")[0], QString("99"));
  }

  // The risk between the cursors from the stored closes: volatility, the
  // Sharpe and Sortino ratios over the risk-free rate the user sets (kept
  // for the next run), and the drawdown's days.
  void riskBetweenTheCursors() {
    fmMain->close();
    AppStopP();
    ExecOnP(sDb, "delete from RateValue");
    // SAP on 30 weekdays: up 2 %, down 1 %, in turn; a fall of four days from day 20, then a recovery
    QList<double> vCloses;
    double c = 100;
    for (int i = 0; i < 30; ++i) {
      c *= (i >= 20 && i < 24) ? 0.97 : i >= 24 ? 1.04 : (i % 2 ? 0.99 : 1.02);
      vCloses << std::round(c * 100) / 100;
    }
    QList<double> vDays;
    for (double d = Day("2026-02-02"); vDays.size() < 30; d += 1)
      if (DayOfWeek(d) != 1 && DayOfWeek(d) != 7) vDays << d;
    for (int i = 0; i < 30; ++i)
      ExecOnP(sDb, QString("insert into RateValue (Rate, Date, Close) values (1, '%1', %2)").arg(sDateToIsoF(vDays[i])).arg(vCloses[i]));
    StartP();
    fmMain->xChartBar->PeriodSetP(5, 0);
    frChartRel->xCc100->SetXValue(vDays.first());
    frChartAbs->xCcIs->SetXValue(vDays.last());
    for (const char* s : {"lbSharpe", "lbSortino", "lbRecovery"}) frChartRel->ColumnActionF(s)->trigger();  // hidden at first
    fmMain->OnAskRiskFree = [](bool* pOk) {
      *pOk = true;
      return 2.5;
    };
    fmMain->acRiskFree->Execute();
    // worked out from the closes, two passes
    std::vector<double> r, l;
    for (int i = 1; i < 30; ++i) {
      r.push_back(vCloses[i] / vCloses[i - 1] - 1);
      l.push_back(std::log(vCloses[i] / vCloses[i - 1]));
    }
    const auto dMeanF = [](const std::vector<double>& v) { return std::accumulate(v.begin(), v.end(), 0.0) / v.size(); };
    const auto dStdF = [&](const std::vector<double>& v) {
      double q = 0;
      for (double d : v) q += (d - dMeanF(v)) * (d - dMeanF(v));
      return std::sqrt(q / (v.size() - 1));
    };
    const double dRf = std::pow(1.025, 1.0 / 252) - 1;
    QCOMPARE(Column(frChartRel, "lbVolatility")[0], FormatFloat("0.0", dStdF(l) * std::sqrt(252.0) * 100) + "%");
    QCOMPARE(Column(frChartRel, "lbSharpe")[0], FormatFloat("0.00", (dMeanF(r) - dRf) / dStdF(r) * std::sqrt(252.0)));
    QVERIFY(frChartRel->findChild<QLabel*>("hdSharpe")->toolTip().contains("risk-free rate of 2.50 %"));
    // the deepest fall, found by trying every pair of days; back at the peak on the first day at or above it
    int iPeak = 0, iTrough = 0;
    for (int i = 0; i < 30; ++i)
      for (int j = i + 1; j < 30; ++j)
        if (vCloses[j] / vCloses[i] < vCloses[iTrough] / vCloses[iPeak]) iPeak = i, iTrough = j;
    int iRecovered = iTrough + 1;
    while (iRecovered < 30 && vCloses[iRecovered] < vCloses[iPeak]) ++iRecovered;
    QVERIFY(iRecovered < 30);  // the series is made to recover
    const QString sTip = frChartRel->LegendRowF(1)->ColumnF("lbDrawdown")->Tip();
    QVERIFY2(sTip.startsWith("Peak " + DateToStr(vDays[iPeak]) + ", trough " + DateToStr(vDays[iTrough])), qPrintable(sTip));
    QCOMPARE(Column(frChartRel, "lbRecovery")[0], iRecovered < 30 ? QString("%1 days").arg(std::lround(vDays[iRecovered] - vDays[iTrough]))
                                                                  : QString("not yet"));
    // Siemens and Apple have no closes here: nothing to say
    QCOMPARE(Column(frChartRel, "lbVolatility")[1], QString("\u2013"));
    // the rate and the columns come back after a restart
    fmMain->close();
    AppStopP();
    StartP();
    QCOMPARE(frChartRel->RiskFree(), 2.5);
    QVERIFY(frChartRel->ColumnShownF("lbSharpe"));
  }

  // A benchmark chosen by name in the Rates menu and in a legend row's
  // context menu: Beta, Correl. and "vs. bench." of every other row from the
  // stored closes on the days both have one; kept for the next run; "None"
  // takes the columns away again.
  void benchmarkBetweenTheCursors() {
    fmMain->close();
    AppStopP();
    ExecOnP(sDb, "delete from RateValue");
    // Siemens the benchmark on 40 weekdays but every fifth; SAP twice its
    // moves plus a wobble of its own, missing every seventh day
    const auto dMoveF = [](int i) { return (i % 3 == 0 ? 0.011 : i % 3 == 1 ? -0.008 : 0.002) * (1 + i % 4 * 0.2); };
    const QMap<double, double> xSiemens = ClosesStoreF(sDb, 2, 40, dMoveF, [](int i) { return i % 5 == 1; });
    const QMap<double, double> xSap =
        ClosesStoreF(sDb, 1, 40, [&](int i) { return 2 * dMoveF(i) + (i % 2 ? 0.001 : -0.001); }, [](int i) { return i % 7 == 3; });
    StartP();
    fmMain->xChartBar->PeriodSetP(5, 0);
    const double dRef = xSiemens.firstKey() + 2, dIs = xSap.lastKey() - 1;
    frChartRel->xCc100->SetXValue(dRef);
    frChartAbs->xCcIs->SetXValue(dIs);
    QVERIFY(!frChartRel->ColumnShownF("lbBeta"));  // nothing to show without a benchmark
    // Rates -> Benchmark -> Siemens, as a screen reader would pick it
    QMenu* xMenu = fmMain->findChild<QMenu*>("mnuBenchmark");
    QVERIFY(xMenu);
    emit xMenu->aboutToShow();
    QStringList xChoices;
    for (QAction* a : xMenu->actions()) xChoices << a->text();
    QCOMPARE(xChoices, QStringList({"None", "SAP", "Siemens", "Apple, Inc."}));
    xMenu->actions()[2]->trigger();
    QCOMPARE(frChartRel->Benchmark(), 2);
    const auto [dBeta, dCorrel] = BetaCorrelF(xSap, xSiemens, dRef, dIs);
    const auto dCloseF = [](const QMap<double, double>& x, double d) { return std::prev(x.upperBound(d)).value(); };
    const double dVs = (dCloseF(xSap, dIs) / dCloseF(xSap, dRef) - dCloseF(xSiemens, dIs) / dCloseF(xSiemens, dRef)) * 100;
    QCOMPARE(Column(frChartRel, "lbBeta"), QStringList({FormatFloat("0.00", dBeta), "1.00", "\u2013"}));
    QCOMPARE(Column(frChartRel, "lbCorrel"), QStringList({FormatFloat("0.00", dCorrel), "1.00", "\u2013"}));
    QCOMPARE(Column(frChartRel, "lbVsBench"), QStringList({FormatFloat("+0.0;-0.0", dVs) + "%", "benchmark", "\u2013"}));
    QVERIFY(dBeta > 1.5);  // SAP moves about twice as much
    // the copy has them at full precision under their column names
    const QStringList xCopy = sLegendTsvF().split('\n');
    const int iBetaColumn = xCopy[0].split('\t').indexOf("Beta");
    QVERIFY(iBetaColumn > 0);
    QVERIFY(std::abs(xCopy[1].split('\t')[iBetaColumn].toDouble() - dBeta) < 1e-12);
    QVERIFY(frChartRel->ColumnShownF("lbBeta") && frChartRel->ColumnShownF("lbVsBench"));
    // kept for the next run
    fmMain->close();
    AppStopP();
    StartP();
    QCOMPARE(frChartRel->Benchmark(), 2);
    QVERIFY(frChartRel->ColumnShownF("lbCorrel"));
    // a legend row's context menu: SAP becomes the benchmark, then none
    const auto fRowMenuP = [](int iRow, const QString& sEntry) {
      QTimer::singleShot(0, [sEntry] {
        auto m = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        QVERIFY(m);
        for (QAction* a : m->actions())
          if (a->text() == sEntry) a->trigger();
        m->close();
      });
      TfrChartLegend* r = frChartRel->LegendRowF(iRow);
      QContextMenuEvent e(QContextMenuEvent::Mouse, QPoint(5, 5), r->mapToGlobal(QPoint(5, 5)));
      QApplication::sendEvent(r, &e);
    };
    fRowMenuP(1, "Use as benchmark");
    QCOMPARE(frChartRel->Benchmark(), 1);
    QCOMPARE(Column(frChartRel, "lbVsBench")[0], QString("benchmark"));
    fRowMenuP(1, "Use as benchmark");  // ticked: unticking it leaves no benchmark
    QCOMPARE(frChartRel->Benchmark(), 0);
    QVERIFY(!frChartRel->ColumnShownF("lbBeta"));
    QVERIFY(!frChartRel->ColumnActionF("lbBeta")->isEnabled());
  }

  // The correlations window follows the cursors and the ticks; its copy and
  // CSV carry every value at full precision. Returns by year from the
  // stored closes, the running year as "YTD".
  void figureTablesFollowTheCharts() {
    fmMain->close();
    AppStopP();
    ExecOnP(sDb, "delete from RateValue");
    const auto dMoveF = [](int i) { return std::sin(i * 1.3) * 0.01; };
    const QMap<double, double> xSap = ClosesStoreF(sDb, 1, 60, dMoveF, [](int i) { return i % 7 == 3; });
    const QMap<double, double> xSiemens =
        ClosesStoreF(sDb, 2, 60, [&](int i) { return 0.5 * dMoveF(i) + std::cos(i) * 0.004; }, [](int i) { return i % 5 == 1; });
    const QMap<double, double> xApple = ClosesStoreF(sDb, 3, 60, [](int i) { return i % 2 ? 0.01 : -0.009; }, [](int i) { return i < 45; });
    StartP();
    fmMain->xChartBar->PeriodSetP(5, 0);
    double dRef = xSap.firstKey(), dIs = xSap.lastKey();
    frChartRel->xCc100->SetXValue(dRef);
    frChartAbs->xCcIs->SetXValue(dIs);
    fmMain->acCorrelations->Execute();
    auto f = fmMain->findChild<TfmFigureTable*>("fmCorrelations");
    QVERIFY(f && f->isVisible());
    const TFigureTableModel& m = *f->xModel;
    QCOMPARE(m.Table().xRows, QStringList({"SAP", "Siemens", "Apple, Inc."}));  // the tree's order
    QCOMPARE(m.headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), QString("Siemens"));
    const auto sCellF = [&](int r, int c) { return m.data(m.index(r, c), Qt::DisplayRole).toString(); };
    QCOMPARE(sCellF(0, 1), QString::number(BetaCorrelF(xSap, xSiemens, dRef, dIs).second, 'f', 2));
    QCOMPARE(sCellF(1, 0), sCellF(0, 1));
    QCOMPARE(sCellF(0, 0), QString("1.00"));
    QCOMPARE(sCellF(0, 2), QString("\u2013"));  // Apple's 15 days give too few common returns
    QVERIFY(f->lbCaption->text().contains(DateToStr(dRef) + " to " + DateToStr(dIs)));
    // the cursors move: a moment later the figures and the caption follow together
    dRef = xSap.firstKey() + 14;
    frChartRel->xCc100->SetXValue(dRef);
    QTRY_VERIFY(f->lbCaption->text().contains(DateToStr(dRef) + " to "));
    QCOMPARE(sCellF(0, 1), QString::number(BetaCorrelF(xSap, xSiemens, dRef, dIs).second, 'f', 2));
    // full precision in the copy and the CSV
    f->CopyP();
    const QStringList xLines = QApplication::clipboard()->text().split('\n');
    QCOMPARE(xLines[0], QString("Rate\tSAP\tSiemens\tApple, Inc."));
    QVERIFY(std::abs(xLines[1].split('\t')[2].toDouble() - BetaCorrelF(xSap, xSiemens, dRef, dIs).second) < 1e-12);
    const QString sFile = xTmp.path() + "/correl.csv";
    TfmFigureTable::OnAskFile = [sFile](const QString&) { return sFile; };
    f->ExportP();
    TfmFigureTable::OnAskFile = nullptr;
    const QStringList xCsv = FileText(sFile).split('\n');
    QVERIFY(xCsv[0].startsWith("\"Correlations of the daily returns"));
    QCOMPARE(xCsv[1], QString("Rate,SAP,Siemens,\"Apple, Inc.\""));
    // Siemens unticked in the percent legend: out of the table
    frChartRel->LegendRowF(2)->cbxVisible->click();
    QTRY_COMPARE(m.Table().xRows, QStringList({"SAP", "Apple, Inc."}));
    // returns by year: from the last close of the year before, or the first close
    fmMain->acYearReturns->Execute();
    auto y = fmMain->findChild<TfmFigureTable*>("fmYearReturns");
    QVERIFY(y && y->isVisible());
    const TFigureTableModel& n = *y->xModel;
    int iYear = 0, iMonth = 0, iDay = 0;
    DecodeDate(Date(), iYear, iMonth, iDay);
    QCOMPARE(n.Table().xColumns, QStringList({iYear == 2026 ? "YTD" : "2026"}));
    const auto sYearF = [](const QMap<double, double>& x) { return FormatFloat("+0.0;-0.0", (x.last() / x.first() - 1) * 100) + "%"; };
    QCOMPARE(n.data(n.index(0, 0), Qt::DisplayRole).toString(), sYearF(xSap));
    QCOMPARE(n.data(n.index(2, 0), Qt::DisplayRole).toString(), sYearF(xApple));
    QVERIFY(n.data(n.index(2, 0), Qt::ToolTipRole).toString().contains("from " + DateToStr(xApple.firstKey())));
  }

  // Returns by year over several years: SAP's close of 2024 is the base of its 2026.
  void returnsByYear() {
    fmMain->acYearReturns->Execute();
    auto y = fmMain->findChild<TfmFigureTable*>("fmYearReturns");
    QVERIFY(y);
    y->RefreshP();
    const TFigureTableModel& n = *y->xModel;
    QCOMPARE(n.Table().xColumns.size(), 3);  // 2024, 2025, the running one
    QCOMPARE(n.Table().xColumns[0], QString("2024"));
    const auto sCellF = [&](int r, int c) { return n.data(n.index(r, c), Qt::DisplayRole).toString(); };
    QCOMPARE(sCellF(0, 0), QString("\u2013"));  // a single close in 2024: no change over it
    QCOMPARE(sCellF(0, 1), QString("\u2013"));  // none in 2025
    QCOMPARE(sCellF(0, 2), FormatFloat("+0.0;-0.0", (120.5 / 80 - 1) * 100) + "%");
    QCOMPARE(sCellF(1, 2), FormatFloat("+0.0;-0.0", (40.0 / 50 - 1) * 100) + "%");
  }

  // The percent chart as rolling 1-year returns: the legend's value at the
  // analysis day and the Min and Max between the cursors from the stored
  // closes; the reference cursor only starts that span; kept for the next run.
  void rollingReturns() {
    fmMain->close();
    AppStopP();
    ExecOnP(sDb, "delete from RateValue");
    const QMap<double, double> xSap = ClosesStoreF(sDb, 1, 400, [](int i) { return std::sin(i / 9.0) * 0.012 + 0.0008; },
                                                   [](int i) { return i % 11 == 4; }, "2025-01-06");
    StartP();
    fmMain->xChartBar->PeriodSetP(5, 0);
    const double dRef = xSap.firstKey() + 380, dIs = xSap.lastKey() - 3;
    frChartRel->xCc100->SetXValue(dRef);
    frChartAbs->xCcIs->SetXValue(dIs);
    // View -> Percent chart shows -> Rolling 1-year return
    QMenu* xMenu = fmMain->findChild<QMenu*>("mnuRolling");
    QVERIFY(xMenu);
    QStringList xChoices;
    for (QAction* a : xMenu->actions()) xChoices << a->text();
    QCOMPARE(xChoices, QStringList({"Change since the reference day", "Rolling 1-year return", "Rolling 3-year return p.a.",
                                    "Rolling 5-year return p.a."}));
    xMenu->actions()[1]->trigger();
    QCOMPARE(frChartRel->RollingYears(), 1);
    QVERIFY(fmMain->xChartBar->btnRolling->text().startsWith("Rolling 1y"));
    QVERIFY(frChartRel->findChild<QLabel*>("hdValue")->text().startsWith("1y return\n"));
    // worked out here: a day's close against the close that held a year before
    const auto dCloseF = [&](double d) { return std::prev(xSap.upperBound(d)).value(); };
    const auto dRollingF = [&](double d) { return (dCloseF(d) / dCloseF(IncMonth(d, -12)) - 1) * 100; };
    QCOMPARE(Column(frChartRel, "lbValue")[0], FormatFloat("+0.0;-0.0", dRollingF(dIs)) + "%");
    double dMin = INFINITY, dMax = -INFINITY;
    for (auto it = xSap.cbegin(); it != xSap.cend(); ++it)
      if (it.key() >= dRef && it.key() <= dIs) dMin = std::min(dMin, dRollingF(it.key())), dMax = std::max(dMax, dRollingF(it.key()));
    QCOMPARE(Column(frChartRel, "lbRollMin")[0], FormatFloat("+0.0;-0.0", dMin) + "%");
    QCOMPARE(Column(frChartRel, "lbRollMax")[0], FormatFloat("+0.0;-0.0", dMax) + "%");
    QVERIFY(frChartRel->xCc100->TextValue().endsWith(": Min and Max from here"));
    // three years back there is nothing yet: the chart says why it is empty
    fmMain->xChartBar->xRolling.value(3)->trigger();
    QVERIFY(frChartRel->HintText().contains("3-year return needs closes from 3 years before"));
    fmMain->xChartBar->xRolling.value(1)->trigger();
    fmMain->close();
    AppStopP();
    StartP();
    QCOMPARE(frChartRel->RollingYears(), 1);
    QVERIFY(frChartRel->ColumnShownF("lbRollMax"));
    fmMain->xChartBar->xRolling.value(0)->trigger();
    QVERIFY(frChartRel->findChild<QLabel*>("hdValue")->text().startsWith("Change\n"));
    QVERIFY(!frChartRel->ColumnShownF("lbRollMax"));
  }

  // Total return: SAP paid 11 on 4 March (its closes before are adjusted
  // by 0.9), Siemens and Apple have no adjusted closes and say so; both
  // charts, the legends, the copy and the export follow; the choice comes
  // back after a restart.
  void totalReturn() {
    ExecOnP(sDb, "update RateValue set AdjClose = Close * 0.9 where Rate = 1 and Date < '2026-03-04'");
    ExecOnP(sDb, "update RateValue set AdjClose = Close where Rate = 1 and Date >= '2026-03-04'");
    fmMain->DataRefreshAllP();
    const QString sPrice = FormatFloat("+0;-0", 120.5 / 110 * 100 - 100) + "%";
    const QString sTotal = FormatFloat("+0;-0", 120.5 / (110 * 0.9) * 100 - 100) + "%";
    const QString sSiemens = FormatFloat("+0;-0", 55.25 / 50 * 100 - 100) + "%";
    CursorsP("2026-03-03", "2026-03-05");
    QCOMPARE(Column(frChartRel, "lbValue")[0], sPrice);
    fmMain->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(fmMain));
    QTest::keyClick(fmMain, Qt::Key_T, Qt::ControlModifier);
    QVERIFY(fmMain->xChartBar->acTotalReturn->isChecked());
    QCOMPARE(Column(frChartAbs, "lbRef"), QStringList({FormatFloat("0.##", 99), "50", "\u2013"}));
    QCOMPARE(Column(frChartRel, "lbValue"), QStringList({sTotal, sSiemens, "n/a"}));
    for (TfrBaseChart* f : {static_cast<TfrBaseChart*>(frChartAbs), static_cast<TfrBaseChart*>(frChartRel)}) {
      QCOMPARE(f->findChild<QLabel*>("hdRate")->text(), QString("Rate \u2014 total return, own currency"));
      QCOMPARE(f->LegendRowF(1)->cbxVisible->accessibleName(), QString("SAP"));
      QCOMPARE(f->LegendRowF(2)->cbxVisible->accessibleName(), QString("Siemens (price only)"));
      QVERIFY(f->LegendRowF(2)->cbxVisible->text().endsWith(" (price only)"));  // the name gives way, never the mark
    }
    QVERIFY(sLegendTsvF().startsWith("Rate (total return, own currency)\tISIN\t"));
    QVERIFY(sLegendTsvF().contains("\nSiemens (price only)\tDE0007236101\t"));
    QVERIFY(sDataCsvF(TExportSpan::Cursors).startsWith("Date,SAP (total return in EUR),SAP (total return in EUR) % since 2026-03-03,"
                                                       "Siemens (price only in EUR),"));
    // kept with the view
    fmMain->ViewStateSaveP();
    AppStopP();
    StartP();
    QVERIFY(fmMain->xChartBar->acTotalReturn->isChecked());
    CursorsP("2026-03-03", "2026-03-05");
    QCOMPARE(Column(frChartRel, "lbValue")[0], sTotal);
    fmMain->xChartBar->acTotalReturn->trigger();
    QCOMPARE(Column(frChartRel, "lbValue")[0], sPrice);
    QCOMPARE(frChartAbs->LegendRowF(2)->cbxVisible->accessibleName(), QString("Siemens"));
    QCOMPARE(frChartRel->findChild<QLabel*>("hdRate")->text(), QString("Rate \u2014 price, own currency"));
  }

  // Every rate in one currency, chosen from the tool bar's drop-down: each
  // close divided by the reference rate of its day (or of the last day
  // before), "no rate" before the first; pence in pounds; with total
  // return; named in headers, copy and export; kept after a restart.
  void showInOneCurrency() {
    // units per euro: USD and GBP from 3 March (USD none on the 4th)
    ExecOnP(sDb, "insert into QvnExchangeRate (Currency, Date, PerEuro) values "
                 "('USD', '2026-03-03', 1.1), ('USD', '2026-03-05', 1.25), ('GBP', '2026-03-03', 0.85)");
    ExecOnP(sDb, "insert into QvnRateCurrency (Rate, Currency) values (2, 'GBp')");  // as the chart API names it
    fmMain->DataRefreshAllP();
    auto fnChoose = [](const QString& sCode) {
      // the drop-down's menu, as a user opens it and picks with the keys
      QTimer::singleShot(0, [sCode] {
        auto xMenu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!xMenu) return;
        for (int i = 0; i < 20 && xMenu->activeAction() != fmMain->xChartBar->xShowIn.value(sCode); ++i) QTest::keyClick(xMenu, Qt::Key_Down);
        QTest::keyClick(xMenu, Qt::Key_Return);
      });
      QTest::mouseClick(fmMain->xChartBar->btnShowIn, Qt::LeftButton);
      QTRY_VERIFY(!QApplication::activePopupWidget());
    };
    fnChoose("EUR");
    QVERIFY(fmMain->xChartBar->xShowIn.value("EUR")->isChecked());
    QCOMPARE(fmMain->xChartBar->btnShowIn->text(), QString("In EUR \u25BE"));
    auto fnEur = [](double d) { return FormatFloat("0.##", d); };
    CursorsP("2026-03-04", "2026-03-05");
    QCOMPARE(Column(frChartAbs, "lbRef"), QStringList({"99", fnEur(0.5525 / 0.85), fnEur(7.5 / 1.1)}));
    QCOMPARE(Column(frChartAbs, "lbValue"), QStringList({"120.5", fnEur(0.5525 / 0.85), fnEur(8 / 1.25)}));
    QCOMPARE(Column(frChartAbs, "lbCurrency"), QStringList({"EUR", "EUR", "EUR"}));
    QCOMPARE(Column(frChartRel, "lbValue")[2], FormatFloat("+0;-0", (8 / 1.25) / (7.5 / 1.1) * 100 - 100) + "%");
    for (TfrBaseChart* f : {static_cast<TfrBaseChart*>(frChartAbs), static_cast<TfrBaseChart*>(frChartRel)})
      QCOMPARE(f->findChild<QLabel*>("hdRate")->text(), QString("Rate \u2014 price, in EUR"));
    // pence in pounds need no exchange rate, euros before the first one have none
    fnChoose("GBP");
    CursorsP("2026-03-02", "2026-03-04");
    QCOMPARE(Column(frChartAbs, "lbRef").mid(0, 2), QStringList({"no rate", "0.5"}));
    QCOMPARE(Column(frChartAbs, "lbValue").mid(0, 2), QStringList({fnEur(99 * 0.85), fnEur(0.5525)}));
    // in dollars SAP has no rate on 2 March, and the percent chart no base there
    fnChoose("USD");
    CursorsP("2026-03-02", "2026-03-05");
    QCOMPARE(Column(frChartAbs, "lbRef")[0], QString("no rate"));
    QCOMPARE(Column(frChartAbs, "lbValue")[0], fnEur(120.5 * 1.25));
    QCOMPARE(Column(frChartRel, "lbValue")[0], QString("no rate"));
    QCOMPARE(Column(frChartAbs, "lbValue")[2], QString("8"));  // Apple is in dollars already
    // no rate has a base in dollars on 2 March: the percent chart says why
    QCOMPARE(frChartRel->findChild<QLabel*>("lbHint")->text(),
             "No exchange rate into USD reaches back to " + DateToStr(Day("2026-03-02")) +
                 " \u2014 move the green reference cursor to a later day");
    QCOMPARE(Column(frChartAbs, "lbCurrency"), QStringList({"USD", "USD", "USD"}));
    // the export writes the legends' values without the noise of floating
    // arithmetic: 110 x 1.1 is 121 (in doubles 121.00000000000001), and
    // pence in dollars 0.715
    const QString sCsv = sDataCsvF(TExportSpan::Visible);
    QVERIFY2(sCsv.contains("\n2026-03-03,121,"), qPrintable(sCsv));
    const QRegularExpression xNumber("^-?\\d+(\\.\\d{1,6})?$");
    for (const QString& sLine : sCsv.split('\n', Qt::SkipEmptyParts).mid(1))
      for (const QString& sField : sLine.split(',').mid(1)) QVERIFY2(sField.isEmpty() || xNumber.match(sField).hasMatch(), qPrintable(sLine));
    // total return in dollars: SAP paid 11 on 4 March, so its 3 March close counts 0.9 of itself
    ExecOnP(sDb, "update RateValue set AdjClose = Close * 0.9 where Rate = 1 and Date < '2026-03-04'");
    ExecOnP(sDb, "update RateValue set AdjClose = Close where Rate = 1 and Date >= '2026-03-04'");
    fmMain->xChartBar->acTotalReturn->trigger();
    CursorsP("2026-03-03", "2026-03-05");
    QCOMPARE(Column(frChartAbs, "lbRef")[0], fnEur(110 * 0.9 * 1.1));
    QCOMPARE(Column(frChartRel, "lbValue")[0], FormatFloat("+0;-0", (120.5 * 1.25) / (99 * 1.1) * 100 - 100) + "%");
    QCOMPARE(frChartRel->findChild<QLabel*>("hdRate")->text(), QString("Rate \u2014 total return, in USD"));
    QVERIFY(sLegendTsvF().startsWith("Rate (total return, in USD)\tISIN\t"));
    QVERIFY(sDataCsvF(TExportSpan::Cursors).startsWith("Date,SAP (total return in USD),SAP (total return in USD) % since 2026-03-03,"
                                                       "Siemens (price only in USD),"));
    // kept with the view
    fmMain->ViewStateSaveP();
    AppStopP();
    StartP();
    QVERIFY(fmMain->xChartBar->xShowIn.value("USD")->isChecked());
    QCOMPARE(fmMain->xChartBar->btnShowIn->text(), QString("In USD \u25BE"));
    CursorsP("2026-03-03", "2026-03-05");
    QCOMPARE(Column(frChartAbs, "lbRef")[0], fnEur(110 * 0.9 * 1.1));
    // and back to each rate's own currency
    fmMain->xChartBar->xShowIn.value("")->trigger();
    QCOMPARE(Column(frChartAbs, "lbCurrency"), QStringList({"EUR", "GBp", "USD"}));
    QCOMPARE(Column(frChartAbs, "lbValue"), QStringList({"120.5", "55.25", "8"}));
  }

  // A reference rate more than five business days before a close is not
  // used for it: "no rate" with the reason, never an older close's value,
  // and no percent line from an older base.
  void staleRatesSayNoRate() {
    // dollars per euro: 26 Feb 2024 (five weekdays before 4 March 2024), then nothing until 4 March 2026
    ExecOnP(sDb, "insert into QvnExchangeRate (Currency, Date, PerEuro) values ('USD', '2024-02-26', 1.08), ('USD', '2026-03-04', 1.2)");
    fmMain->xChartBar->xShowIn.value("USD")->trigger();
    auto fnUsd = [](double d) { return FormatFloat("0.##", d); };
    CursorsP("2024-03-04", "2026-03-03");
    QCOMPARE(Column(frChartAbs, "lbRef")[0], fnUsd(80 * 1.08));
    QCOMPARE(Column(frChartAbs, "lbValue")[0], QString("no rate"));  // not 80 * 1.08 of two years before
    QVERIFY(frChartAbs->LegendRowF(1)->lbValue->Tip().startsWith("No exchange rate into USD within 5 business days"));
    QCOMPARE(Column(frChartRel, "lbValue")[0], QString("no rate"));
    QCOMPARE(Column(frChartRel, "lbPa")[0], QString());
    CursorsP("2026-03-03", "2026-03-05");
    QCOMPARE(Column(frChartAbs, "lbRef")[0], QString("no rate"));
    QCOMPARE(Column(frChartAbs, "lbValue")[0], fnUsd(120.5 * 1.2));
    QCOMPARE(Column(frChartRel, "lbValue")[0], QString("no rate"));  // no base on the reference day
    QVERIFY(frChartRel->chart->graph(1)->data()->isEmpty());
    QCOMPARE(frChartAbs->LegendRowF(1)->lbValue->Tip(), QString());
  }

  void copyLegendAsTable() {
    CursorsP("2026-03-03", "2026-03-05");
    fmMain->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(fmMain));
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(fmMain, Qt::Key_C, Qt::ControlModifier);
    const QString sRef = DateToStr(Day("2026-03-03")), sIs = DateToStr(Day("2026-03-05"));
    const QString sChange1 = FormatFloat("+0;-0", 120.5 / 110 * 100 - 100) + "%";
    const QString sChange2 = FormatFloat("+0;-0", 55.25 / 50 * 100 - 100) + "%";
    QCOMPARE(QGuiApplication::clipboard()->text(),
             "Rate (price, own currency)\tISIN\tRef. " + sRef + "\tAnalysis " + sIs +
                 "\tCur.\tChange\tp.a.\tMax. drawdown\tPeak\tTrough\tRecovered\tVolatility\n" +
                 // two closes between the cursors: too few daily returns for a volatility
                 "SAP\tDE0007164600\t110\t120.5\tEUR\t" + sChange1 + "\t\t-10.0%\t3 Mar 2026\t4 Mar 2026\t5 Mar 2026\t\u2013\n" +
                 "Siemens\tDE0007236101\t50\t55.25\tEUR\t" + sChange2 + "\t\t0.0%\t\t\t\t\u2013\n" +
                 "Apple, Inc.\tUS0378331005\t\u2013\t8\tUSD\tn/a\t\t0.0%\t\t\t\t\u2013\n");
    QCOMPARE(fmMain->lbActivity->text(), QString("Legends copied: 3 rates"));  // a copy says so
  }

  void exportData_data() {
    QTest::addColumn<bool>("visible");
    QTest::addColumn<QString>("unticked");  // where Siemens is unticked
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("semicolon");  // for spreadsheets in a European language
    QTest::newRow("between the cursors") << false << "" << "export_cursors.csv" << false;
    QTest::newRow("unticked in the price chart only: still taken") << false << "abs" << "export_cursors.csv" << false;
    QTest::newRow("every day in view, Siemens unticked in both") << true << "abs rel" << "export_visible.csv" << false;
    QTest::newRow("semicolons and decimal commas") << false << "" << "export_cursors.csv" << true;
  }
  void exportData() {
    QFETCH(bool, visible);
    QFETCH(QString, unticked);
    QFETCH(QString, expected);
    QFETCH(bool, semicolon);
    fmMain->xChartBar->PeriodSetP(0, 3);
    frChartRel->xCc100->SetXValue(Day("2026-03-03"));
    frChartAbs->xCcIs->SetXValue(Day("2026-03-05"));
    frChartAbs->LegendRowF(2)->cbxVisible->setChecked(!unticked.contains("abs"));
    frChartRel->LegendRowF(2)->cbxVisible->setChecked(!unticked.contains("rel"));
    const QString sFile = xTmp.path() + "/data.csv";
    QFile::remove(sFile);
    TChartBar::OnAskExport = [&](TfmExport* d) {
      d->edFile->setText(sFile);
      (visible ? d->rbVisible : d->rbCursors)->setChecked(true);
      d->cbxCsvForm->setCurrentIndex(semicolon ? 1 : 0);
      return true;
    };
    fmMain->xChartBar->acExportData->trigger();
    QVERIFY2(ErrorBoxes().isEmpty(), qPrintable(ErrorBoxes().join("\n")));
    QFile f(sFile);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray x = f.readAll();
    QVERIFY(x.startsWith("\xEF\xBB\xBF"));  // a byte-order mark for the spreadsheet programs
    QString sWant = FileText(QString(QVN_SOURCE_DIR) + "/tests/window/data/" + expected);
    if (semicolon) {
      // the same fields: separated by ';', numbers with a decimal comma, quoted only where they hold a ';'
      QStringList xLines;
      for (const QString& sLine : sWant.split('\n', Qt::SkipEmptyParts)) {
        QStringList xFields;
        const QRegularExpression xField("(?:^|,)(\"(?:[^\"]|\"\")*\"|[^,]*)");
        for (auto it = xField.globalMatch(sLine); it.hasNext();) {
          QString v = it.next().captured(1);
          if (v.startsWith('"')) v = v.mid(1, v.size() - 2).replace("\"\"", "\"");
          if (QRegularExpression("^-?\\d+\\.\\d+$").match(v).hasMatch()) v.replace('.', ',');
          xFields << (v.contains(';') ? '"' + v + '"' : v);
        }
        xLines << xFields.join(';');
      }
      sWant = xLines.join('\n') + '\n';
    }
    QCOMPARE(QString::fromUtf8(x.mid(3)), sWant);
    // the choice is kept for the next export, in this run and the next
    QCOMPARE(fmMain->xChartBar->ExportDialogF(TfmExport::ekData)->cbxCsvForm->currentIndex(), semicolon ? 1 : 0);
    QCOMPARE(ScalarOnF(sDb, "select VALUE from INTERNAL where NAME = 'ExportFolder'").toString(), xTmp.path());
  }

  void exportCharts_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("start");
    QTest::newRow("png") << "charts.png" << QByteArray("\x89PNG");
    QTest::newRow("svg") << "charts.svg" << QByteArray("<?xml");
    QTest::newRow("pdf") << "charts.pdf" << QByteArray("%PDF");
    QTest::newRow("unknown ending: refused, nothing written") << "charts.txt" << QByteArray();
  }
  void exportCharts() {
    QFETCH(QString, name);
    QFETCH(QByteArray, start);
    const QString sFile = xTmp.path() + "/" + name;
    TChartBar::OnAskExport = [&](TfmExport* d) {
      d->edFile->setText(sFile);
      d->spnWidth->setValue(900);
      d->spnHeight->setValue(700);
      return true;
    };
    const QCPRange xBefore = frChartAbs->chart->xAxis->range();
    // the plots' places in the picture: one over the other, day over day
    QList<QRect> xPlots[2];
    int k = 0;
    for (TfrBaseChart* f : {static_cast<TfrBaseChart*>(frChartAbs), static_cast<TfrBaseChart*>(frChartRel)}) {
      QList<QRect>& x = xPlots[k++];
      connect(f->chart, &QCustomPlot::afterLayout, f, [f, &x] {
        if (f->chart->viewport().width() != f->chart->width()) x << f->chart->axisRect()->rect();  // the picture's
      });
    }
    fmMain->xChartBar->acExportCharts->trigger();
    for (TfrBaseChart* f : {static_cast<TfrBaseChart*>(frChartAbs), static_cast<TfrBaseChart*>(frChartRel)})
      disconnect(f->chart, &QCustomPlot::afterLayout, f, nullptr);
    QFile f(sFile);
    if (start.isEmpty()) {
      QCOMPARE(ErrorBoxes().size(), 1);
      QVERIFY(!f.exists());
      return;
    }
    QVERIFY2(ErrorBoxes().isEmpty(), qPrintable(ErrorBoxes().join("\n")));
    QVERIFY(!xPlots[0].isEmpty() && !xPlots[1].isEmpty());
    QCOMPARE(xPlots[0].last().left(), xPlots[1].last().left());
    QCOMPARE(xPlots[0].last().right(), xPlots[1].last().right());
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray x = f.readAll();
    QVERIFY(x.startsWith(start));
    if (name.endsWith(".png")) QCOMPARE(QImage(sFile).size(), QSize(900, 700));
    if (name.endsWith(".svg")) {
      QVERIFY(x.contains("width=\"900") || x.contains("viewBox=\"0 0 900 700\""));
      // each chart's title names the days its values belong to
      const QString sDays = "reference " + DateToStr(frChartRel->xCc100->XValue()) + ", cursor " +
                            DateToStr(frChartAbs->xCcIs->XValue());
      QCOMPARE(QString::fromUtf8(x).count(sDays), 2);
      // the legends as on screen: every shown column's header and values
      for (const TfrBaseChart* c : frChartAbs->PairF())
        for (const TLegendColumn& col : c->LegendColumns()) {
          if (!c->ColumnShownF(col.sName)) continue;
          QVERIFY2(x.contains(">" + col.sHeader.toUtf8() + "<"), qPrintable(col.sHeader));
          const QString sValue = c->LegendRowF(1)->ColumnF(col.sName)->Text();
          if (!sValue.isEmpty()) QVERIFY2(x.contains(">" + sValue.toHtmlEscaped().toUtf8() + "<"), qPrintable(sValue));
        }
    }
    if (name.endsWith(".pdf")) QVERIFY2(x.contains("/MediaBox [0 0 841") || x.contains("/MediaBox [0 0 842") ||
                                        x.contains("/MediaBox [0 0 792 612"), x.mid(x.indexOf("/MediaBox"), 40).constData());
    // the plot is laid out as on screen again: one axis rect, the legend in it
    QCOMPARE(frChartAbs->chart->plotLayout()->elementCount(), 1);
    QCOMPARE(frChartAbs->chart->legend->layout(), frChartAbs->chart->axisRect()->insetLayout());
    // the screen is as it was: same range, cursors on their days
    QApplication::processEvents();
    frChartAbs->chart->replot();
    QCOMPARE(frChartAbs->chart->xAxis->range(), xBefore);
    QVERIFY(std::abs(frChartAbs->xCcIs->Bar()->x() + TChartCursor::iBarWidth / 2 -
                     frChartAbs->chart->xAxis->coordToPixel(frChartAbs->xCcIs->XValue())) <= 1.0);
    QVERIFY(!frChartAbs->chart->legend->visible());
  }

  // The export dialog as a person uses it: the keys start in the file
  // field, Enter presses OK, a failure keeps the dialog with what was typed,
  // and a file that exists is replaced only when the user says so.
  // A new dialog proposes a folder that exists, then the last one written to.
  void exportFolderProposed() {
    TfmExport* xData = fmMain->xChartBar->ExportDialogF(TfmExport::ekData);
    QVERIFY(QFileInfo(xData->edFile->text()).absoluteDir().exists());
    const QString sFolder = xTmp.path() + "/exports";
    QVERIFY(QDir().mkpath(sFolder));
    xData->edFile->setText(sFolder + "/closes.csv");
    xData->ExportP();
    QCOMPARE(fmMain->xChartBar->ExportDialogF(TfmExport::ekCharts)->edFile->text(), sFolder + "/quorvane-charts.png");
  }

  void exportDialog() {
    const QString sMissing = xTmp.path() + "/no/such/charts.png", sFile = xTmp.path() + "/dialog.png";
    QFile::remove(sFile);
    QStringList xAsked;
    bool fReplace = false;
    TApplication::SetAskHook([&](const QString& s) {
      xAsked << s;
      return fReplace;
    });
    int iResult = -1;
    auto fnOpen = [&](const std::function<void(TfmExport*)>& fn) {
      TChartBar::OnAskExport = [&](TfmExport* d) {
        d->show();
        fn(d);
        QTest::keyClick(d->edFile, Qt::Key_Return);
        iResult = d->ModalResult();
        d->hide();
        return false;
      };
      fmMain->xChartBar->acExportCharts->trigger();
    };
    fnOpen([&](TfmExport* d) {
      QCOMPARE(d->focusWidget(), d->edFile);
      QCOMPARE(d->edFile->selectedText(), QString("quorvane-charts"));  // typing replaces the name
      d->edFile->setText(sMissing);
    });
    QCOMPARE(ErrorBoxes(), QStringList{"The folder " + QDir::toNativeSeparators(xTmp.path() + "/no/such") + " does not exist."});
    QVERIFY(iResult != mrOk);  // the dialog stays
    fnOpen([&](TfmExport* d) {
      QCOMPARE(d->edFile->text(), sMissing);  // what was typed is still there
      d->edFile->setText(sFile);
    });
    QCOMPARE(iResult, int(mrOk));
    QVERIFY(QFile::exists(sFile));
    QVERIFY(xAsked.isEmpty());
    const QDateTime xWritten = QFileInfo(sFile).lastModified();
    QTest::qWait(20);
    fnOpen([](TfmExport*) {});  // the same file again: asked, and left
    QCOMPARE(xAsked, QStringList{QDir::toNativeSeparators(sFile) + " already exists. Replace it?"});
    QVERIFY(iResult != mrOk);
    QCOMPARE(QFileInfo(sFile).lastModified(), xWritten);
    fReplace = true;
    fnOpen([](TfmExport*) {});
    QCOMPARE(iResult, int(mrOk));
    QVERIFY(QFileInfo(sFile).lastModified() > xWritten);
    QCOMPARE(ErrorBoxes().size(), 1);
    TApplication::SetAskHook(nullptr);
  }

  // Prices of 0 or below cannot stand on a log scale: the switch is refused
  // with the reason, the chart stays as it was; later such a close turns the
  // scale back to linear.
  void logScale() {
    ExecOnP(sDb, "update RateValue set Close = 0 where Rate = 2 and Date = '2026-03-06'");
    fmMain->DataRefreshAllP();
    const QCPRange xValues = frChartAbs->chart->yAxis2->range();
    fmMain->xChartBar->acLogScale->trigger();
    QCOMPARE(ErrorBoxes().size(), 1);
    QVERIFY2(ErrorBoxes()[0].contains("Siemens"), qPrintable(ErrorBoxes()[0]));
    QVERIFY(!fmMain->xChartBar->acLogScale->isChecked());
    QCOMPARE(frChartAbs->chart->yAxis2->scaleType(), QCPAxis::stLinear);
    QCOMPARE(frChartAbs->chart->yAxis2->range(), xValues);
    ExecOnP(sDb, "update RateValue set Close = 40 where Rate = 2 and Date = '2026-03-06'");
    fmMain->DataRefreshAllP();
    fmMain->xChartBar->acLogScale->trigger();
    QCOMPARE(ErrorBoxes().size(), 1);
    QVERIFY(fmMain->xChartBar->acLogScale->isChecked());
    QCOMPARE(frChartAbs->chart->yAxis2->scaleType(), QCPAxis::stLogarithmic);
    const QCPRange r = frChartAbs->chart->yAxis2->range();
    QVERIFY(r.lower > 0 && r.lower < 7.5 && r.upper > 120.5);
    ExecOnP(sDb, "insert into RateValue (Rate, Date, Close) values (3, '2026-03-06', -1)");
    fmMain->DataRefreshAllP();
    QVERIFY(!fmMain->xChartBar->acLogScale->isChecked());
    QCOMPARE(frChartAbs->chart->yAxis2->scaleType(), QCPAxis::stLinear);
    QVERIFY(fmMain->lbActivity->text().contains("Apple"));
    QVERIFY(frChartAbs->chart->yAxis2->range().lower < -1);  // the new close is in view
  }

  // Unticking a line fits the value axis to the lines left.
  void untickedLinesLeaveTheAxis() {
    fmMain->xChartBar->PeriodSetP(0, 3);
    frChartAbs->LegendRowF(1)->cbxVisible->setChecked(false);  // SAP, the dearest
    const QCPRange r = frChartAbs->chart->yAxis2->range();
    QVERIFY2(r.upper < 60 && r.lower > 0, qPrintable(QString("%1..%2").arg(r.lower).arg(r.upper)));
    // the unticked row is greyed yet readable, the others are not; ticked again, it is not either
    const auto Ink = [](const QWidget* w) { return w->palette().color(QPalette::WindowText); };
    const QColor xGrey = Ink(frChartAbs->LegendRowF(1)->cbxVisible);
    const QColor xInk = fmMain->palette().color(QPalette::Active, QPalette::WindowText);
    const QColor xGround = fmMain->palette().color(QPalette::Window);
    QVERIFY(dContrastF(xGrey, xGround) < dContrastF(xInk, xGround));
    QVERIFY2(dContrastF(xGrey, xGround) >= 4.5, qPrintable(xGrey.name()));
    QCOMPARE(Ink(frChartAbs->LegendRowF(1)->wgValues), xGrey);
    QCOMPARE(Ink(frChartAbs->LegendRowF(2)->wgValues), xInk);
    frChartAbs->LegendRowF(1)->cbxVisible->setChecked(true);
    QCOMPARE(Ink(frChartAbs->LegendRowF(1)->wgValues), xInk);
  }

  // Stored view items written by hand or by another version: unknown
  // column names are ignored (a header never hides without its values), and
  // unticked rates no longer in the tree are forgotten.
  void oddStoredViewSettings() {
    fmMain->close();
    AppStopP();
    ExecOnP(sDb, "create table if not exists INTERNAL (NAME VARCHAR(64) NOT NULL PRIMARY KEY, VALUE VARCHAR(255))");
    ExecOnP(sDb, "delete from INTERNAL where NAME in ('ChartLegendColumns', 'ChartHiddenAbs')");
    ExecOnP(sDb, "insert into INTERNAL values ('ChartLegendColumns', 'xxPa,lbDraw,,lbValue'), ('ChartHiddenAbs', '3,5,x')");
    StartP();
    for (TfrBaseChart* f : frChartAbs->PairF())
      for (const TLegendColumn& c : f->LegendColumns()) {
        QVERIFY2(!f->ColumnHiddenByUserF(c.sName), qPrintable(c.sName));
        // shown, unless it gives way to the names for want of room or has nothing to show (no benchmark)
        const bool fSqueezed = f->saLegend->Squeezed().contains(c.sName);
        const QLabel* xHead = f->findChild<QLabel*>("hd" + c.sName.mid(2));
        QVERIFY(xHead && xHead->isHidden() == (fSqueezed || !f->ColumnShownF(c.sName)));
        QCOMPARE(f->LegendRowF(1)->ColumnF(c.sName)->Hidden(), xHead->isHidden());
      }
    QCOMPARE(frChartAbs->HiddenRates(), QSet<int>{3});
    QVERIFY(!frChartAbs->chart->graph(3)->visible());
  }

  void viewComesBackAfterARestart() {
    TfrKxFrDual* xDual = fmMain->frKxFrDual;
    fmMain->xChartBar->PeriodSetP(2, 0);
    xDual->acShowRotate->trigger();
    xDual->SetLayoutP(dssBoth, xDual->Side(), 0.3);
    fmMain->xChartBar->acLogScale->trigger();
    frChartAbs->LegendRowF(3)->cbxVisible->setChecked(false);
    frChartRel->LegendRowF(1)->cbxVisible->setChecked(false);
    frChartRel->ColumnActionF("lbDrawdown")->trigger();
    // the user drags the legend splitter
    QSplitterHandle* h = frChartAbs->spLegend->handle(1);
    const QPoint xAt(h->width() / 2, h->height() / 2);
    QTest::mousePress(h, Qt::LeftButton, {}, xAt);
    QMouseEvent e(QEvent::MouseMove, xAt - QPoint(60, 0), h->mapToGlobal(xAt - QPoint(60, 0)), Qt::NoButton,
                  Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(h, &e);
    QTest::mouseRelease(h, Qt::LeftButton, {}, xAt - QPoint(60, 0));
    const int iLegend = frChartAbs->LegendWidth();
    QVERIFY(frChartAbs->LegendWidthUser() > 0);
    const TSide eSide = xDual->Side();
    fmMain->setGeometry(20, 30, 700, 500);
    fmMain->close();
    AppStopP();
    StartP();
    QCOMPARE(fmMain->geometry().topLeft(), QPoint(20, 30));  // the window's place comes back
    xDual = fmMain->frKxFrDual;
    QCOMPARE(fmMain->xChartBar->PeriodMonths(), 24);
    QCOMPARE(xDual->Side(), eSide);
    QCOMPARE(xDual->DualShowStage(), dssBoth);
    QVERIFY(std::abs(xDual->dSizeRelation - 0.3) < 1e-3);
    QVERIFY(fmMain->xChartBar->acLogScale->isChecked());
    QCOMPARE(frChartAbs->chart->yAxis2->scaleType(), QCPAxis::stLogarithmic);
    QVERIFY(!frChartAbs->LegendRowF(3)->cbxVisible->isChecked());
    QVERIFY(!frChartAbs->chart->graph(3)->visible());
    QVERIFY(frChartAbs->LegendRowF(1)->cbxVisible->isChecked());
    QVERIFY(!frChartRel->chart->graph(1)->visible());
    QVERIFY(!frChartRel->ColumnShownF("lbDrawdown"));
    QVERIFY(frChartRel->LegendRowF(1)->ColumnF("lbDrawdown")->Hidden());
    QVERIFY(!frChartRel->ColumnActionF("lbDrawdown")->isChecked());
    QCOMPARE(frChartAbs->LegendWidth(), iLegend);
    // the tree editor and back keeps it all, too
    fmMain->acConfRate->Execute();
    fmMain->acChart->Execute();
    QVERIFY(!frChartAbs->chart->graph(3)->visible());
  }

  // A rate keeps its colour from one run to the next, also when the rates
  // before it left the tree.
  void coloursStayWithTheirRates() {
    const QColor xSiemens = frChartAbs->chart->graph(2)->pen().color();
    QCOMPARE(xSiemens, TfrBaseChart::ColourF(1));
    ExecOnP(sDb, "delete from QvnTree where Rate = 1");
    fmMain->SetChangedTree(true);
    fmMain->acChart->Execute();
    QCOMPARE(frChartAbs->LegendRowF(1)->iRate, 2);
    QCOMPARE(frChartAbs->chart->graph(1)->pen().color(), xSiemens);
    fmMain->close();
    AppStopP();
    StartP();
    QCOMPARE(frChartAbs->LegendRowF(1)->iRate, 2);
    QCOMPARE(frChartAbs->chart->graph(1)->pen().color(), xSiemens);
    QCOMPARE(frChartRel->chart->graph(1)->pen().color(), xSiemens);
  }
};

QVN_TEST_MAIN(TestViewJourney)
#include "tst_viewjourney.moc"

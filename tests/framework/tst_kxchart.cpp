// The chart helper and its cursors: interpolation, relative series, title
// lookup, placement by day with its clamp, notifications, keys.
#include "KxChart.h"
#include "KxSpan.h"
#include <random>
#include <numeric>
#include "TestBase.h"
#include <QKeyEvent>

namespace {
using TPts = QList<QPointF>;

QCPGraph* Series(QCustomPlot& p, const TPts& x) {
  QCPGraph* g = p.addGraph();
  for (const QPointF& pt : x) g->addData(pt.x(), pt.y());
  return g;
}

// A line as the percent chart makes them, with the points given (its own).
TKxGraph* Line(QCustomPlot& p, const TPts& x) {
  auto* g = new TKxGraph(p.xAxis, p.yAxis);
  for (const QPointF& pt : x) g->addData(pt.x(), pt.y());
  return g;
}

// The points as the line shows them.
TPts Points(const QCPGraph* g) {
  TPts x;
  for (auto it = g->data()->constBegin(); it != g->data()->constEnd(); ++it)
    x << QPointF(it->key, TKxGraph::dShownF(g, it->value));
  return x;
}

// The walk as described, point by point: the reference for the binary search.
double dWalkF(const QCPGraph* g, double v) {
  const auto d = g->data();
  const int n = d->size();
  if (n == 0) return 0;
  auto X = [&](int i) { return (d->constBegin() + i)->key; };
  auto Y = [&](int i) { return (d->constBegin() + i)->value; };
  if (X(0) > v) return Y(0);
  for (int i = 1; i < n; ++i) {
    if (fSameValueF(v, X(i))) return Y(i);
    if (v < X(i)) return Y(i - 1) + (Y(i) - Y(i - 1)) / (X(i) - X(i - 1)) * (v - X(i - 1));
  }
  return Y(n - 1);
}
}  // namespace

class TestKxChart : public QObject {
  Q_OBJECT
  std::unique_ptr<QCustomPlot> xPlot;
  std::unique_ptr<TKxChart> xHelper;

private slots:
  void init() {
    xPlot = std::make_unique<QCustomPlot>();
    xPlot->resize(700, 400);
    xHelper = std::make_unique<TKxChart>(xPlot.get());
  }
  void cleanup() {
    xHelper.reset();
    xPlot.reset();
  }

  void interpolation_data() {
    QTest::addColumn<TPts>("points");
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("y");
    const TPts a = {{1, 10}, {2, 20}, {3, 40}};
    QTest::newRow("left of first") << a << 0.5 << 10.0;
    QTest::newRow("on first") << a << 1.0 << 10.0;
    QTest::newRow("between 1 and 2") << a << 1.5 << 15.0;
    QTest::newRow("on second") << a << 2.0 << 20.0;
    QTest::newRow("between 2 and 3") << a << 2.5 << 30.0;
    QTest::newRow("on last") << a << 3.0 << 40.0;
    QTest::newRow("right of last") << a << 7.0 << 40.0;
    QTest::newRow("two points") << TPts{{10, 100}, {20, 200}} << 15.0 << 150.0;
    QTest::newRow("one point") << TPts{{5, 3}} << 99.0 << 3.0;
    QTest::newRow("empty") << TPts{} << 1.0 << 0.0;
    QTest::newRow("within tolerance") << TPts{{42373, 1}, {42374, 2}, {42375, 3}} << 42374.0 + 1e-9 << 2.0;
  }
  void interpolation() {
    QFETCH(TPts, points);
    QFETCH(double, x);
    QFETCH(double, y);
    QCPGraph* g = Series(*xPlot, points);
    QCOMPARE(TKxChart::dSerValueGetInterpolatedF(g, x), y);
    QCOMPARE(TKxChart::dSerValueGetInterpolatedF(nullptr, x), 0.0);
  }

  void binarySearchEqualsWalk() {
    // random ascending series with repeated and near-equal keys
    std::mt19937 r(7);
    std::uniform_real_distribution<double> u(0, 1);
    for (int k = 0; k < 50; ++k) {
      TPts x;
      double dKey = 40000;
      for (int i = 0; i < 1 + k * 7; ++i) {
        dKey += u(r) < 0.1 ? 0 : (u(r) < 0.1 ? 1e-13 * dKey : std::floor(u(r) * 3) + 1);
        x << QPointF(dKey, u(r) * 100);
      }
      QCPGraph* g = Series(*xPlot, x);
      for (int j = 0; j < 200; ++j) {
        double v = 39999 + u(r) * (dKey - 39997);
        if (j % 3 == 0) v = x[j % x.size()].x();  // exactly on a point
        QCOMPARE(TKxChart::dSerValueGetInterpolatedF(g, v), dWalkF(g, v));
      }
    }
  }

  void valueAtOrBefore_data() {
    QTest::addColumn<TPts>("points");
    QTest::addColumn<double>("x");
    QTest::addColumn<bool>("found");
    QTest::addColumn<double>("y");
    const TPts a = {{1, 10}, {2, 20}, {4, 40}};
    QTest::newRow("before the first") << a << 0.5 << false << 0.0;
    QTest::newRow("on the first") << a << 1.0 << true << 10.0;
    QTest::newRow("between: the earlier close") << a << 1.9 << true << 10.0;
    QTest::newRow("a gap day") << a << 3.0 << true << 20.0;
    QTest::newRow("on the last within the tolerance") << a << 4.0 - 1e-13 << true << 40.0;
    QTest::newRow("after the last") << a << 9.0 << true << 40.0;
    QTest::newRow("no points") << TPts{} << 1.0 << false << 0.0;
  }
  void valueAtOrBefore() {
    QFETCH(TPts, points);
    QFETCH(double, x);
    QFETCH(bool, found);
    QFETCH(double, y);
    double v = 0;
    QCOMPARE(TKxChart::fSerValueAtF(Series(*xPlot, points), x, &v), found);
    if (found) QCOMPARE(v, y);
    QVERIFY(!TKxChart::fSerValueAtF(nullptr, x, &v));
  }

  void relativeSeries_data() {
    QTest::addColumn<TPts>("points");
    QTest::addColumn<double>("ref");
    QTest::addColumn<TPts>("relative");
    const TPts a = {{1, 50}, {2, 100}, {3, 75}};
    QTest::newRow("reference on a point") << a << 2.0 << TPts{{1, -50}, {2, 0}, {3, -25}};
    QTest::newRow("between points: the last close holds") << a << 2.5 << TPts{{1, -50}, {2, 0}, {3, -25}};
    QTest::newRow("reference before the first: no base") << a << 0.0 << TPts{};
    QTest::newRow("reference after the last") << a << 9.0 << TPts{{1, 50 * 100 / 75.0 - 100}, {2, 100 * 100 / 75.0 - 100}, {3, 0}};
    QTest::newRow("base zero") << TPts{{1, 0}, {2, 5}} << 1.0 << TPts{};
    QTest::newRow("no points") << TPts{} << 1.0 << TPts{};
    QTest::newRow("negative base") << TPts{{1, -50}, {2, -25}} << 1.0 << TPts{};
    QTest::newRow("near-zero base is a real close") << TPts{{1, 1e-9}, {2, 5}} << 1.5 << TPts{{1, 0}, {2, 5e11 - 100}};
  }
  void relativeSeries() {
    QFETCH(TPts, points);
    QFETCH(double, ref);
    QFETCH(TPts, relative);
    QCPGraph* g = Series(*xPlot, points);
    TKxGraph* r = Line(*xPlot, {{7, 7}});  // old points go
    TKxChart::CalculateRelativeSeriesP(g, r, ref);
    QCOMPARE(Points(r), relative);
    // the price line's points are shown, not copied, and never written through the percent line
    QCOMPARE(r->data() == g->data(), !relative.isEmpty());
    TKxChart::CalculateRollingSeriesP(g, r, 1);
    QCOMPARE(Points(g), points);
    TKxChart::CalculateRelativeSeriesP(g, r, ref);
    r->OwnP();
    r->data()->clear();
    QCOMPARE(Points(g), points);
    QCOMPARE(TKxGraph::dShownF(r, 42), 42.0);
  }

  // A line that shows another's points through its map draws the very pixels
  // of a line that holds the mapped points, with as many points as the plot's
  // sampling thins out (many per pixel) and with one point (a dot); its value
  // range is the mapped one, within a time range and over all.
  void sharedLineDrawsTheMappedPoints_data() {
    QTest::addColumn<int>("points");
    QTest::newRow("sampled: 20000 points") << 20000;
    QTest::newRow("few: 40 points") << 40;
    QTest::newRow("a dot") << 1;
  }
  void sharedLineDrawsTheMappedPoints() {
    QFETCH(int, points);
    std::mt19937 xRandom(3);
    std::lognormal_distribution<double> xMove(0, 0.02);
    TPts xCloses, xPercent;
    double v = 80;
    for (int i = 0; i < points; ++i) {
      v *= xMove(xRandom);
      xCloses << QPointF(40000 + i, i == points / 2 && points > 2 ? std::nan("") : v);
    }
    const double dBase = xCloses.first().y();
    for (const QPointF& p : xCloses) xPercent << QPointF(p.x(), p.y() * 100 / dBase - 100);
    const auto fnPicture = [&](bool fShared) {
      QCustomPlot xOwn;
      xOwn.resize(600, 300);
      QCPGraph* g = Series(xOwn, xCloses);
      g->setVisible(false);
      QCPGraph* r = nullptr;
      if (fShared) {
        auto* k = Line(xOwn, {});
        TKxChart::CalculateRelativeSeriesP(g, k, xCloses.first().x());
        r = k;
      } else {
        r = Series(xOwn, xPercent);
      }
      r->setAdaptiveSampling(true);
      if (points == 1) r->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssDisc, 7));
      bool f = false;
      const QCPRange xAll = r->getValueRange(f);
      const QCPRange xPart = r->getValueRange(f, QCP::sdBoth, QCPRange(40000, 40000 + points / 3));
      const QCPRange xAbove = r->getValueRange(f, QCP::sdPositive);
      xOwn.xAxis->setRange(39999, 40001 + points);
      xOwn.yAxis->setRange(xAll.lower - 1, xAll.upper + 1);
      return std::make_tuple(xOwn.toPixmap(600, 300).toImage(), xAll, xPart, xAbove);
    };
    const auto [xShared, xAllS, xPartS, xAboveS] = fnPicture(true);
    const auto [xOwnPoints, xAllO, xPartO, xAboveO] = fnPicture(false);
    QVERIFY(xShared == xOwnPoints);
    for (const auto& [a, b] : {std::pair{xAllS, xAllO}, {xPartS, xPartO}, {xAboveS, xAboveO}}) {
      QVERIFY2(std::abs(a.lower - b.lower) < 1e-9 && std::abs(a.upper - b.upper) < 1e-9,
               qPrintable(QStringLiteral("%1..%2 against %3..%4").arg(a.lower).arg(a.upper).arg(b.lower).arg(b.upper)));
    }
  }

  void titles() {
    Series(*xPlot, {})->setName("abcd");
    QCPGraph* g = Series(*xPlot, {});
    g->setName("  ABC \t");
    QCOMPARE(xHelper->xSeriesByTitleF("abc"), g);
    QCOMPARE(xHelper->xSeriesByTitleF("ab"), nullptr);
    QCOMPARE(xHelper->xSeriesByTitleF(" abc"), nullptr);  // the wanted title is not trimmed
  }

  void sampleData() {
    QCPGraph* g = Series(*xPlot, {});
    xHelper->SampleDataCreateP(g, 3, 1, 2, 10, 1);
    const TPts x = Points(g);
    QCOMPARE(x.size(), 3);
    QCOMPARE(x[0].x(), 11.0);
    QCOMPARE(x[2].x(), 13.0);
    QCOMPARE(x[0].y(), 1 + (std::sin(2.0) + 2 + std::cos(1 + 6.0)) * 1);
    xHelper->SampleDataCreateP(g, 0, 1, 2, 10, 1);
    QCOMPARE(g->data()->size(), 3);
  }

  void daysAndClamp() {
    const double D = 42000;
    xPlot->xAxis->setRange(D, D + 100);
    xPlot->replot();
    TChartCursor* c = xHelper->xCursorAddF();
    int iChanges = 0;
    c->OnChange = [&](TChartCursor*) { ++iChanges; };
    auto px = [&](double v) { return std::nearbyint(xPlot->xAxis->coordToPixel(v)); };
    QVERIFY(!c->Placed());
    QVERIFY(!c->Bar()->isVisible());  // nothing to see before the first placement
    c->SetXPos(-30);
    QCOMPARE(c->XValue(), D);
    c->SetXPos(2147483647.0);
    QCOMPARE(c->XValue(), D + 100);
    QCOMPARE(c->Bar()->x() + TChartCursor::iBarWidth / 2, static_cast<int>(px(D + 100)));  // centred
    c->SetXPos(xPlot->xAxis->coordToPixel(D + 10.4));  // a pixel: the nearest whole day
    QCOMPARE(c->XValue(), D + 10);
    QCOMPARE(c->XPos(), px(D + 10));
    c->SetXValue(D + 10.6);
    QCOMPARE(c->XValue(), D + 11);
    QCOMPARE(iChanges, 4);
    c->SetXValue(D + 11);  // the same day still notifies
    QCOMPARE(iChanges, 5);
    // the day stays when the pixels change: resize and zoom move the bar to it
    xPlot->resize(500, 300);
    xPlot->replot();
    QCOMPARE(c->XPos(), px(D + 11));
    QCOMPARE(c->Bar()->x() + TChartCursor::iBarWidth / 2, static_cast<int>(px(D + 11)));
    xPlot->xAxis->setRange(D - 50, D + 60);
    xPlot->replot();
    QCOMPARE(c->XValue(), D + 11);
    QCOMPARE(iChanges, 5);  // nothing to tell: the day did not change
    QCOMPARE(c->Bar()->x() + TChartCursor::iBarWidth / 2, static_cast<int>(px(D + 11)));
    // a range that leaves the day out moves the cursor to its edge at once, and says so
    xPlot->xAxis->setRange(D + 20.3, D + 60);
    QCOMPARE(c->XValue(), D + 21);
    QCOMPARE(iChanges, 6);
    xPlot->xAxis->setRange(D - 10, D + 5.7);
    QCOMPARE(c->XValue(), D + 5);
    QCOMPARE(iChanges, 7);
  }

  void notifications() {
    xPlot->xAxis->setRange(0, 1000);
    xPlot->replot();
    TChartCursor* c = xHelper->xCursorAddF();
    int iCalls = 0;
    c->OnChange = [&](TChartCursor* s) {
      ++iCalls;
      s->SetXValue(s->XValue() + 1);  // placing the same cursor again does not re-enter
    };
    c->SetXValue(100);
    QCOMPARE(iCalls, 1);
    QCOMPARE(c->XValue(), 101.0);
    c->OnChange = [](TChartCursor*) { throw EOwnGeneral("handler failed"); };
    QVERIFY_THROWS_EXCEPTION(EOwnGeneral, c->SetXValue(50));
    int iAfter = 0;
    c->OnChange = [&](TChartCursor*) { ++iAfter; };
    c->SetXValue(60);  // the guard was reset by the raising handler
    QCOMPARE(iAfter, 1);
  }

  void dragAndMouse() {
    xPlot->xAxis->setRange(0, 1000);
    xPlot->replot();
    auto px = [&](double v) { return xPlot->xAxis->coordToPixel(v); };
    TChartCursor* a = xHelper->xCursorAddF();
    TChartCursor* b = xHelper->xCursorAddF();
    int iChanges = 0;
    a->OnChange = b->OnChange = [&](TChartCursor*) { ++iChanges; };
    xHelper->OnMouseMoveP(200);  // nobody dragged: nothing moves, nothing notifies
    QCOMPARE(iChanges, 0);
    a->SetXValue(100);
    const double dGrab = a->XPos() + 3;  // 3 pixels right of the bar's centre
    a->PartMouseDown(QPointF(dGrab, 10));
    a->PartMouseMove(QPointF(dGrab + px(110) - px(100), 10));  // the grabbed point stays under the pointer
    QCOMPARE(a->XValue(), 110.0);
    // pointer steps smaller than a day still add up to whole days
    for (int i = 1; i <= 40; ++i) a->PartMouseMove(QPointF(dGrab + px(110) - px(100) + i * 0.25, 10));
    QCOMPARE(a->XValue(), std::nearbyint(xPlot->xAxis->pixelToCoord(dGrab - 3 + px(110) - px(100) + 10)));
    QVERIFY(a->XValue() > 110);
    b->PartMouseDown(QPointF(0, 0));
    xHelper->OnMouseMoveP(px(300));  // the first dragged cursor follows the pointer
    QCOMPARE(a->XValue(), 300.0);
    QVERIFY(a->InMove() && b->InMove());
    xHelper->OnMouseUpP();
    QVERIFY(!a->InMove() && !b->InMove());
    int iDbl = 0;
    a->OnDblClick = [&](TChartCursor*) { ++iDbl; };
    a->PartDblClick();
    QCOMPARE(iDbl, 1);
  }

  void keys() {
    const double D = EncodeDate(2016, 1, 1);
    xPlot->xAxis->setRange(D - 0.5, D + 400.5);
    xPlot->replot();
    TChartCursor* c = xHelper->xCursorAddF();
    c->PartKeyDown(Qt::Key_Right, Qt::NoModifier);  // not placed yet: keys do nothing
    QVERIFY(!c->Placed());
    c->SetXValue(D + 300);
    c->PartKeyDown(Qt::Key_Right, Qt::ShiftModifier);  // whole days, whatever the zoom
    QCOMPARE(c->XValue(), D + 305);
    c->PartKeyDown(Qt::Key_Left, Qt::NoModifier);
    QCOMPARE(c->XValue(), D + 304);
    c->PartKeyDown(Qt::Key_Up, Qt::NoModifier);
    QCOMPARE(c->XValue(), D + 304);
    c->PartKeyDown(Qt::Key_Home, Qt::NoModifier);
    QCOMPARE(c->XValue(), D);
    // Page Down from 31 January: the last day of February
    c->SetXValue(EncodeDate(2016, 1, 31));
    c->PartKeyDown(Qt::Key_PageDown, Qt::NoModifier);
    QCOMPARE(DateTimeToQ(c->XValue()).date(), QDate(2016, 2, 29));
    c->PartKeyDown(Qt::Key_End, Qt::NoModifier);
    QCOMPARE(c->XValue(), D + 400);
  }

  void captionAndColour() {
    TChartCursor* c = xHelper->xCursorAddF();
    QCOMPARE(c->TextValue(), QString());
    QVERIFY(!c->Caption());
    c->SetTextValue(QString());
    QVERIFY(c->Caption());
    QCOMPARE(c->AlphaColor(), QRgb(0xFFDC143C));
    c->SetAlphaColor(0xFF90EE90);
    QCOMPARE(c->AlphaColor(), QRgb(0xFF90EE90));
    // layout for the chart's height: 5 free above, the knob under the bar, 29 free below it
    xHelper->OnResizeP();
    QCOMPARE(c->Bar()->y(), 5);
    QCOMPARE(c->Bar()->height(), 400 - 5 - 5 - 48);
    QCOMPARE(c->Knob()->y(), 5 + c->Bar()->height());
    xPlot->xAxis->setRange(0, 1000);
    xPlot->replot();
    c->SetXValue(300);
    c->SetTextValue("01/03/2016 is 100% ref.");
    QCOMPARE(c->Bar()->accessibleName(), QString("01/03/2016 is 100% ref."));
    QCOMPARE(c->Caption()->height(), c->Bar()->height() - 24 - 3);
    QVERIFY(c->Caption()->x() + c->Caption()->width() <= c->Bar()->x());  // reads upwards, left of the bar
    c->SetXValue(0);  // no room on the left: the caption moves to the right of the bar
    QVERIFY(c->Caption()->x() >= c->Bar()->x() + TChartCursor::iBarWidth);
    QPointer<QWidget> xBar = c->Bar();
    xHelper->CursorDeleteP(c);
    xHelper->CursorDeleteP(nullptr);
    QVERIFY(!xBar);  // the parts go with the cursor
    QVERIFY(xHelper->Cursors().empty());
  }

  // Each part copies a picture made once per look: whatever changes the look
  // (colour, caption, focus, size) shows at the next paint, and the caption
  // reads upwards from the knob's end of the bar.
  void partsShowTheirLook() {
    xPlot->show();
    xPlot->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(xPlot.get()));
    xPlot->xAxis->setRange(0, 1000);
    xPlot->replot();
    TChartCursor* c = xHelper->xCursorAddF();
    xHelper->OnResizeP();
    c->SetXValue(500);
    c->SetTextValue("11 Dec 2026");
    // what the part paints, over white
    const auto Img = [](QWidget* w) {
      QImage x(w->size(), QImage::Format_RGB32);
      x.fill(Qt::white);
      QPainter(&x).drawPixmap(0, 0, w->grab());
      return x;
    };
    // rows of the caption that hold text (much darker than the ground)
    const auto TextRows = [&](QWidget* w) {
      const QImage x = Img(w);
      QList<int> xRows;
      for (int y = 0; y < x.height(); ++y)
        for (int i = 0; i < x.width(); ++i)
          if (qGray(x.pixel(i, y)) < 100) {
            xRows << y;
            break;
          }
      return xRows;
    };
    const QList<int> xRows = TextRows(c->Caption());
    QVERIFY(!xRows.isEmpty());
    QVERIFY2(xRows.first() > c->Caption()->height() / 2, "a short caption starts at the bottom");
    const QImage xBar = Img(c->Bar()), xKnob = Img(c->Knob()), xCaption = Img(c->Caption());
    c->SetTextValue("11 Dec 2026 is 100% ref.");
    QVERIFY(TextRows(c->Caption()).first() < xRows.first());  // the longer text reaches higher
    QCOMPARE(Img(c->Bar()), xBar);
    c->SetAlphaColor(0xFF90EE90);
    QVERIFY(Img(c->Bar()) != xBar);
    QVERIFY(Img(c->Knob()) != xKnob);
    const QImage xKnobGreen = Img(c->Knob());
    c->Knob()->setFocus();
    QVERIFY(c->Knob()->hasFocus());
    QVERIFY(Img(c->Knob()) != xKnobGreen);  // the part that takes the keys shows it
    xPlot->resize(700, 300);
    xHelper->OnResizeP();
    QCOMPARE(Img(c->Bar()).height(), c->Bar()->height());
    QVERIFY(Img(c->Caption()).size() != xCaption.size());
  }

  // Labels fit the axis without touching, in the style of the range; days
  // and weeks name the year at the first label and at a new year (the
  // ranges below run across the turn of 2025 to 2026).
  void dateTicks_data() {
    QTest::addColumn<int>("days");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("monthStep");  // 0: days and weeks, -1: months, 12+: years
    QTest::newRow("3 weeks, wide") << 21 << 1200 << 0;
    QTest::newRow("3 months, wide") << 92 << 1200 << 0;
    QTest::newRow("3 months, narrow") << 92 << 300 << -1;
    QTest::newRow("1 year") << 366 << 1000 << -1;
    QTest::newRow("5 years") << 1827 << 1000 << 12;
    QTest::newRow("5 years, very narrow") << 1827 << 160 << 12;
  }
  void dateTicks() {
    QFETCH(int, days);
    QFETCH(int, width);
    QFETCH(int, monthStep);
    xPlot->setViewport(QRect(0, 0, width, 300));  // a hidden plot is not resized
    xPlot->xAxis->setTicker(QSharedPointer<QCPAxisTicker>(new TDateTicker(xPlot->xAxis)));
    const double dFrom = EncodeDate(2025, 12, 4);
    xPlot->xAxis->setRange(dFrom, dFrom + days);
    xPlot->replot();  // one pass: the ticks know the new width at once
    const QVector<double> t = xPlot->xAxis->tickVector();
    const QVector<QString> l = xPlot->xAxis->tickVectorLabels();
    QVERIFY(t.size() >= 1);
    const QFontMetrics fm(xPlot->xAxis->tickLabelFont());
    for (int i = 1; i < t.size(); ++i) {  // neighbours do not touch
      const double dGap = xPlot->xAxis->coordToPixel(t[i]) - xPlot->xAxis->coordToPixel(t[i - 1]);
      QVERIFY2(dGap > (fm.horizontalAdvance(l[i]) + fm.horizontalAdvance(l[i - 1])) / 2.0, qPrintable(l[i]));
    }
    for (int i = 0; i < t.size(); ++i) {
      if (monthStep == 0) {
        QCOMPARE(t[i], std::floor(t[i]));
        // the year at the first label and where a new year begins
        const bool fYear = i == 0 || DateTimeToQ(t[i]).date().year() != DateTimeToQ(t[i - 1]).date().year();
        QCOMPARE(l[i], FormatDateTime(fYear ? TDateTicker::FormatWithYearF() : TDateTicker::FormatF(0), t[i]));
        QVERIFY(l[i].contains(QRegularExpression("[^\\d\\s]{3}")));  // a month name, not a number
      } else {
        QCOMPARE(DateTimeToQ(t[i]).date().day(), 1);  // months start
        QCOMPARE(l[i], FormatDateTime(monthStep < 0 ? "mmm yyyy" : "yyyy", t[i]));
        if (monthStep >= 12) QCOMPARE(DateTimeToQ(t[i]).date().month(), 1);
      }
    }
  }

  // Annualised change and largest fall between two days, against values
  // worked out by hand from a small series of closes.
  void analysisFigures_data() {
    QTest::addColumn<TPts>("closes");
    QTest::addColumn<double>("from");
    QTest::addColumn<double>("to");
    QTest::addColumn<double>("years");
    QTest::addColumn<double>("drawdown");
    QTest::addColumn<double>("peak");      // the drawdown's days, NaN: none
    QTest::addColumn<double>("trough");
    QTest::addColumn<double>("recovery");  // NaN: not recovered within the span
    const double dNone = std::numeric_limits<double>::quiet_NaN();
    const double d0 = EncodeDate(2024, 3, 1);
    const double d1 = EncodeDate(2025, 3, 1), d2 = EncodeDate(2026, 3, 1);
    // 100 -> 120 -> 90 -> 130: the fall of 25 % from 120 recovers
    const TPts xRecover = {{d0, 100}, {d0 + 100, 120}, {d0 + 200, 90}, {d2, 130}};
    QTest::newRow("two calendar years, recovering fall") << xRecover << d0 << d2 << 2.0 << -25.0 << d0 + 100 << d0 + 200 << d2;
    QTest::newRow("one calendar year: not recovered") << xRecover << d0 << d1 << 1.0 << -25.0 << d0 + 100 << d0 + 200 << dNone;
    QTest::newRow("span under a year, before the fall") << xRecover << d0 << d0 + 150 << 150.0 / 365 << 0.0 << dNone << dNone << dNone;
    // the span starts between closes: the close that holds at its start counts
    QTest::newRow("start between closes") << xRecover << d0 + 150 << d0 + 250 << 100.0 / 365 << -25.0 << d0 + 100 << d0 + 200
                                          << dNone;
    // a new peak after the first fall: the deeper of the two falls counts, and its recovery
    const TPts xTwo = {{d0, 100}, {d0 + 10, 80}, {d0 + 20, 200}, {d0 + 30, 120}, {d0 + 40, 210}};
    QTest::newRow("second fall deeper") << xTwo << d0 << d0 + 40 << 40.0 / 365 << -40.0 << d0 + 20 << d0 + 30 << d0 + 40;
    QTest::newRow("only rises") << TPts{{d0, 1}, {d0 + 1, 2}, {d0 + 2, 3}} << d0 << d0 + 2 << 2.0 / 365 << 0.0 << dNone << dNone
                                << dNone;
  }
  void analysisFigures() {
    QFETCH(TPts, closes);
    QFETCH(double, from);
    QFETCH(double, to);
    QFETCH(double, years);
    QFETCH(double, drawdown);
    QFETCH(double, peak);
    QFETCH(double, trough);
    QFETCH(double, recovery);
    QCPGraph* g = Series(*xPlot, closes);
    QVERIFY(std::abs(TKxChart::dYearsBetweenF(from, to) - years) < 1e-9);
    const TSpanFigures x = TSpanIndex::ScanF(*g->data(), from, to);
    QVERIFY2(std::abs(x.dDrawdown - drawdown) < 1e-9, qPrintable(QString::number(x.dDrawdown)));
    const auto fSame = [](double a, double b) { return (std::isnan(a) && std::isnan(b)) || a == b; };
    QVERIFY(fSame(x.dPeak, peak));
    QVERIFY(fSame(x.dTrough, trough));
    QVERIFY(fSame(x.dRecovery, recovery));
  }

  // Volatility, Sharpe and Sortino against a plain two-pass computation over
  // the daily returns; "none" where fewer than 20 returns lie in the span.
  void riskFigures_data() {
    QTest::addColumn<QVector<double>>("closes");  // one a day
    QTest::addColumn<double>("riskFree");         // percent a year
    QTest::newRow("up and down") << QVector<double>{100, 101, 99.5, 102, 101, 103, 102.5, 104, 103, 105, 104.2, 106, 105,
                                                    107, 106.5, 108, 107, 109, 108.5, 110, 109, 111}
                                 << 0.0;
    QTest::newRow("the same over a risk-free rate of 3 %") << QVector<double>{100, 101, 99.5, 102, 101, 103, 102.5, 104, 103, 105,
                                                                              104.2, 106, 105, 107, 106.5, 108, 107, 109, 108.5, 110,
                                                                              109, 111}
                                                           << 3.0;
    QTest::newRow("falling") << QVector<double>{100, 98, 99, 96, 97, 94, 95, 92, 93, 90, 91, 88, 89, 86, 87, 84, 85, 82, 83, 80, 81}
                             << 0.0;
    QTest::newRow("flat: no deviation") << QVector<double>(25, 50.0) << 0.0;
    QTest::newRow("19 returns: too few") << QVector<double>{1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2} << 0.0;
  }
  void riskFigures() {
    QFETCH(QVector<double>, closes);
    QFETCH(double, riskFree);
    TPts xPts;
    for (int i = 0; i < closes.size(); ++i) xPts << QPointF(1000.0 + i, closes[i]);
    const TSpanFigures x = TSpanIndex::ScanF(*Series(*xPlot, xPts)->data(), 1000, 1000 + closes.size() - 1, riskFree);
    std::vector<double> r, l;
    for (int i = 1; i < closes.size(); ++i) {
      r.push_back(closes[i] / closes[i - 1] - 1);
      l.push_back(std::log(closes[i] / closes[i - 1]));
    }
    QCOMPARE(x.iReturns, static_cast<int>(r.size()));
    if (r.size() < 20) {
      QVERIFY(std::isnan(x.dVolatility) && std::isnan(x.dSharpe) && std::isnan(x.dSortino));
      return;
    }
    const auto dMeanF = [](const std::vector<double>& v) { return std::accumulate(v.begin(), v.end(), 0.0) / v.size(); };
    const auto dStdF = [&](const std::vector<double>& v) {
      const double m = dMeanF(v);
      double s = 0;
      for (double d : v) s += (d - m) * (d - m);
      return std::sqrt(s / (v.size() - 1));
    };
    const double dRf = std::pow(1 + riskFree / 100, 1.0 / 252) - 1;
    double dDown = 0;
    for (double d : r) dDown += std::pow(std::min(0.0, d - dRf), 2);
    dDown = std::sqrt(dDown / r.size());
    QVERIFY(std::abs(x.dVolatility - dStdF(l) * std::sqrt(252.0) * 100) < 1e-9);
    if (dStdF(r) == 0) {
      QVERIFY(std::isnan(x.dSharpe) && std::isnan(x.dSortino));  // nothing to divide by
      return;
    }
    QVERIFY2(std::abs(x.dSharpe - (dMeanF(r) - dRf) / dStdF(r) * std::sqrt(252.0)) < 1e-9, qPrintable(QString::number(x.dSharpe)));
    QVERIFY2(std::abs(x.dSortino - (dMeanF(r) - dRf) / dDown * std::sqrt(252.0)) < 1e-9, qPrintable(QString::number(x.dSortino)));
  }
  // The index answers as the walk over every close does, for any span: the
  // same days of peak, trough and recovery, the same fall, the same sums.
  void spanIndexEqualsTheWalk_data() {
    QTest::addColumn<TPts>("closes");
    std::mt19937 xRandom(7);
    std::normal_distribution<double> xMove(0.0003, 0.015);
    std::uniform_real_distribution<double> xUniform(0, 1);
    const auto xWalkF = [&](int n, double dDrift, double dGaps) {
      TPts x;
      double v = 100;
      for (int i = 0; i < n; ++i) {
        v *= std::exp(xMove(xRandom) + dDrift);
        if (i > n / 3 && i < n / 3 + 200) v *= 0.995;  // a long fall, then a recovery
        x << QPointF(40000 + i * 1.4, xUniform(xRandom) < dGaps ? std::nan("") : v);
      }
      return x;
    };
    QTest::newRow("rising, a fall in between") << xWalkF(3000, 0.0005, 0);
    QTest::newRow("days without a close") << xWalkF(2000, 0, 0.05);
    QTest::newRow("falling all along: every block walked") << xWalkF(700, -0.01, 0);
    TPts xZero = xWalkF(500, 0, 0);
    xZero[250].setY(0);
    QTest::newRow("a close of 0: the walk answers") << xZero;
    TPts xFlat;
    for (int i = 0; i < 300; ++i) xFlat << QPointF(40000 + i, i % 70 < 35 ? 50.0 : 49.0);
    QTest::newRow("repeated equal closes") << xFlat;
  }
  void spanIndexEqualsTheWalk() {
    QFETCH(TPts, closes);
    const QCPGraphDataContainer& d = *Series(*xPlot, closes)->data();
    std::mt19937 xRandom(11);
    const double dFirst = closes.first().x() - 3, dLast = closes.last().x() + 3;
    std::uniform_real_distribution<double> xDay(dFirst, dLast);
    for (double dRiskFree : {0.0, 3.0}) {
      const TSpanIndex xIndex(d, dRiskFree);
      for (int i = 0; i < 400; ++i) {
        double a = std::round(xDay(xRandom)), b = i == 0 ? dLast : std::round(xDay(xRandom));
        if (a > b) std::swap(a, b);
        const TSpanFigures x = xIndex.FiguresF(d, a, b), y = TSpanIndex::ScanF(d, a, b, dRiskFree);
        const auto fSame = [](double u, double v) {
          return (std::isnan(u) && std::isnan(v)) || std::abs(u - v) <= 1e-9 * std::max(1.0, std::abs(v));
        };
        const QByteArray sSpan = QByteArray::number(a) + ".." + QByteArray::number(b);
        QVERIFY2(fSame(x.dDrawdown, y.dDrawdown) && fSame(x.dPeak, y.dPeak) && fSame(x.dTrough, y.dTrough) &&
                     fSame(x.dRecovery, y.dRecovery),
                 sSpan);
        QCOMPARE(x.iReturns, y.iReturns);
        QVERIFY2(fSame(x.dVolatility, y.dVolatility) && fSame(x.dSharpe, y.dSharpe) && fSame(x.dSortino, y.dSortino), sSpan);
      }
    }
  }
  // Beta and correlation against a benchmark on the days both have a close,
  // against a plain two-pass computation over those days.
  void pairFigures_data() {
    QTest::addColumn<TPts>("rate");
    QTest::addColumn<TPts>("bench");
    QTest::addColumn<double>("beta");     // NaN: not checked against a known answer
    QTest::addColumn<double>("correl");
    TPts xBench, xTwice, xOpposite, xGaps, xBenchGaps, xFlat;
    double b = 100, a = 50, o = 80;
    for (int i = 0; i < 40; ++i) {
      const double r = (i % 3 == 0 ? 0.012 : i % 3 == 1 ? -0.007 : 0.003) * (1 + i % 5 * 0.1);
      b *= 1 + r;
      a *= 1 + 2 * r;  // twice the benchmark's move every day
      o *= 1 - r;
      xBench << QPointF(1000 + i, b);
      xTwice << QPointF(1000 + i, a);
      xOpposite << QPointF(1000 + i, o);
      xFlat << QPointF(1000 + i, 10);
      // other trading days: each misses days the other has
      if (i % 7 != 3) xGaps << QPointF(1000 + i, 20 + std::sin(i) * 2 + i * 0.1);
      if (i % 5 != 1) xBenchGaps << QPointF(1000 + i, b);
    }
    const double dNone = std::nan("");
    QTest::newRow("twice the benchmark's moves: beta 2") << xTwice << xBench << 2.0 << 1.0;
    QTest::newRow("the opposite moves") << xOpposite << xBench << -1.0 << -1.0;
    QTest::newRow("other trading days") << xGaps << xBenchGaps << dNone << dNone;
    QTest::newRow("a benchmark that does not move") << xTwice << xFlat << dNone << dNone;
    QTest::newRow("too few common days") << xTwice.mid(0, 15) << xBench << dNone << dNone;
  }
  void pairFigures() {
    QFETCH(TPts, rate);
    QFETCH(TPts, bench);
    QFETCH(double, beta);
    QFETCH(double, correl);
    const TPairFigures x = PairFiguresF(*Series(*xPlot, rate)->data(), *Series(*xPlot, bench)->data(), 900, 2000);
    // the common days, their returns, two passes
    std::vector<double> ra, rb;
    double pa = 0, pb = 0;
    for (const QPointF& p : rate)
      for (const QPointF& q : bench)
        if (p.x() == q.x()) {
          if (pa > 0) ra.push_back(p.y() / pa - 1), rb.push_back(q.y() / pb - 1);
          pa = p.y(), pb = q.y();
        }
    QCOMPARE(x.iReturns, static_cast<int>(ra.size()));
    const double n = ra.size(), ma = std::accumulate(ra.begin(), ra.end(), 0.0) / n, mb = std::accumulate(rb.begin(), rb.end(), 0.0) / n;
    double sab = 0, saa = 0, sbb = 0;
    for (size_t i = 0; i < ra.size(); ++i) sab += (ra[i] - ma) * (rb[i] - mb), saa += (ra[i] - ma) * (ra[i] - ma), sbb += (rb[i] - mb) * (rb[i] - mb);
    const bool fFew = ra.size() < 20;
    QCOMPARE(std::isnan(x.dBeta), fFew || sbb == 0);
    QCOMPARE(std::isnan(x.dCorrel), fFew || sbb == 0 || saa == 0);
    if (!std::isnan(x.dBeta)) QVERIFY2(std::abs(x.dBeta - sab / sbb) < 1e-9, qPrintable(QString::number(x.dBeta)));
    if (!std::isnan(x.dCorrel)) QVERIFY(std::abs(x.dCorrel - sab / std::sqrt(saa * sbb)) < 1e-9);
    if (!std::isnan(beta)) QVERIFY(std::abs(x.dBeta - beta) < 1e-9);
    if (!std::isnan(correl)) QVERIFY(std::abs(x.dCorrel - correl) < 1e-9);
  }
  // Each day's return over the years before it, against the close that held
  // on the same day back then; no point before there is one; gaps stay gaps.
  void rollingSeries_data() {
    QTest::addColumn<TPts>("closes");
    QTest::addColumn<int>("years");
    QTest::addColumn<TPts>("rolling");
    const double d0 = EncodeDate(2020, 2, 28), d1 = EncodeDate(2021, 2, 26), d2 = EncodeDate(2021, 3, 1), d3 = EncodeDate(2023, 3, 1);
    const double d29 = EncodeDate(2020, 2, 29), dMar = EncodeDate(2020, 3, 2);
    const TPts xCloses = {{d0, 100}, {d29, 110}, {dMar, 120}, {d1, 90}, {d2, 132}, {d3, 200}};
    // 26 Feb 2021: nothing a year back; 1 Mar 2021: 1 Mar 2020 had no close, 29 Feb 2020's holds
    QTest::newRow("one year") << xCloses << 1
                              << TPts{{d2, (132.0 / 110 - 1) * 100}, {d3, (200.0 / 132 - 1) * 100}};
    QTest::newRow("three years, a year") << xCloses << 3 << TPts{{d3, (std::pow(200.0 / 110, 1.0 / 3) - 1) * 100}};
    QTest::newRow("a day without a close") << TPts{{d0, 100}, {d1 + 5, std::nan("")}, {d1 + 6, 80}} << 1
                                           << TPts{{d1 + 5, std::nan("")}, {d1 + 6, -20}};
  }
  void rollingSeries() {
    QFETCH(TPts, closes);
    QFETCH(int, years);
    QFETCH(TPts, rolling);
    QCPGraph* g = Series(*xPlot, closes);
    TKxGraph* r = Line(*xPlot, {});
    TKxChart::CalculateRollingSeriesP(g, r, years);
    const TPts x = Points(r);
    QCOMPARE(x.size(), rolling.size());
    for (int i = 0; i < x.size(); ++i) {
      QCOMPARE(x[i].x(), rolling[i].x());
      QVERIFY2((std::isnan(x[i].y()) && std::isnan(rolling[i].y())) || std::abs(x[i].y() - rolling[i].y()) < 1e-9,
               qPrintable(QString::number(x[i].y())));
    }
  }
  // The matrix gives every pair exactly what a single pair gives (the legend's
  // figure and the window's agree to the last bit); a span without days or a
  // series without closes is all "none".
  void correlationMatrixEqualsThePairs() {
    std::mt19937 xRandom(5);
    std::normal_distribution<double> xMove(0, 0.01);
    std::vector<QCPGraph*> vGraphs;
    for (int k = 0; k < 4; ++k) {
      TPts x;
      double v = 50 + k;
      for (int i = 0; i < (k == 3 ? 0 : 300); ++i) {
        v *= std::exp(xMove(xRandom));
        if ((i + k) % (5 + k) != 0) x << QPointF(40000 + i, v);
      }
      vGraphs.push_back(Series(*xPlot, x));
    }
    std::vector<const QCPGraphDataContainer*> vSeries;
    for (QCPGraph* g : vGraphs) vSeries.push_back(g->data().data());
    const std::vector<double> v = CorrelationMatrixF(vSeries, 40010, 40250);
    for (size_t i = 0; i < 4; ++i)
      for (size_t j = 0; j < 4; ++j) {
        const double d = PairFiguresF(*vSeries[i], *vSeries[j], 40010, 40250).dCorrel, m = v[i * 4 + j];
        QVERIFY2((std::isnan(d) && std::isnan(m)) || d == m, qPrintable(QStringLiteral("%1,%2").arg(i).arg(j)));
      }
    QVERIFY(std::isnan(v[3]) && !std::isnan(v[1]));
    for (double d : CorrelationMatrixF(vSeries, 50000, 50100)) QVERIFY(std::isnan(d));
  }
  void annualised() {
    QVERIFY(std::abs(TKxChart::dAnnualisedF(100, 121, 2) - 10) < 1e-9);  // 1.1 * 1.1 = 1.21
    QVERIFY(std::abs(TKxChart::dAnnualisedF(100, 81, 2) + 10) < 1e-9);
    QVERIFY(std::abs(TKxChart::dAnnualisedF(50, 60, 1) - 20) < 1e-9);
    QCPGraph* g = Series(*xPlot, {{10, 5}});
    QVERIFY(std::isnan(TSpanIndex::ScanF(*g->data(), 1, 9).dDrawdown));  // no close holds before the first
  }

  // A log axis a price can be read on: 1-2-5 in each decade over a few
  // decades, round steps over a narrow range, powers of ten over many.
  void logTicks_data() {
    QTest::addColumn<double>("lower");
    QTest::addColumn<double>("upper");
    QTest::addColumn<QVector<double>>("ticks");  // empty: not checked one by one
    QTest::newRow("a price of 21 between 20 and 50") << 15.0 << 400.0 << QVector<double>{20, 50, 100, 200};
    QTest::newRow("three decades") << 1.0 << 1000.0 << QVector<double>{1, 2, 5, 10, 20, 50, 100, 200, 500, 1000};
    QTest::newRow("six decades: powers of ten") << 1.0 << 1e6 << QVector<double>{1, 10, 100, 1000, 1e4, 1e5, 1e6};
    QTest::newRow("narrow: round steps") << 100.0 << 130.0 << QVector<double>{};
  }
  void logTicks() {
    QFETCH(double, lower);
    QFETCH(double, upper);
    QFETCH(QVector<double>, ticks);
    TLogTicker x;
    const QVector<double> v = x.TicksF(QCPRange(lower, upper));
    if (!ticks.isEmpty()) {
      QCOMPARE(v, ticks);
    } else {
      QVERIFY(v.size() >= 3);  // the narrow range is labelled too
      for (double t : v) QVERIFY(t >= lower - 30 && t <= upper + 30);
    }
  }
};

QVN_TEST_MAIN(TestKxChart)
#include "tst_kxchart.moc"

// The two-pane frame, the main-window base and the main window.
#include "AppTestUtil.h"
#include "Guide.h"
#include <QTextBlock>
#include "KxFrDual.h"
#include "KxLogSimple.h"
#include "KxLook.h"
#include "TestBase.h"
#include <QToolButton>

namespace {
class TfrPane : public TfrKx {
public:
  using TfrKx::TfrKx;
  int iShows = 0;
  void OnShowP() override { ++iShows; }
};

class TfmCounted : public TfmKxFm {
public:
  using TfmKxFm::TfmKxFm;
  int iShown = 0;
  void setVisible(bool f) override {
    if (f) ++iShown;
    TfmKxFm::setVisible(f);
  }
};
}  // namespace

class TestWindows : public QObject {
  Q_OBJECT
  QTemporaryDir xTmp;

private slots:
  void cleanup() {
    AppStopP();
    SetClock({});
  }

  void twoPanes() {
    QWidget xHost;
    auto xLay = new QVBoxLayout(&xHost);
    xLay->setContentsMargins(0, 0, 0, 0);
    auto xDual = TfrKx::Create<TfrKxFrDual>(&xHost);
    xLay->addWidget(xDual);
    auto xA = TfrKx::Create<TfrPane>(xDual);
    auto xB = TfrKx::Create<TfrPane>(xDual);
    xDual->InitFrP(xA, xB);
    xDual->layAnchor->setVisible(false);
    xDual->ShowP();
    xHost.resize(500, 600);
    xHost.show();
    QVERIFY(QTest::qWaitForWindowExposed(&xHost));
    // half of the room the panes really have (the splitter handle taken off)
    auto fnRoom = [&] { return xDual->splitter->height() - xDual->splitter->handleWidth(); };
    QTRY_COMPARE(xDual->PaneASize(), fnRoom() / 2);
    xHost.resize(500, 800);
    QTRY_COMPARE(xDual->PaneASize(), fnRoom() / 2);
    // the user's split is kept as a share through a resize
    QSplitterHandle* xHandle = xDual->splitter->handle(1);
    const QPoint p0(xHandle->width() / 2, xHandle->height() / 2);
    QTest::mousePress(xHandle, Qt::LeftButton, {}, p0);
    QMouseEvent xMove(QEvent::MouseMove, p0 + QPoint(0, 100), xHandle->mapToGlobal(p0 + QPoint(0, 100)), Qt::NoButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(xHandle, &xMove);
    QTest::mouseRelease(xHandle, Qt::LeftButton, {}, p0 + QPoint(0, 100));
    const double dShare = xDual->PaneASize() / static_cast<double>(fnRoom());
    QVERIFY(dShare > 0.55);
    xHost.resize(500, 600);
    QTRY_VERIFY(std::abs(xDual->PaneASize() - dShare * fnRoom()) <= 1);
    xDual->dSizeRelation = 0.5;
    QCOMPARE(xDual->DualShowStage(), dssA);  // until a stage is set, although both show
    // rotating: left with half the width, bottom, right, back to top
    xDual->acShowRotate->Execute();
    QCOMPARE(xDual->Side(), TSide::Left);
    QCOMPARE(xDual->splitter->orientation(), Qt::Horizontal);
    QTRY_COMPARE(xDual->PaneASize(), (xDual->splitter->width() - xDual->splitter->handleWidth()) / 2);
    QCOMPARE(xDual->splitter->indexOf(xA), 0);
    xDual->acShowRotate->Execute();
    QCOMPARE(xDual->splitter->indexOf(xA), 1);  // bottom: A after the splitter
    QCOMPARE(xDual->splitter->orientation(), Qt::Vertical);
    xDual->acShowRotate->Execute();
    xDual->acShowRotate->Execute();
    QCOMPARE(xDual->Side(), TSide::Top);
    QCOMPARE(xDual->splitter->indexOf(xA), 0);
    // B alone hides A and the splitter; dual brings both back
    xDual->acShowB->Execute();
    QVERIFY(!xA->isVisibleTo(xDual) && xB->isVisibleTo(xDual));
    QVERIFY(!xDual->splitter->handle(1)->isVisibleTo(xDual));
    xDual->acShowBoth->Execute();
    QVERIFY(xA->isVisibleTo(xDual) && xB->isVisibleTo(xDual));
    QVERIFY(xDual->splitter->handle(1)->isVisibleTo(xDual));
    // showing the frame in stage A runs B's show work and leaves B hidden
    xDual->acShowA->Execute();
    const int iShowsB = xB->iShows;
    xDual->ShowP();
    QCOMPARE(xB->iShows, iShowsB + 1);
    QVERIFY(!xB->isVisibleTo(xDual));
  }

  // The first window always fits the screen's free area, wherever the last
  // run left it and whatever size it had.
  void windowFitsTheScreen_data() {
    QTest::addColumn<QRect>("wanted");
    QTest::addColumn<QRect>("avail");
    QTest::addColumn<QRect>("placed");
    const QRect xSmall(0, 0, 1366, 728);  // 1366 x 768 less a panel
    QTest::newRow("first run, small screen: centred, shrunk") << QRect() << xSmall << QRect(43, 20, 1280, 688);
    QTest::newRow("first run, large screen") << QRect() << QRect(0, 0, 1920, 1040) << QRect(QPoint(320, 160), QSize(1280, 720));
    QTest::newRow("remembered, partly off") << QRect(180, 240, 1280, 720) << xSmall << QRect(85, 39, 1280, 688);
    QTest::newRow("remembered, fits") << QRect(30, 20, 900, 600) << xSmall << QRect(30, 20, 900, 600);
    QTest::newRow("remembered on a screen no longer there") << QRect(3000, 1500, 800, 600) << xSmall << QRect(565, 127, 800, 600);
    QTest::newRow("second screen to the right") << QRect(2000, 100, 800, 600) << QRect(1920, 0, 1280, 1000) << QRect(2000, 100, 800, 600);
  }
  void windowFitsTheScreen() {
    QFETCH(QRect, wanted);
    QFETCH(QRect, avail);
    QFETCH(QRect, placed);
    const QRect r = TfmMain::GeometryFittedF(wanted, avail);
    QVERIFY2(avail.contains(r), qPrintable(QString("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height())));
    QCOMPARE(r, placed);
  }

  // 40 rates on a 1366 x 768 screen: the window needs no more height than
  // before, every legend row can be reached (Tab scrolls it into view), and
  // the column header stays in view above them.
  void fortyRatesOnASmallScreen() {
    const QString sDb = xTmp.path() + "/forty.db3";
    QFile::remove(sDb);
    QList<TRateRow> xRates;
    for (int r = 1; r <= 40; ++r)
      xRates << TRateRow{r, QString("XS%1").arg(r, 10, 10, QChar('0')), QString("Rate number %1 with a long name").arg(r), "", ""};
    CatalogueCreateP(sDb, xRates);
    ExecOnP(sDb, TdmMain::sCreateQvnTree);
    ExecOnP(sDb, QString("update Rate set DateMin = '2020-01-01', DateMax = '%1'").arg(sDateToIsoF(Date())));
    for (int r = 1; r <= 40; ++r) {
      ExecOnP(sDb, QString("insert into QvnTree values ('', %1, '%2')").arg(r).arg(r == 1 ? "AT&T Inc. Common Stock" : QString("Rate %1").arg(r)));
      ExecOnP(sDb, QString("insert into RateValue (Rate, Date, Close) values (%1, '%2', %3), (%1, '%4', %5)")
                       .arg(r).arg(sDateToIsoF(Date() - 1)).arg(10 + r).arg(sDateToIsoF(Date())).arg(11 + r));
    }
    AppStartP(sDb);
    fmMain->acChart->Execute();
    // the tree and the charts look their rates up by key: the catalogue
    // (10,000 rates and more) is not read for them
    {
      QStringList xSql;
      TSqlConnection& c = dmMain->dbConnection;
      c.Close();  // statements are followed from the next opening on
      c.fTrace = true;
      c.OnTrace = [&](const QString& sEvent, const QString& sMsg) {
        if (sEvent == u"execute") xSql << sMsg;
      };
      frConfRate->TreeLoadP();
      frChartAbs->ChartInitP();
      c.Close();
      c.fTrace = false;
      c.OnTrace = nullptr;
      QVERIFY(xSql.size() > 2);
      for (const QString& s : std::as_const(xSql)) QVERIFY2(!s.contains(QString("from \"Rate\" order")), qPrintable(s));
    }
    QCOMPARE(frConfRate->TreeRatesF().size(), 40);
    QCOMPARE(frChartAbs->LegendRowF(40)->sIsin, QString("XS0000000040"));
    fmMain->resize(1366, 728);
    QVERIFY(QTest::qWaitForWindowExposed(fmMain));
    QApplication::processEvents();
    QVERIFY2(fmMain->minimumSizeHint().height() <= 728, qPrintable(QString::number(fmMain->minimumSizeHint().height())));
    QCOMPARE(fmMain->height(), 728);
    // a long message in the activity bar (an import's days) is shown whole
    // on more lines: it never widens the window past the screen
    const int iWidth = fmMain->width();
    QString sLong = "No new closes; 5 days stored already with another close, now the file's:";
    for (int i = 1; i <= 20; ++i) sLong += QString(" %1 Dec 2026,").arg(i);
    fmMain->ActivityMessageP(sLong);
    QApplication::processEvents();
    QCOMPARE(fmMain->width(), iWidth);
    QVERIFY(fmMain->minimumSizeHint().width() <= 1366);
    QCOMPARE(fmMain->findChild<QLabel*>("lbActivity")->text(), sLong);
    for (TfrBaseChart* f : {static_cast<TfrBaseChart*>(frChartAbs), static_cast<TfrBaseChart*>(frChartRel)}) {
      QWidget* xView = f->saLegend->viewport();
      TfrChartLegend* xLast = f->LegendRowF(40);
      const auto fInView = [&] { return xView->rect().contains(QRect(xLast->mapTo(xView, QPoint()), xLast->size())); };
      QVERIFY(!fInView());  // more rows than room
      f->LegendRowF(39)->cbxVisible->setFocus();
      QTest::keyClick(f->LegendRowF(39)->cbxVisible, Qt::Key_Tab);
      QVERIFY(xLast->cbxVisible->hasFocus());
      QTRY_VERIFY(fInView());
      // the column header stays above the rows scrolled under it, each over its column
      const QLabel* hdValue = f->findChild<QLabel*>("hdValue");
      const QPoint xHead = hdValue->mapTo(f->saLegend, QPoint());
      QVERIFY2(xHead.y() >= 0 && xHead.y() + hdValue->height() <= xView->geometry().top(), qPrintable(QString::number(xHead.y())));
      QCOMPARE(xHead.x(), xLast->mapTo(f->saLegend, xLast->lbValue->RectInParentF().topLeft()).x());
      QCOMPARE(xLast->cbxVisible->accessibleName(), QString("Rate 40"));  // whole, however short the box shows it
      QVERIFY(f->LegendWidth() <= f->spLegend->width() * 2 / 5 + 1);  // at most two fifths of the pane
      // a name is shown as it is: "&" is no shortcut mark
      QCOMPARE(f->LegendRowF(1)->cbxVisible->accessibleName(), QString("AT&T Inc. Common Stock"));
      QVERIFY2(f->LegendRowF(1)->cbxVisible->text().startsWith("AT&&T Inc. Co"), qPrintable(f->LegendRowF(1)->cbxVisible->text()));
    }
    // side by side, too: a legend takes at most two fifths of its pane
    // when its names need more than a third (they keep 12 characters)
    fmMain->frKxFrDual->acShowRotate->Execute();
    QApplication::processEvents();
    for (TfrBaseChart* f : {static_cast<TfrBaseChart*>(frChartAbs), static_cast<TfrBaseChart*>(frChartRel)})
      QTRY_VERIFY2(f->LegendWidth() <= f->spLegend->width() * 2 / 5 + 1,
                   qPrintable(QString("%1 of %2").arg(f->LegendWidth()).arg(f->spLegend->width())));
  }

  void viewsAndButtons() {
    const QString sDb = xTmp.path() + "/views.db3";
    AppDbCreateP(sDb, {{"", 1, "SAP"}, {"", 2, "Siemens"}});
    TLogScope xLog;
    AppStartP(sDb);
    QVERIFY(!fmMain->acLangDe->isVisible() && !fmMain->acLangEn->isVisible());  // the neutral language service
    QVERIFY(fmMain->acLog->isVisible());  // reachable without the debug switch
    QVERIFY(!fmMain->xChartBar->tbrChart->isVisibleTo(fmMain));
    fmMain->DataRefreshAllP();  // before the first chart view: nothing to refresh
    QVERIFY(!frChartAbs);
    fmMain->acConfRate->Execute();
    QCOMPARE(fmMain->FrameActive(), frConfRate);
    QVERIFY(fmMain->acChart->isVisible() && !fmMain->acConfRate->isVisible());
    QVERIFY(frConfRate->layAnchor->parentWidget() == fmMain->pnlTopFr);
    fmMain->acChart->Execute();
    QCOMPARE(fmMain->FrameActive(), fmMain->frKxFrDual);
    QVERIFY(!fmMain->acChart->isVisible() && fmMain->acConfRate->isVisible());
    QVERIFY(fmMain->xChartBar->tbrChart->isVisibleTo(fmMain));
    QVERIFY(frConfRate->layAnchor->parentWidget() == frConfRate);  // the editor's tool bar went home
    QVERIFY(!frConfRate->isVisible());
    QVERIFY(xLog.xCapture.Contains("ChangedTree=0"));
    QCOMPARE(frChartAbs->SeriesCount(), 3);
    QCOMPARE(frChartRel->SeriesCount(), 3);
    QCOMPARE(fmMain->frKxFrDual->acShowA->ImageIndex(), 1);
    // tips in words with their shortcut; the log keeps the action texts
    QCOMPARE(fmMain->acChart->toolTip(), QString("Show the charts (Ctrl+1)"));
    QCOMPARE(fmMain->acConfRate->toolTip(), QString("Choose rates (Ctrl+2)"));
    QCOMPARE(fmMain->xChartBar->acX1Y->toolTip(), QString("Show 1 year (Alt+3)"));
    QCOMPARE(fmMain->acAbout->toolTip(), QString("About Quorvane: version, licence, libraries"));
    QCOMPARE(fmMain->acGuide->toolTip(), QString("Open the user guide (F1)"));
    QVERIFY(xLog.xCapture.Contains("## Exec [acChart]"));
    for (QToolButton* b : fmMain->findChildren<QToolButton*>())
      if (b->isVisibleTo(fmMain)) QVERIFY2(!b->accessibleName().isEmpty() || !b->text().isEmpty(), qPrintable(b->objectName()));
    QCOMPARE(fmMain->frKxFrDual->acShowB->ImageIndex(), 2);
    // back and forth without a change: no rebuild; with a change: one rebuild of each chart
    xLog.xCapture.xLines.clear();
    fmMain->acConfRate->Execute();
    fmMain->acChart->Execute();
    QCOMPARE(xLog.xCapture.Texts().filter("chart init").size(), 0);
    fmMain->acConfRate->Execute();
    frConfRate->tvw->setCurrentItem(frConfRate->tvw->topLevelItem(0));
    frConfRate->acDelete->Execute();
    frConfRate->acDone->Execute();
    QCOMPARE(xLog.xCapture.Texts().filter("chart init frChartAbs").size(), 1);
    QCOMPARE(xLog.xCapture.Texts().filter("chart init frChartRel").size(), 1);
    QCOMPARE(frChartAbs->SeriesCount(), 2);
    // a finished download while the editor is shown refreshes the hidden charts
    fmMain->acConfRate->Execute();
    xLog.xCapture.xLines.clear();
    fmMain->DataRefreshAllP();
    QVERIFY(xLog.xCapture.Contains("chartabs: data update"));
  }

  // Every action has an entry in the menu bar, and the keys alone reach it:
  // Alt and the menu's letter, Down to the entry (Right into a submenu),
  // Enter. An entry for a view that is not shown brings that view first.
  void menuByKeys_data() {
    QTest::addColumn<int>("menuKey");
    QTest::addColumn<QStringList>("path");  // entries' object names
    QTest::addColumn<QString>("exec");      // the action's log line
    QTest::addColumn<QString>("frame");     // shown afterwards
    QTest::newRow("View: 1 year") << int(Qt::Key_V) << QStringList{"mniX1Y"} << "1 year" << "frKxFrDual";
    QTest::newRow("View: Panes: price chart only") << int(Qt::Key_V) << QStringList{"mnuPanes", "mniShowA"} << "Show A"
                                                   << "frKxFrDual";
    QTest::newRow("Rates: delete, from the charts") << int(Qt::Key_T) << QStringList{"mniDelete"} << "Delete" << "frConfRate";
    QTest::newRow("Rates: new rate") << int(Qt::Key_T) << QStringList{"mniAddRate"} << "New rate" << "frRateAdd";
    QTest::newRow("File: export data") << int(Qt::Key_F) << QStringList{"mniExportData"} << "Export data..." << "frKxFrDual";
    QTest::newRow("View: log window") << int(Qt::Key_V) << QStringList{"mniLog"} << "Log file" << "frKxFrDual";
  }
  void menuByKeys() {
    QFETCH(int, menuKey);
    QFETCH(QStringList, path);
    QFETCH(QString, exec);
    QFETCH(QString, frame);
    const QString sDb = xTmp.path() + "/menu.db3";
    AppDbCreateP(sDb, {{"", 1, "SAP"}, {"", 2, "Siemens"}});
    AppStartP(sDb);
    fmMain->acChart->Execute();
    bool fExportAsked = false;
    TChartBar::OnAskExport = [&](TfmExport*) { return !(fExportAsked = true); };
    // every action of the window, the tree editor and the panes has an entry
    QSet<QString> xEntries;
    for (QAction* a : fmMain->mmn->findChildren<QAction*>()) xEntries << a->objectName();
    QList<TAction*> xActions = fmMain->al->Actions() + frConfRate->al->Actions() + fmMain->frKxFrDual->al->Actions();
    for (TAction* a : xActions)
      if (a != fmMain->acLangDe && a != fmMain->acLangEn && a != frConfRate->acAddSub)  // never shown here
        QVERIFY2(xEntries.contains("mni" + a->objectName().mid(2)), qPrintable(a->objectName()));
    QApplication::setActiveWindow(fmMain);
    QTRY_VERIFY(fmMain->isActiveWindow());
    TLogScope xLog;
    QTest::keyClick(fmMain, Qt::Key(menuKey), Qt::AltModifier);
    for (const QString& sEntry : path) {
      QMenu* xMenu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      QVERIFY2(xMenu, qPrintable(sEntry));
      QAction* xWanted = nullptr;
      for (QAction* a : xMenu->actions())
        if (a->objectName() == sEntry || (a->menu() && a->menu() == fmMain->findChild<QMenu*>(sEntry))) xWanted = a;
      QVERIFY2(xWanted, qPrintable(sEntry));
      for (int i = 0; i < 40 && xMenu->activeAction() != xWanted; ++i) QTest::keyClick(xMenu, Qt::Key_Down);
      QCOMPARE(xMenu->activeAction(), xWanted);
      QTest::keyClick(xMenu, xWanted->menu() ? Qt::Key_Right : Qt::Key_Return);
    }
    QTRY_VERIFY2(xLog.xCapture.Contains("## Exec [" + exec + "]"), qPrintable(xLog.xCapture.Texts().join("\n")));
    QCOMPARE(fmMain->FrameActive()->objectName(), frame);
    if (exec == "1 year") QVERIFY(fmMain->xChartBar->acX1Y->isChecked());
    if (exec == "Delete") QCOMPARE(frConfRate->tvw->topLevelItemCount(), 1);
    if (exec.startsWith("Export")) QVERIFY(fExportAsked);
    TChartBar::OnAskExport = nullptr;
  }

  // The charts, legends and tree follow the desktop's palette: on a light
  // and on a dark one the legend headers and axis labels read at body-text
  // contrast, the lines and the warning colour stand out from their ground.
  void paletteFollowed_data() {
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
  }
  void paletteFollowed() {
    QFETCH(bool, dark);
    const QString sDb = xTmp.path() + "/palette.db3";
    AppDbCreateP(sDb, {{"", 1, "SAP"}, {"", 2, "Siemens"}, {"", 3, "Apple"}});
    AppStartP(sDb);
    fmMain->acChart->Execute();
    const QPalette xBefore = QApplication::palette();
    QPalette x = xBefore;
    if (dark) x = DarkPaletteF(x);
    QApplication::setPalette(x);
    QApplication::processEvents();
    struct TRestore {
      QPalette x;
      ~TRestore() { QApplication::setPalette(x); }
    } xRestore{xBefore};
    QCOMPARE(fDarkPaletteF(fmMain->palette()), dark);
    for (TfrBaseChart* f : {static_cast<TfrBaseChart*>(frChartAbs), static_cast<TfrBaseChart*>(frChartRel)}) {
      f->chart->replot();
      const QImage xShot = f->chart->grab().toImage();
      const QColor xGround = xShot.pixelColor(1, 1);  // the plot's ground, outside its axes
      QCOMPARE(xGround.lightness() < 128, dark);
      const QColor xLabels = f->chart->xAxis->tickLabelColor();
      QVERIFY2(dContrastF(BlendF(xLabels, xLabels.alpha(), xGround), xGround) >= 4.5, qPrintable(f->objectName()));
      const QColor xLegendGround = f->saLegend->widget()->palette().color(QPalette::Window);
      for (QLabel* h : f->findChild<QWidget*>("wgLegendHeader")->findChildren<QLabel*>()) {
        const QColor c = h->palette().color(QPalette::WindowText);
        QVERIFY2(dContrastF(BlendF(c, c.alpha(), xLegendGround), xLegendGround) >= 4.5, qPrintable(h->text()));
      }
      const QColor xPlot = xShot.pixelColor(f->chart->axisRect()->rect().topLeft() + QPoint(2, 2));
      QCOMPARE(xPlot.lightness() < 128, dark);
      for (int i = 1; i < f->SeriesCount(); ++i) {
        QCOMPARE(f->chart->graph(i)->pen().color(), TfrBaseChart::ColourF(i - 1));
        QCOMPARE(f->LegendRowF(i)->rectColor->xColor, f->chart->graph(i)->pen().color());
      }
      // on a dark ground every colour a line can get stands out (the light
      // desktop keeps the colours users know)
      for (int i = 0; dark && i < 40; ++i)
        QVERIFY2(dContrastF(TfrBaseChart::ColourF(i), xPlot) >= 3.0, qPrintable(TfrBaseChart::ColourF(i).name()));
      // the row texts take the palette's text colour
      QCOMPARE(f->LegendRowF(1)->cbxVisible->palette().color(QPalette::WindowText), x.color(QPalette::WindowText));
    }
    QCOMPARE(frChartRel->chart->graph(2)->pen().color(), frChartAbs->chart->graph(2)->pen().color());
    QVERIFY(dContrastF(WarnColourF(x), x.color(QPalette::Base)) >= 4.5);
  }

  void periods() {
    const QString sDb = xTmp.path() + "/periods.db3";
    AppDbCreateP(sDb, {{"", 1, "SAP"}});
    AppStartP(sDb);
    fmMain->acChart->Execute();
    QCOMPARE(fmMain->xChartBar->tbrChart->actions().size(), 14);
    QCOMPARE(fmMain->xChartBar->tbrChart->actions()[0], fmMain->acRefresh);
    QCOMPARE(fmMain->xChartBar->tbrChart->actions()[6], fmMain->xChartBar->acTotalReturn);
    QCOMPARE(fmMain->xChartBar->tbrChart->widgetForAction(fmMain->xChartBar->tbrChart->actions()[7]), fmMain->xChartBar->btnShowIn);
    QCOMPARE(fmMain->xChartBar->tbrChart->widgetForAction(fmMain->xChartBar->tbrChart->actions()[8]), fmMain->xChartBar->btnRolling);
    QCOMPARE(fmMain->xChartBar->tbrChart->actions()[9], fmMain->xChartBar->acX5Y);  // then left to right: icons 7, 6, 5, 4, 3
    QCOMPARE(fmMain->xChartBar->acX5Y->ImageIndex(), 7);
    QCOMPARE(fmMain->xChartBar->acX3M->ImageIndex(), 3);
    // the axis ends on the last stored close and starts the period before it
    const double dLast = Date();  // the test data close every day up to today
    fmMain->xChartBar->acX3M->Execute();
    const QCPRange r = frChartAbs->chart->xAxis->range();
    QCOMPARE(r.lower, IncMonth(dLast, -3) - 0.5);
    QCOMPARE(r.upper, dLast + 0.5);
    QCOMPARE(frChartRel->chart->xAxis->range(), r);
    // the reference cursor on the first close of the period, the analysis cursor on the last
    QCOMPARE(frChartRel->xCc100->XValue(), dLast - 29);  // the data start 30 days back
    QCOMPARE(frChartRel->xCcDiff->XValue(), dLast);
    QVERIFY(frChartRel->xCc100->TextValue().endsWith(" is 100% ref."));
    fmMain->xChartBar->acX5Y->Execute();
    QCOMPARE(frChartAbs->chart->xAxis->range().lower, IncMonth(dLast, -60) - 0.5);
  }

  void aboutDialogOnce() {
    const QString sDb = xTmp.path() + "/about.db3";
    AppDbCreateP(sDb, {});
    AppStartP(sDb);
    for (int i = 0; i < 2; ++i) {
      QTimer::singleShot(50, [] { fmMain->fmAbout->btnOk->click(); });
      fmMain->acAbout->Execute();
    }
    TfmKxDlgAbout* x = fmMain->fmAbout;
    QVERIFY(x);
    QCOMPARE(fmMain->findChildren<TfmKxDlgAbout*>().size(), 1);
    QCOMPARE(x->windowTitle(), QString("About"));
    QCOMPARE(x->lbTitle->text(), QString("Quorvane"));
    QCOMPARE(x->lbVersion->text(), QString("Version 1.0.0"));  // the package's version, as people write it
    QCOMPARE(x->ModalResult(), mrOk);
    const QString sAbout = x->mmoAbout->toPlainText();
    QVERIFY(sAbout.contains("support@brellwick.example"));
    for (const QString& s : {QString("Proprietary software"), QString("Qt ") + qVersion(), QString("QCustomPlot"), QString("SQLite 3."),
                             QString("cpp-httplib")})
      QVERIFY2(sAbout.contains(s), qPrintable(s));
    QVERIFY(!x->btnCancel->isVisible());
    // Esc leaves the dialog, which stands centred on the main window
    QPoint xCentre;
    QTimer::singleShot(50, [&] {
      xCentre = fmMain->fmAbout->frameGeometry().center();
      QTest::keyClick(fmMain->fmAbout, Qt::Key_Escape);
    });
    fmMain->acAbout->Execute();
    QCOMPARE(x->ModalResult(), mrCancel);
    QVERIFY((xCentre - fmMain->frameGeometry().center()).manhattanLength() <= 4);
  }

  // F1 opens the user guide shipped inside the program, with its pictures;
  // its contents jump to their sections.
  void userGuide() {
    const QString sDb = xTmp.path() + "/guide.db3";
    AppDbCreateP(sDb, {});
    AppStartP(sDb);
    QVERIFY(QTest::qWaitForWindowExposed(fmMain));
    fmMain->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(fmMain));
    QTest::keyClick(fmMain, Qt::Key_F1);
    TfmGuide* g = fmMain->findChild<TfmGuide*>();
    QVERIFY(g && g->isVisible());
    QCOMPARE(g->windowTitle(), QString("Quorvane user guide"));
    const QString sText = g->mmoGuide->toPlainText();
    QVERIFY(sText.startsWith("Quorvane user guide"));
    QVERIFY(sText.contains("The quote server"));
    // a picture of the guide is there to be drawn
    QVERIFY(!g->mmoGuide->document()->resource(QTextDocument::ImageResource, QUrl("images/charts.png")).isNull());
    // every section of the guide is there as a heading to jump to (a stray
    // "<word>" in its text would swallow the rest of it)
    QFile f(":/guide/guide.md");
    QVERIFY(f.open(QIODevice::ReadOnly));
    int iSections = 0;
    for (const QString& sLine : QString::fromUtf8(f.readAll()).split('\n'))
      if (sLine.startsWith("## ")) {
        const QString sTitle = sLine.mid(3).trimmed();
        QVERIFY2(g->fSectionShowF(sTitle.toLower().replace(' ', '-')), qPrintable(sTitle));
        QCOMPARE(g->mmoGuide->textCursor().block().text(), sTitle);
        ++iSections;
      }
    QVERIFY(iSections >= 8);
    QTest::keyClick(fmMain, Qt::Key_F1);  // one window, raised again
    QCOMPARE(fmMain->findChildren<TfmGuide*>().size(), 1);
  }

  void windowCycling() {
    const QString sDb = xTmp.path() + "/cycle.db3";
    AppDbCreateP(sDb, {});
    AppStartP(sDb);
    TfmCounted* xHidden = TfmKxFm::Create<TfmCounted>(nullptr);
    TfmCounted* xShown = TfmKxFm::Create<TfmCounted>(nullptr);
    xShown->show();
    QApplication::setActiveWindow(fmMain);
    QTRY_VERIFY(fmMain->isActiveWindow());
    const int iBefore = xShown->iShown;
    fmMain->FormKeyDown(Qt::Key_Tab, Qt::ControlModifier | Qt::ShiftModifier);  // not the cycling key
    QCOMPARE(xShown->iShown, iBefore);
    fmMain->FormKeyDown(Qt::Key_Tab, Qt::ControlModifier);
    QCOMPARE(xShown->iShown, iBefore + 1);  // the next visible framework window
    QCOMPARE(xHidden->iShown, 0);
    delete xHidden;
    delete xShown;
  }
};

QVN_TEST_MAIN(TestWindows)
#include "tst_windows.moc"

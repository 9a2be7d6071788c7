#include "MainQuorvane.h"
#include "FigureTable.h"
#include "Guide.h"
#include <QInputDialog>
#include "QuoteSources.h"
#include "QuoteCheckView.h"
#include "ChartAbs.h"
#include "ChartRel.h"
#include "ConfRate.h"
#include "RateAdd.h"
#include "DataMain.h"
#include "FxData.h"
#include "HttpData.h"
#include "KxLog.h"
#include "Resource.h"
#include "ChartBar.h"
#include <QActionGroup>
#include <QClipboard>
#include <QFileDialog>
#include <QMenu>
#include <QScreen>
#include <QGuiApplication>
#include <QToolButton>
#include <QTreeWidgetItemIterator>

TfmMain* fmMain = nullptr;

const QString TfmMain::sConfGeometry = QStringLiteral("WindowGeometry");

namespace {
// the bottom bar's words for the end of a round of downloads
QString sUpToDateF(int n) { return n == 1 ? QStringLiteral("1 rate up to date") : QStringLiteral("All %1 rates up to date").arg(n); }
QString sFailedF(int n) {
  return n == 1 ? QStringLiteral("1 rate failed \u2014 see the rate tree") : QStringLiteral("%1 rates failed \u2014 see the rate tree").arg(n);
}

}  // namespace

TfmMain::TfmMain(QWidget* xOwner) : TfmKxFmMain(xOwner) {
  setObjectName(QStringLiteral("fmMain"));
  setWindowTitle(QStringLiteral("fmKxFmMain1"));
  resize(1280, 720);  // placed on the screen when it is initialised (GeometryRestoreP)
  auto ac = [this](const char* sName, const char* sText, const char* sHint) {
    return new TAction(al, QString::fromLatin1(sName), QString::fromLatin1(sText), QString::fromLatin1(sHint));
  };
  acChart = ac("acChart", "acChart", "show chart");
  acConfRate = ac("acConfRate", "acConfRate", "select rates");
  acRefresh = ac("acRefresh", "Refresh", "refresh");
  acRefresh->OnExecute = [this] { RefreshP(); };
  acRefresh->setIcon(StandardIconF(QStyle::SP_BrowserReload));
  acImportFx = ac("acImportFx", "Import exchange rates...", "import exchange rates");
  acImportFx->SetHelpP(QStringLiteral("Read the euro reference rates from a file in the central bank's CSV form"));
  acImportFx->OnExecute = [this] {
    const QString sFile = OnAskFxFile ? OnAskFxFile()
                                      : QFileDialog::getOpenFileName(this, QStringLiteral("Import exchange rates"), QString(),
                                                                     QStringLiteral("CSV files (*.csv);;All files (*)"));
    if (!sFile.isEmpty()) TFxData::ImportP(sFile);
  };
  acSources = ac("acSources", "Quote sources...", "quote sources");
  acSources->OnExecute = [this] { TfmQuoteSources::ExecP(this, frConfRate ? frConfRate->TreeRatesF() : QStringList()); };
  acSources->setIcon(TfmRes::IconF(QStringLiteral("sources")));
  acSources->SetHelpP(QStringLiteral("Where quotes come from: addresses, request form, and a test"));
  acRiskFree = ac("acRiskFree", "Risk-free rate...", "risk-free rate");
  acRiskFree->SetHelpP(QStringLiteral("The rate a year the Sharpe and Sortino ratios are measured over"));
  acRiskFree->OnExecute = [this] {
    if (!frChartRel) return;
    bool fOk = false;
    const double d = OnAskRiskFree ? OnAskRiskFree(&fOk)
                                   : QInputDialog::getDouble(this, QStringLiteral("Risk-free rate"),
                                                             QStringLiteral("Risk-free rate, percent a year:"), frChartRel->RiskFree(),
                                                             -10, 100, 2, &fOk);
    if (!fOk) return;
    frChartRel->SetRiskFreeP(d);
    ViewChangedP();
  };
  acCorrelations = ac("acCorrelations", "Correlations...", "correlations");
  acCorrelations->SetHelpP(QStringLiteral("The ticked rates' correlations of daily returns between the cursors, as a table"));
  acCorrelations->OnExecute = [this] { TfmFigureTable::ShowF(this, QStringLiteral("fmCorrelations"), QStringLiteral("Correlations"), CorrelationTableF); };
  acYearReturns = ac("acYearReturns", "Returns by year...", "returns by year");
  acYearReturns->SetHelpP(QStringLiteral("Every rate's change in each calendar year, as a table"));
  acYearReturns->OnExecute = [this] { TfmFigureTable::ShowF(this, QStringLiteral("fmYearReturns"), QStringLiteral("Returns by year"), YearReturnsTableF); };
  acCheckQuotes = ac("acCheckQuotes", "Check quotes...", "check quotes");
  acCheckQuotes->SetHelpP(QStringLiteral("Check every rate's stored quotes: gaps, large moves, stale closes, restatements"));
  acCheckQuotes->OnExecute = [this] { TfmQuoteCheck::ExecP(this, frConfRate ? frConfRate->TreeIsinsF() : QStringList()); };
  acChart->OnExecute = [this] { acChartExecute(); };
  acConfRate->OnExecute = [this] { acConfRateExecute(); };
  acConfRate->setIcon(TfmRes::IconF(QStringLiteral("select-rates")));
  acChart->SetHelpP(QStringLiteral("Show the charts"), QKeySequence(Qt::CTRL | Qt::Key_1));
  acConfRate->SetHelpP(QStringLiteral("Choose rates"), QKeySequence(Qt::CTRL | Qt::Key_2));
  acGuide = ac("acGuide", "User guide", "user guide");
  acGuide->OnExecute = [this] { TfmGuide::ShowF(this); };
  acGuide->SetHelpP(QStringLiteral("Open the user guide"), QKeySequence(Qt::Key_F1));
  acGuide->setIcon(TfmRes::IconF(QStringLiteral("guide")));
  acAbout->SetHelpP(QStringLiteral("About Quorvane: version, licence, libraries"));
  acRefresh->SetHelpP(QStringLiteral("Check every rate for new quotes"), QKeySequence(Qt::Key_F5));
  addActions({acChart, acConfRate, acGuide, acAbout, acRefresh});

  pnlTopFr->setFixedHeight(38);
  tbrMain = ToolBarF(pnlTopFr, "tbrMain", {acChart, acConfRate}, QSize(48, 38));
  xChartBar = new TChartBar(this, al, acRefresh);
  xChartBar->tbrChart->setParent(pnlTopFr);
  xChartBar->OnMessage = [this](const QString& s) { ActivityMessageP(s); };
  xChartBar->OnViewChange = [this] { ViewChangedP(); };
  ToolBar1 = ToolBarF(pnlTopFr, "ToolBar1", {acSources, acGuide, acAbout}, QSize(33, 38));
  acAbout->setIcon(TfmRes::IconF(QStringLiteral("about")));
  xTopLayout->addWidget(tbrMain);
  iAnchorSlot = 1;  // the active frame's tool bar goes between the main and the period tool bars
  xTopLayout->addWidget(xChartBar->tbrChart);
  xTopLayout->addWidget(ToolBar1);
  // the activity bar: hidden while nothing happens
  pnlActivity = new QWidget(this);
  pnlActivity->setObjectName(QStringLiteral("pnlActivity"));
  auto xAct = new QHBoxLayout(pnlActivity);
  xAct->setContentsMargins(8, 2, 8, 2);
  lbActivity = new QLabel(pnlActivity);
  lbActivity->setObjectName(QStringLiteral("lbActivity"));
  // a long message (an import's days) takes more lines, never a wider window
  lbActivity->setWordWrap(true);
  pbrActivity = new QProgressBar(pnlActivity);
  pbrActivity->setObjectName(QStringLiteral("pbrActivity"));
  pbrActivity->setAccessibleName(QStringLiteral("Download progress"));
  pbrActivity->setMaximumWidth(240);
  pbrActivity->setTextVisible(false);
  lbActivity->installEventFilter(this);
  xAct->addWidget(lbActivity, 1);
  xAct->addWidget(pbrActivity);
  // beside the activity, for good once a source said so: these are not the market's numbers
  lbDemo = new QLabel(QStringLiteral("Demo quotes from the bundled quote server"), this);
  lbDemo->setObjectName(QStringLiteral("lbDemo"));
  lbDemo->setContentsMargins(8, 2, 8, 2);
  lbDemo->setToolTip(QStringLiteral("The quote server makes these quotes up, to try the program with; "
                                    "File \u2192 Quote sources\u2026 sets a real source"));
  lbDemo->setAccessibleName(lbDemo->text());
  lbDemo->setAccessibleDescription(lbDemo->toolTip());
  lbDemo->setVisible(THttpData::fDemoQuotesSeenF());
  auto pnlBottom = new QWidget(this);
  pnlBottom->setObjectName(QStringLiteral("pnlBottom"));
  auto xBottom = new QHBoxLayout(pnlBottom);
  xBottom->setContentsMargins(0, 0, 0, 0);
  xBottom->addWidget(pnlActivity, 1);
  xBottom->addWidget(lbDemo);
  layout()->addWidget(pnlBottom);
  // its room stays while it comes and goes: the charts above never move
  for (QWidget* w : {pnlActivity, static_cast<QWidget*>(pbrActivity)}) {
    QSizePolicy x = w->sizePolicy();
    x.setRetainSizeWhenHidden(true);
    w->setSizePolicy(x);
  }
  pnlActivity->hide();
  tmActivity = new QTimer(this);
  tmActivity->setInterval(250);
  // rows arrive between the state changes: the tree's counts follow them
  connect(tmActivity, &QTimer::timeout, this, Guarded(this, [this] { StatusChangedP(); }));
  // a dragged splitter changes the view many times a second: written once it rests
  tmViewSave = new QTimer(this);
  tmViewSave->setSingleShot(true);
  tmViewSave->setInterval(1000);
  connect(tmViewSave, &QTimer::timeout, this, Guarded(this, [this] { ViewStateSaveP(); }));
  acClose->SetHelpP(QStringLiteral("End the program"), QKeySequence::Quit);
  acLog->SetHelpP(QStringLiteral("Show the log window"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_L));
  addActions({acClose, acLog});
}

void TfmMain::MenuBuildP() {
  // every action, with its keys beside it, as desktop programs have them;
  // an entry for a view that is not shown brings that view first
  auto fnCharts = [this] {
    if (FrameActive() != frKxFrDual || !frKxFrDual) acChart->Execute();
    if (FrameActive() != frKxFrDual || !frKxFrDual) Abort();  // the editor could not store its changes
  };
  auto fnTree = [this] {
    if (FrameActive() != frConfRate) acConfRate->Execute();
  };
  QMenu* xFile = mmn->addMenu(QStringLiteral("&File"));
  MenuItemAddP(xFile, frConfRate->acImport, {}, fnTree);
  MenuItemAddP(xFile, acImportFx);
  MenuItemAddP(xFile, xChartBar->acExportCharts, {}, fnCharts);
  MenuItemAddP(xFile, xChartBar->acExportData, {}, fnCharts);
  xFile->addSeparator();
  MenuItemAddP(xFile, acSources);
  xFile->addSeparator();
  MenuItemAddP(xFile, acClose, QStringLiteral("Quit"));
  QMenu* xView = mmn->addMenu(QStringLiteral("&View"));
  MenuItemAddP(xView, acChart, QStringLiteral("Charts"));
  MenuItemAddP(xView, acConfRate, QStringLiteral("Rate tree"));
  mnuPanes = xView->addMenu(QStringLiteral("Panes"));
  mnuPanes->setObjectName(QStringLiteral("mnuPanes"));
  mnuPanes->setEnabled(false);  // filled once the charts are made
  xView->addSeparator();
  const TChartBar& b = *xChartBar;
  for (TAction* a : {b.acX3M, b.acX6M, b.acX1Y, b.acX2Y, b.acX5Y}) MenuItemAddP(xView, a, a->iconText(), fnCharts);
  MenuItemAddP(xView, b.acLogScale, {}, fnCharts);
  MenuItemAddP(xView, b.acTotalReturn, {}, fnCharts);
  QMenu* mnuShowIn = xView->addMenu(QStringLiteral("Show &in"));
  mnuShowIn->setObjectName(QStringLiteral("mnuShowIn"));
  for (const QString& sCode : TChartBar::ShowInChoicesF())
    MenuItemAddP(mnuShowIn, b.xShowIn.value(sCode), sCode.isEmpty() ? QStringLiteral("Own currency") : sCode, fnCharts);
  QMenu* mnuRolling = xView->addMenu(QStringLiteral("&Percent chart shows"));
  mnuRolling->setObjectName(QStringLiteral("mnuRolling"));
  for (int iYears : TfrChartRel::RollingChoicesF()) MenuItemAddP(mnuRolling, b.xRolling.value(iYears), {}, fnCharts);
  MenuItemAddP(xView, b.acZoomReset, {}, fnCharts);
  xView->addSeparator();
  MenuItemAddP(xView, acRefresh);
  MenuItemAddP(xView, acCheckQuotes);
  MenuItemAddP(xView, acRiskFree, {}, fnCharts);
  MenuItemAddP(xView, acCorrelations, {}, fnCharts);
  MenuItemAddP(xView, acYearReturns, {}, fnCharts);
  MenuItemAddP(xView, b.acCopy, QStringLiteral("Copy legends"), fnCharts);
  xView->addSeparator();
  MenuItemAddP(xView, acLog, QStringLiteral("Log window"));
  QMenu* xRates = mmn->addMenu(QStringLiteral("Ra&tes"));
  MenuItemAddP(xRates, frConfRate->acAddRate);
  for (TAction* a : {frConfRate->acDelete, frConfRate->acMoveUp, frConfRate->acMoveDown, frConfRate->acUndo})
    MenuItemAddP(xRates, a, {}, fnTree);
  xRates->addSeparator();
  for (TAction* a : {frConfRate->acRetry, frConfRate->acReload, frConfRate->acReloadAll, frConfRate->acDiscard})
    MenuItemAddP(xRates, a, {}, fnTree);
  xRates->addSeparator();
  MenuItemAddP(xRates, frConfRate->acShowQuotes, {}, fnTree);
  // the benchmark among the charts' rates, chosen by name (also a legend row's context menu)
  QMenu* mnuBenchmark = xRates->addMenu(QStringLiteral("&Benchmark"));
  mnuBenchmark->setObjectName(QStringLiteral("mnuBenchmark"));
  connect(mnuBenchmark, &QMenu::aboutToShow, this, Guarded(this, [this, mnuBenchmark] { BenchmarkMenuFillP(mnuBenchmark); }));
  xRates->addSeparator();
  MenuItemAddP(xRates, frConfRate->acDone, QStringLiteral("Done (show the charts)"));
  QMenu* xHelp = mmn->addMenu(QStringLiteral("&Help"));
  MenuItemAddP(xHelp, acGuide);
  MenuItemAddP(xHelp, acAbout);
}

void TfmMain::MenuPanesFillP() {
  MenuItemAddP(mnuPanes, frKxFrDual->acShowA, QStringLiteral("Price chart only"));
  MenuItemAddP(mnuPanes, frKxFrDual->acShowB, QStringLiteral("Percent chart only"));
  MenuItemAddP(mnuPanes, frKxFrDual->acShowBoth, QStringLiteral("Both charts"));
  MenuItemAddP(mnuPanes, frKxFrDual->acShowRotate, QStringLiteral("Rotate the charts"));
  mnuPanes->setEnabled(true);
}

TfmMain::~TfmMain() {
  tDataRefreshAll = nullptr;
  THttpData::tOnStatusChanged = nullptr;
  THttpData::tOnDemoQuotes = nullptr;
  THttpData::tOnImported = nullptr;
  TFxData::tOnDone = nullptr;
  if (fmMain == this) fmMain = nullptr;
}

void TfmMain::InitP() {
  // the tree, the checks of its rates, the settings and the ties each read
  // the database: one opening for all (it holds no lock while idle)
  const TConnectScope xScope(*dmMain);
  TfmKxFmMain::InitP();
  fmMain = this;
  fChangedTree = true;
  xChartBar->tbrChart->setVisible(false);
  frConfRate = TfrKx::Create<TfrConfRate>(this);  // not shown yet
  // Esc in the picker goes back to the view it was opened from
  frConfRate->OnPickerAsked = [this] {
    if (FrameActive() != frRateAdd) fPickerFromCharts = FrameActive() && FrameActive() == frKxFrDual;
    InsertFrameP(frRateAdd);
  };
  frConfRate->OnChartsAsked = [this] { acChart->Execute(); };
  frConfRate->OnEditorAsked = [this] {
    if (fPickerFromCharts)
      acChart->Execute();
    else
      InsertFrameP(frConfRate);
  };
  frConfRate->OnSourcesAsked = [] { TfmQuoteSources::ExecP(frConfRate, frConfRate->TreeRatesF()); };
  frConfRate->OnTreeChanged = [this] { SetChangedTree(true); };
  frConfRate->acDone->SetImageIndex(icoOk);
  frConfRate->acSources->setIcon(acSources->icon());  // one look for one thing
  xChartBar->acX5Y->SetImageIndex(icoRange5Y);
  xChartBar->acX2Y->SetImageIndex(icoRange2Y);
  xChartBar->acX1Y->SetImageIndex(icoRange1Y);
  xChartBar->acX6M->SetImageIndex(icoRange6M);
  xChartBar->acX3M->SetImageIndex(icoRange3M);
  acChart->SetImageIndex(icoChartShow);
  MenuBuildP();
  GeometryRestoreP();
  tDataRefreshAll = [this] { DataRefreshAllP(); };
  THttpData::tOnStatusChanged = [this] { StatusChangedP(); };
  THttpData::tOnDemoQuotes = [this] { lbDemo->show(); };
  TFxData::tOnDone = [this](const TFxResult& x) {
    // the bar says what came (or why nothing did) when someone waits for it
    const QString s = TFxData::sResultWordsF(x);
    if (x.fImport || !x.sFailure.isEmpty() || x.iNew > 0) ActivityMessageP(s);
    if (x.fImport && !x.sFailure.isEmpty()) ReportException(this, EOwnDialog(s));
    if (x.iNew > 0) DataRefreshAllP();
  };
  THttpData::tOnImported = [this](const QString& sIsin, const QString& sFile, const TImportResult& x, const QString& sFailure) {
    if (!sFailure.isEmpty()) {
      const QString s = QStringLiteral("The import of %1 into %2 failed (%3); nothing of it was stored.").arg(sFile, sIsin, sFailure);
      LogP(QStringLiteral("import [") + sIsin + QStringLiteral("]: ") + s);
      ActivityMessageP(s);
      ReportException(this, EOwnDialog(s));
      return;
    }
    const QString s = THttpData::sImportWordsF(x);
    LogP(QStringLiteral("import [") + sIsin + QStringLiteral("]: ") + s);
    ActivityMessageP(s);
  };
  // the tree's downloads started before these hooks were set: shown from now
  StatusChangedP();
}

void TfmMain::RefreshP() {
  if (!frConfRate) return;
  THttpData::ActivityResetP();
  int iRates = 0;
  for (QTreeWidgetItemIterator it(frConfRate->tvw); *it; ++it) {
    const QString sIsin = TfrConfRate::sItemIsinF(*it);
    if (sIsin.isEmpty()) continue;
    ++iRates;
    THttpData::IsinDataGetP(sIsin, false);
  }
  // nothing was due: said at once, not left to a download that never comes
  if (iRates > 0 && THttpData::ActivityF().iTotal == 0)
    ActivityMessageP(sUpToDateF(iRates));
  if (frChartAbs && !frChartAbs->ShowIn().isEmpty()) TFxData::RefreshP();
}

void TfmMain::StatusChangedP() {
  if (frConfRate) frConfRate->StatusRefreshP();
  ActivityRefreshP();
}

void TfmMain::ActivityTextP(const QString& sText) {
  lbActivity->setText(sText);
  lbActivity->setAccessibleName(sText);
}

void TfmMain::ActivityMessageP(const QString& sText) {
  ActivityTextP(sText);
  pbrActivity->hide();
  pnlActivity->show();
  QTimer::singleShot(iMessageMs, this, Guarded(this, [this, sText] {
                       if (lbActivity->text() != sText || THttpData::ActivityF().fBusy) return;
                       if (sFailureSummary.isEmpty())
                         pnlActivity->hide();
                       else
                         ActivityTextP(sFailureSummary);
                     }));
}

void TfmMain::FailureSummaryP(int iFailed) {
  sFailureSummary = sFailedF(iFailed);
  lbActivity->setCursor(Qt::PointingHandCursor);
  lbActivity->setToolTip(QStringLiteral("Show the rate tree"));
  ActivityTextP(sFailureSummary);
  pbrActivity->hide();
  pnlActivity->show();
}

void TfmMain::FailureSummarySeenP() {
  if (sFailureSummary.isEmpty()) return;
  if (lbActivity->text() == sFailureSummary) pnlActivity->hide();
  sFailureSummary.clear();
  lbActivity->unsetCursor();
  lbActivity->setToolTip(QString());
}

bool TfmMain::eventFilter(QObject* xWatched, QEvent* xEv) {
  // a click on the failure summary shows the tree it speaks of
  if (xWatched == lbActivity && xEv->type() == QEvent::MouseButtonRelease && !sFailureSummary.isEmpty() &&
      lbActivity->text() == sFailureSummary) {
    Guard(this, [this] { acConfRate->Execute(); });
    return true;
  }
  return TfmKxFmMain::eventFilter(xWatched, xEv);
}

void TfmMain::ActivityRefreshP() {
  const THttpData::TActivity x = THttpData::ActivityF();
  if (x.fBusy && x.iTotal > 0) {
    const QString s = QStringLiteral("Downloading %1 of %2 rates\u2026").arg(std::min(x.iDone + 1, x.iTotal)).arg(x.iTotal);
    lbActivity->setText(s);
    lbActivity->setAccessibleName(s);
    pbrActivity->setRange(0, x.iTotal);
    pbrActivity->setValue(x.iDone);
    pbrActivity->show();
    pnlActivity->show();
    if (!tmActivity->isActive()) tmActivity->start();
    return;
  }
  tmActivity->stop();
  if (x.iTotal == 0) return;
  THttpData::ActivityResetP();  // said once
  // counted as the tree shows them: every rate of the tree whose last
  // download failed, not only those of this round
  int iFailed = 0;
  if (frConfRate)
    for (const QString& sIsin : frConfRate->TreeIsinsF()) iFailed += THttpData::StatusF(sIsin).eState == TDownloadState::Failed;
  if (iFailed > 0 && FrameActive() != frConfRate) {
    FailureSummaryP(iFailed);
    return;
  }
  FailureSummarySeenP();
  ActivityMessageP(iFailed == 0 ? sUpToDateF(x.iTotal) : sFailedF(iFailed));
}

void TfmMain::tmInitTimer() {
  TfmKxFmMain::tmInitTimer();
  dmMain->tbQvnTree.Open();
  if (dmMain->tbQvnTree.RecordCount() > 0)
    acChart->Execute();
  else
    acConfRate->Execute();
}

void TfmMain::SetFrameActive(TfrKx* xFr) {
  TfmKxFmMain::SetFrameActive(xFr);
  if (FrameActive() == frConfRate) FailureSummarySeenP();
  // each view's buttons (and keys) for the others: from the picker both
  const bool fCharts = FrameActive() && FrameActive() == frKxFrDual;
  xChartBar->tbrChart->setVisible(fCharts);
  acChart->setVisible(!fCharts);
  acConfRate->setVisible(FrameActive() != frConfRate);
  MenuKeysP();
}

void TfmMain::acChartExecute() {
  // the editor's changes are stored before the charts are built from them;
  // when that fails the editor stays, with the changes, and says why
  if (frConfRate && !frConfRate->fTreeStoreF()) return;
  const bool fNew = frKxFrDual == nullptr;
  InsertFrameP(frKxFrDual);
  if (fNew) {
    frChartAbs = TfrKx::Create<TfrChartAbs>(frKxFrDual);
    frChartRel = TfrKx::Create<TfrChartRel>(frKxFrDual);
    // the period's button follows what is shown: zooms redraw, cursor moves refresh the legends
    connect(frChartAbs->chart, &QCustomPlot::afterReplot, this, Guarded(this, [this] { xChartBar->PeriodButtonsRefreshP(); }));
    frChartAbs->OnCursorsShown = [this] {
      xChartBar->PeriodButtonsRefreshP();
      TfmFigureTable::ChartsChangedP();  // the tables follow the cursors and the lines
    };
    frKxFrDual->InitFrP(frChartAbs, frChartRel);
    frKxFrDual->acShowA->SetImageIndex(icoChartAbs);
    frKxFrDual->acShowB->SetImageIndex(icoChartRel);
    frKxFrDual->SetDualShowStage(dssBoth);
    MenuPanesFillP();
    ViewStateLoadP();
    if (!frChartAbs->ShowIn().isEmpty()) TFxData::RefreshP();
    if (!dmMain->sSchemaWaitF().isEmpty()) ActivityMessageP(dmMain->sSchemaWaitF());
  }
  if (fChangedTree) {
    const TConnectScope xScope(*dmMain);  // one open of the database for the whole build
    // a view the user has not changed follows the new set of rates
    const bool fFollow = fNew || frChartAbs->fPeriodViewF();
    frChartAbs->ChartInitP();
    frChartRel->ChartInitP();
    if (fNew) xChartBar->PeriodRestoreP();
    if (fFollow) frChartAbs->PeriodSetP(xChartBar->PeriodMonths());
    // a remembered log scale the data of today cannot show stays linear
    if (fNew && xViewState.LogScaleStored() && frChartAbs->SetLogScaleF(true)) xChartBar->acLogScale->setChecked(true);
    frChartAbs->StatusShowP(nullptr);
    frChartRel->StatusShowP(frChartAbs);
    ViewChangedP();  // the rates' colours (and what was pruned) are kept for the next run
  }
  SetChangedTree(false);
  frKxFrDual->ShowP();
}

void TfmMain::closeEvent(QCloseEvent* xEv) {
  bool fStay = false;
  Guard(this, [&] {
    // every edit is stored by a normal end, whatever closed the window; when
    // that fails the user is told, and a click on the close button is
    // refused once so that the edits can still be saved
    if (frConfRate && !frConfRate->fTreeStoreF() && xEv->spontaneous() && !fCloseRefused) fStay = fCloseRefused = true;
  });
  if (fStay) {
    xEv->ignore();
    return;
  }
  if (tmViewSave->isActive()) Guard(this, [this] { ViewStateSaveP(); });
  Guard(this, [this] { GeometrySaveP(); });
  TfmKxFmMain::closeEvent(xEv);
}

QRect TfmMain::GeometryFittedF(const QRect& xWanted, const QRect& xAvail) {
  // a size that is too large for this screen shrinks to it; a place partly
  // off it moves onto it; no remembered size: 1280 x 720 or what fits, centred
  QRect r = xWanted.isValid() ? xWanted : QRect(QPoint(), QSize(1280, 720));
  r.setSize(r.size().boundedTo(xAvail.size() - QSize(16, 40)).expandedTo(QSize(400, 300)));
  if (!xWanted.isValid()) r.moveCenter(xAvail.center());
  r.moveLeft(std::clamp(r.left(), xAvail.left(), std::max(xAvail.left(), xAvail.right() - r.width())));
  r.moveTop(std::clamp(r.top(), xAvail.top(), std::max(xAvail.top(), xAvail.bottom() - r.height())));
  return r;
}

void TfmMain::GeometryRestoreP() {
  const QScreen* xScreen = QGuiApplication::primaryScreen();
  if (!xScreen) return;
  QString s;
  {
    const TConnectScope xScope(*dmMain);
    dmMain->fConfItemFindF(sConfGeometry, &s);
  }
  QRect xWanted;
  const QStringList x = s.split(u',');
  if (x.size() == 4) {
    bool f[4] = {};
    const QRect r(x[0].toInt(&f[0]), x[1].toInt(&f[1]), x[2].toInt(&f[2]), x[3].toInt(&f[3]));
    if (f[0] && f[1] && f[2] && f[3] && r.width() > 0 && r.height() > 0) xWanted = r;
  }
  setGeometry(GeometryFittedF(xWanted, xScreen->availableGeometry()));
}

void TfmMain::GeometrySaveP() {
  const QRect r = normalGeometry().isValid() ? normalGeometry() : geometry();
  const TConnectScope xScope(*dmMain);
  dmMain->ConfItemSetP(sConfGeometry, QStringLiteral("%1,%2,%3,%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()));
}

void TfmMain::acConfRateExecute() { InsertFrameP(frConfRate); }

void TfmMain::DataRefreshAllP() {
  // a view the user has not changed follows the new closes
  const bool fFollow = frChartAbs && frChartAbs->fPeriodViewF();
  if (frChartAbs) frChartAbs->SeriesDataUpdateP();
  if (frChartRel) frChartRel->ChartCalcP();
  if (fFollow) frChartAbs->PeriodSetP(xChartBar->PeriodMonths());
  if (QString sWhy; frChartAbs && frChartAbs->LogScale() && !frChartAbs->fLogScaleFitsF(&sWhy)) {
    // new closes the log scale cannot show: back to linear, and say why
    frChartAbs->SetLogScaleF(false);
    xChartBar->acLogScale->setChecked(false);
    ActivityMessageP(sWhy);
  }
  if (frChartAbs) frChartAbs->StatusShowP(nullptr);
  if (frChartRel) frChartRel->StatusShowP(frChartAbs);
}

void TfmMain::SetChangedTree(bool f) {
  LogP(QStringLiteral("ChangedTree=") + (f ? u'1' : u'0'));
  fChangedTree = f;
}

void TfmMain::ViewChangedP() {
  if (frChartAbs && frChartRel) tmViewSave->start();
  TfmFigureTable::ChartsChangedP();  // a line ticked or unticked
}

void TfmMain::ViewStateSaveP() {
  tmViewSave->stop();
  if (frChartAbs && frChartRel && frKxFrDual) xViewState.SaveP(*frKxFrDual, *frChartAbs, *frChartRel);
}

void TfmMain::BenchmarkMenuFillP(QMenu* xMenu) {
  xMenu->clear();
  auto xGroup = new QActionGroup(xMenu);
  const auto fnAdd = [&](const QString& sText, int iRate) {
    QAction* a = xMenu->addAction(sText);
    a->setCheckable(true);
    a->setChecked(frChartRel && frChartRel->Benchmark() == iRate);
    a->setEnabled(frChartRel != nullptr);
    xGroup->addAction(a);
    connect(a, &QAction::triggered, this, Guarded(this, [this, iRate] { BenchmarkSetP(iRate); }));
  };
  fnAdd(QStringLiteral("None"), 0);
  if (frChartAbs)
    for (int i = 1; i < frChartAbs->SeriesCount(); ++i)
      if (const TfrChartLegend* r = frChartAbs->LegendRowF(i); r->iRate != 0) fnAdd(r->Description(), r->iRate);
}

void TfmMain::BenchmarkSetP(int iRate) {
  if (!frChartRel) return;
  frChartRel->SetBenchmarkP(iRate);
  ViewChangedP();
}

void TfmMain::ViewStateLoadP() {
  xViewState.LoadP(*frKxFrDual, *frChartAbs, *frChartRel);
  xChartBar->acTotalReturn->setChecked(frChartAbs->TotalReturn());
  xChartBar->ShowInButtonP();
  xChartBar->RollingButtonP();
  // from here on every change of the view is written a moment later
  for (TfrBaseChart* f : frChartAbs->PairF()) {
    f->OnViewChange = [this] { ViewChangedP(); };
    f->OnRowMenu = [this](const TfrChartLegend* xRow, QMenu* xMenu) {
      if (xRow->iRate == 0) return;
      QAction* a = xMenu->addAction(QStringLiteral("Use as benchmark"));
      a->setCheckable(true);
      a->setChecked(frChartRel && frChartRel->Benchmark() == xRow->iRate);
      connect(a, &QAction::toggled, this, Guarded(this, [this, iRate = xRow->iRate](bool f) { BenchmarkSetP(f ? iRate : 0); }));
    };
  }
  frKxFrDual->OnLayoutChange = [this] { ViewChangedP(); };
}

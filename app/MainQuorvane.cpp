/*
 * The application's main window. Its actions and tool bars switch between the rate tree editor
 * (frConfRate) and a dual chart frame holding an absolute and a relative chart, and they set the
 * chart period. The dual frame is built on the first chart request, and the period is stored as
 * months in a configuration item. InitP hooks the window into global callbacks that report
 * download progress and new closes, and the destructor unhooks them. An activity bar under the
 * tool bars shows download progress and short messages. The startup timer opens the tree table and
 * shows the charts if the tree has rows, otherwise the editor.
 */
#include "MainQuorvane.h"
#include "ChartAbs.h"
#include "ChartRel.h"
#include "ConfRate.h"
#include "DataMain.h"
#include "HttpData.h"
#include "KxLog.h"
#include "Resource.h"
#include <QToolButton>
#include <QTreeWidgetItemIterator>

// Set in InitP; the destructor clears it only while it still points to this window.
TfmMain* fmMain = nullptr;

// The configuration item that remembers the chosen period in months.
const QString TfmMain::sConfPeriod = QStringLiteral("ChartPeriodMonths");

namespace {
// Every button is icon-only with 32x32 icons and at least xButton in size. The cast is checked
// because widgetForAction need not return a QToolButton.
QToolBar* ToolBarF(QWidget* xParent, const char* sName, const QList<TAction*>& xActions, QSize xButton) {
  auto x = new QToolBar(xParent);
  x->setObjectName(QString::fromLatin1(sName));
  x->setIconSize(QSize(32, 32));
  x->setToolButtonStyle(Qt::ToolButtonIconOnly);
  for (TAction* a : xActions) {
    x->addAction(a);
    if (auto b = qobject_cast<QToolButton*>(x->widgetForAction(a))) b->setMinimumSize(xButton);
  }
  return x;
}
}  // namespace

TfmMain::TfmMain(QWidget* xOwner) : TfmKxFmMain(xOwner) {
  setObjectName(QStringLiteral("fmMain"));
  setWindowTitle(QStringLiteral("fmKxFmMain1"));
  setGeometry(180, 240, 1280, 720);
  // Every action is created in the action list al.
  auto ac = [this](const char* sName, const char* sText, const char* sHint) {
    return new TAction(al, QString::fromLatin1(sName), QString::fromLatin1(sText), QString::fromLatin1(sHint));
  };
  acChart = ac("acChart", "acChart", "show chart");
  acConfRate = ac("acConfRate", "acConfRate", "select rates");
  acX5Y = ac("acX5Y", "5 years", "5 years");
  acX2Y = ac("acX2Y", "2 years", "2 years");
  acX1Y = ac("acX1Y", "1 year", "1 year");
  acX6M = ac("acX6M", "6 month", "6 month");
  acX3M = ac("acX3M", "3 month", "3 month");
  acRefresh = ac("acRefresh", "Refresh", "refresh");
  acRefresh->OnExecute = [this] { RefreshP(); };
  acRefresh->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
  acChart->OnExecute = [this] { acChartExecute(); };
  acConfRate->OnExecute = [this] { acConfRateExecute(); };
  // Each period action passes years and months; PeriodSetP turns them into months, for example (5,
  // 0) into 60 and (0, 6) into 6.
  acX5Y->OnExecute = [this] { PeriodSetP(5, 0); };
  acX2Y->OnExecute = [this] { PeriodSetP(2, 0); };
  acX1Y->OnExecute = [this] { PeriodSetP(1, 0); };
  acX6M->OnExecute = [this] { PeriodSetP(0, 6); };
  acX3M->OnExecute = [this] { PeriodSetP(0, 3); };
  acConfRate->setIcon(TfmRes::IconF(QStringLiteral("select-rates")));
  acChart->SetHelpP(QStringLiteral("Show the charts"), QKeySequence(Qt::CTRL | Qt::Key_1));
  acConfRate->SetHelpP(QStringLiteral("Choose rates"), QKeySequence(Qt::CTRL | Qt::Key_2));
  acX3M->SetHelpP(QStringLiteral("Show 3 months"), QKeySequence(Qt::ALT | Qt::Key_1));
  acX6M->SetHelpP(QStringLiteral("Show 6 months"), QKeySequence(Qt::ALT | Qt::Key_2));
  acX1Y->SetHelpP(QStringLiteral("Show 1 year"), QKeySequence(Qt::ALT | Qt::Key_3));
  acX2Y->SetHelpP(QStringLiteral("Show 2 years"), QKeySequence(Qt::ALT | Qt::Key_4));
  acX5Y->SetHelpP(QStringLiteral("Show 5 years"), QKeySequence(Qt::ALT | Qt::Key_5));
  acAbout->SetHelpP(QStringLiteral("About Quorvane"), QKeySequence(Qt::Key_F1));
  acRefresh->SetHelpP(QStringLiteral("Check every rate for new quotes"), QKeySequence(Qt::Key_F5));
  addActions({acChart, acConfRate, acAbout, acRefresh});

  pnlTopFr->setFixedHeight(38);
  tbrMain = ToolBarF(pnlTopFr, "tbrMain", {acChart, acConfRate}, QSize(48, 38));
  tbrChart = ToolBarF(pnlTopFr, "tbrChart", {acRefresh, acX5Y, acX2Y, acX1Y, acX6M, acX3M}, QSize(33, 38));
  ToolBar1 = ToolBarF(pnlTopFr, "ToolBar1", {acAbout}, QSize(33, 38));
  acAbout->setIcon(TfmRes::IconF(QStringLiteral("about")));
  xTopLayout->addWidget(tbrMain);
  iAnchorSlot = 1;  // the active frame's tool bar goes between the main and the period tool bars
  xTopLayout->addWidget(tbrChart);
  xTopLayout->addWidget(ToolBar1);
  // the activity bar: hidden while nothing happens
  pnlActivity = new QWidget(this);
  pnlActivity->setObjectName(QStringLiteral("pnlActivity"));
  auto xAct = new QHBoxLayout(pnlActivity);
  xAct->setContentsMargins(8, 2, 8, 2);
  lbActivity = new QLabel(pnlActivity);
  lbActivity->setObjectName(QStringLiteral("lbActivity"));
  pbrActivity = new QProgressBar(pnlActivity);
  pbrActivity->setObjectName(QStringLiteral("pbrActivity"));
  pbrActivity->setAccessibleName(QStringLiteral("Download progress"));
  pbrActivity->setMaximumWidth(240);
  pbrActivity->setTextVisible(false);
  xAct->addWidget(lbActivity, 1);
  xAct->addWidget(pbrActivity);
  layout()->addWidget(pnlActivity);
  pnlActivity->hide();
  // Started by ActivityRefreshP only while a download is busy, and stopped once it is not, so it
  // polls only during downloads.
  tmActivity = new QTimer(this);
  tmActivity->setInterval(250);
  // rows arrive between the state changes: the tree's counts follow them
  connect(tmActivity, &QTimer::timeout, this, Guarded(this, [this] { StatusChangedP(); }));
  // A menu entry that mirrors acLog: triggering it runs the action, and its visibility follows
  // acLog through the changed signal.
  mniLog = mmn->addAction(acLog->text());
  connect(mniLog, &QAction::triggered, this, Guarded(this, [this] { acLog->Execute(); }));
  connect(acLog, &QAction::changed, this, [this] { mniLog->setVisible(acLog->isVisible()); });
}

// The static hooks are cleared so the HTTP layer and the data refresh no longer call into this
// window once it is gone.
TfmMain::~TfmMain() {
  tDataRefreshAll = nullptr;
  THttpData::tOnStatusChanged = nullptr;
  THttpData::tOnImported = nullptr;
  if (fmMain == this) fmMain = nullptr;
}

// fChangedTree starts true so the first chart request builds the charts. The editor frame is
// created here but only inserted by acConfRateExecute.
void TfmMain::InitP() {
  TfmKxFmMain::InitP();
  fmMain = this;
  fChangedTree = true;
  tbrChart->setVisible(false);
  frConfRate = TfrKx::Create<TfrConfRate>(this);  // not shown yet
  acX5Y->SetImageIndex(icoRange5Y);
  acX2Y->SetImageIndex(icoRange2Y);
  acX1Y->SetImageIndex(icoRange1Y);
  acX6M->SetImageIndex(icoRange6M);
  acX3M->SetImageIndex(icoRange3M);
  acChart->SetImageIndex(icoChartShow);
  acLog->setVisible(fDebugMode);
  mniLog->setVisible(fDebugMode);
  tDataRefreshAll = [this] { DataRefreshAllP(); };
  THttpData::tOnStatusChanged = [this] { StatusChangedP(); };
  // For example, 10 new and 240 known closes give "10 closes imported, 240 already stored". This
  // is logged with the ISIN and shown in the activity bar for five seconds.
  THttpData::tOnImported = [this](const QString& sIsin, int iNew, int iKnown) {
    const QString s = sFormatF(QStringLiteral("%d closes imported, %d already stored"), {iNew, iKnown});
    LogP(QStringLiteral("import [") + sIsin + QStringLiteral("]: ") + s);
    ActivityMessageP(s);
  };
}

// The shared activity state is reset first, then every item of the tree is requested by its ISIN.
// The iterator also visits nested items, not just top-level ones.
void TfmMain::RefreshP() {
  if (!frConfRate) return;
  THttpData::ActivityResetP();
  for (QTreeWidgetItemIterator it(frConfRate->tvw); *it; ++it) THttpData::IsinDataGetP(TfrConfRate::sItemIsinF(*it), false);
}

// Reached both from the HTTP layer's status hook and from the activity timer.
void TfmMain::StatusChangedP() {
  if (frConfRate) frConfRate->StatusRefreshP();
  ActivityRefreshP();
}

// Shows a message without the progress bar. The delayed hide only acts if the label still shows
// this text and no download is busy, so an older timer cannot hide a newer message or a running
// download.
void TfmMain::ActivityMessageP(const QString& sText) {
  lbActivity->setText(sText);
  lbActivity->setAccessibleName(sText);
  pbrActivity->hide();
  pnlActivity->show();
  QTimer::singleShot(5000, this, Guarded(this, [this, sText] {
                       if (lbActivity->text() == sText && !THttpData::ActivityF().fBusy) pnlActivity->hide();
                     }));
}

// While busy, the label counts the rate being fetched as iDone + 1, capped at iTotal: 3 of 5 done
// shows "4 of 5", and 5 of 5 shows "5 of 5". When the download is no longer busy, a zero iTotal
// means there is nothing to report. Otherwise the state is reset before the summary, so the next
// call returns early and the summary appears only once. With no failures, 1 rate gives "1 rate up
// to date" and 4 give "All 4 rates up to date"; 2 failures give "2 rates failed".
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
  ActivityMessageP(x.iFailed == 0 ? (x.iTotal == 1 ? QStringLiteral("1 rate up to date")
                                                  : QStringLiteral("All %1 rates up to date").arg(x.iTotal))
                   : x.iFailed == 1 ? QStringLiteral("1 rate failed \u2014 see the rate tree")
                                    : QStringLiteral("%1 rates failed \u2014 see the rate tree").arg(x.iFailed));
}

// An empty tree table opens the rate editor first, so the user can pick rates before any chart
// exists.
void TfmMain::tmInitTimer() {
  TfmKxFmMain::tmInitTimer();
  dmMain->tbQvnTree.Open();
  if (dmMain->tbQvnTree.RecordCount() > 0)
    acChart->Execute();
  else
    acConfRate->Execute();
}

// The period tool bar is shown only while the dual chart frame is the active one.
void TfmMain::SetFrameActive(TfrKx* xFr) {
  TfmKxFmMain::SetFrameActive(xFr);
  tbrChart->setVisible(FrameActive() && FrameActive() == frKxFrDual);
}

void TfmMain::acChartExecute() {
  // the editor's changes are stored before the charts are built from them;
  // when that fails the editor stays, with the changes, and says why
  if (frConfRate && !frConfRate->fTreeStoreF()) return;
  // The dual frame and both charts are created once. The stored period is read only then, so later
  // changes live in iPeriodMonths.
  const bool fNew = frKxFrDual == nullptr;
  InsertFrameP(frKxFrDual);
  if (fNew) {
    frChartAbs = TfrKx::Create<TfrChartAbs>(frKxFrDual);
    frChartRel = TfrKx::Create<TfrChartRel>(frKxFrDual);
    frKxFrDual->InitFrP(frChartAbs, frChartRel);
    frKxFrDual->acShowA->SetImageIndex(icoChartAbs);
    frKxFrDual->acShowB->SetImageIndex(icoChartRel);
    frKxFrDual->SetDualShowStage(dssBoth);
  }
  if (fChangedTree) {
    // a view the user has not changed follows the new set of rates
    const bool fFollow = fNew || frChartAbs->fPeriodViewF();
    frChartAbs->ChartInitP();
    frChartRel->ChartInitP();
    if (fNew) iPeriodMonths = iPeriodStoredF();
    if (fFollow) frChartAbs->PeriodSetP(iPeriodMonths);
    frChartAbs->StatusShowP(nullptr);
    frChartRel->StatusShowP(frChartAbs);
  }
  SetChangedTree(false);
  frKxFrDual->ShowP();
  // Only the action for the view that is not showing stays visible.
  acChart->setVisible(false);
  acConfRate->setVisible(true);
}

// fCloseRefused makes the refusal happen only once per window. A close that is not spontaneous,
// such as a programmatic one, is never refused, although the store is still tried.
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
  TfmKxFmMain::closeEvent(xEv);
}

void TfmMain::acConfRateExecute() {
  InsertFrameP(frConfRate);
  acChart->setVisible(true);
  acConfRate->setVisible(false);
}

// Runs through the tDataRefreshAll hook, possibly before any chart exists, so each frame is
// checked for null. The order matches acChartExecute: data, then period, then the absolute status,
// then the relative one.
void TfmMain::DataRefreshAllP() {
  // a view the user has not changed follows the new closes
  const bool fFollow = frChartAbs && frChartAbs->fPeriodViewF();
  if (frChartAbs) frChartAbs->SeriesDataUpdateP();
  if (frChartRel) frChartRel->ChartCalcP();
  if (fFollow) frChartAbs->PeriodSetP(iPeriodMonths);
  if (frChartAbs) frChartAbs->StatusShowP(nullptr);
  if (frChartRel) frChartRel->StatusShowP(frChartAbs);
}

void TfmMain::SetChangedTree(bool f) {
  LogP(QStringLiteral("ChangedTree=") + (f ? u'1' : u'0'));
  fChangedTree = f;
}

// Without charts, nothing is stored either. For example, (2, 0) sets 24 months and stores "24"
// under ChartPeriodMonths.
void TfmMain::PeriodSetP(int iYears, int iMonths) {
  if (!frChartAbs) return;  // no charts yet: nothing to set
  iPeriodMonths = iYears * 12 + iMonths;
  frChartAbs->PeriodSetP(iPeriodMonths);
  dmMain->ConfItemSetP(sConfPeriod, QString::number(iPeriodMonths));
}

// Accepts only the five tool bar periods. A missing item, another number such as 18, or text that
// toInt reads as 0 all fall back to 12.
int TfmMain::iPeriodStoredF() {
  QString s;
  const int i = dmMain->fConfItemFindF(sConfPeriod, &s) ? s.toInt() : 12;
  return (i == 3 || i == 6 || i == 12 || i == 24 || i == 60) ? i : 12;
}

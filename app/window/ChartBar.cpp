/*
 * Builds the chart tool bar's actions and ties them to the two chart frames, frChartAbs and
 * frChartRel. Either frame can be null before the charts exist, so most handlers return early when
 * it is. The currency choices and the percent-chart measures each form an exclusive QActionGroup,
 * offered through a drop-down button whose words are rewritten from the charts' state after every
 * change. The period is kept as a count of months, saved to dmMain's configuration when chosen and
 * read back by PeriodRestoreP. Each kind of export dialog is created once and reused, and tests
 * can answer it through OnAskExport.
 */
#include "ChartBar.h"
#include "ChartAbs.h"
#include "ChartRel.h"
#include "DataMain.h"
#include "FxData.h"
#include "Resource.h"
#include <QActionGroup>
#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QMenu>

// The configuration item that remembers the chosen period in months.
const QString TChartBar::sConfPeriod = QStringLiteral("ChartPeriodMonths");

// Each button's minimum size is set after addAction, because widgetForAction only returns the
// button that addAction has created. The overflow button is looked up by the object name Qt gives
// it.
QToolBar* ToolBarF(QWidget* xParent, const char* sName, const QList<TAction*>& xActions, QSize xButton) {
  auto x = new QToolBar(xParent);
  x->setObjectName(QString::fromLatin1(sName));
  x->setIconSize(QSize(32, 32));
  x->setToolButtonStyle(Qt::ToolButtonIconOnly);
  for (TAction* a : xActions) {
    x->addAction(a);
    if (auto b = qobject_cast<QToolButton*>(x->widgetForAction(a))) b->setMinimumSize(xButton);
  }
  // the button that shows what a narrow window has no room for
  if (auto b = x->findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button"))) b->setAccessibleName(QStringLiteral("More tools"));
  return x;
}

namespace {
// A tool bar button that says its choice in words and drops its choices down.
QToolButton* DropDownF(QToolBar* xBar, const char* sName, const QString& sAccessible, const QString& sTip, const QList<QAction*>& xChoices) {
  // InstantPopup makes a press open the menu straight away, with no default action behind the
  // button. The menu is a child of the button, so it goes when the button does. The caller sets
  // the button's text afterwards.
  auto b = new QToolButton(xBar);
  b->setObjectName(QString::fromLatin1(sName));
  b->setAccessibleName(sAccessible);
  b->setToolTip(sTip);
  b->setPopupMode(QToolButton::InstantPopup);
  b->setToolButtonStyle(Qt::ToolButtonTextOnly);
  b->setMinimumHeight(38);
  auto m = new QMenu(b);
  m->addActions(xChoices);
  b->setMenu(m);
  return b;
}
}  // namespace

// The actions are created first and the tool bar after them. ShowInButtonP and RollingButtonP
// write into btnShowIn and btnRolling, so both are called only after DropDownF has made those
// buttons.
TChartBar::TChartBar(QWidget* xWindow_, TActionList* al, TAction* acRefresh) : QObject(xWindow_), xWindow(xWindow_) {
  auto ac = [al](const char* sName, const char* sText, const char* sHint) {
    return new TAction(al, QString::fromLatin1(sName), QString::fromLatin1(sText), QString::fromLatin1(sHint));
  };
  acX5Y = ac("acX5Y", "5 years", "5 years");
  acX2Y = ac("acX2Y", "2 years", "2 years");
  acX1Y = ac("acX1Y", "1 year", "1 year");
  acX6M = ac("acX6M", "6 month", "6 month");
  acX3M = ac("acX3M", "3 month", "3 month");
  acLogScale = ac("acLogScale", "Log scale", "log scale");
  acLogScale->setCheckable(true);
  acLogScale->OnExecute = [this] { LogScaleP(acLogScale->isChecked()); };
  acTotalReturn = ac("acTotalReturn", "Total return", "total return");
  acTotalReturn->setCheckable(true);
  acTotalReturn->OnExecute = [this] { TotalReturnP(acTotalReturn->isChecked()); };
  acTotalReturn->SetHelpP(QStringLiteral("Lines with dividends worked in (adjusted closes), where the sources give them"),
                          QKeySequence(Qt::CTRL | Qt::Key_T));
  acTotalReturn->setIconText(QStringLiteral("Total return"));  // the button's words; the tip has the rest
  auto xShowInGroup = new QActionGroup(this);
  // There is one checkable action per choice. The empty code means each rate's own currency; its
  // object name ends in "Own" instead of a code, and it starts checked.
  for (const QString& sCode : ShowInChoicesF()) {
    const QString sText = sCode.isEmpty() ? QStringLiteral("Show in own currency") : QStringLiteral("Show in ") + sCode;
    auto a = new TAction(al, QStringLiteral("acShowIn") + (sCode.isEmpty() ? QStringLiteral("Own") : sCode), sText, sText.toLower());
    a->setCheckable(true);
    a->setChecked(sCode.isEmpty());
    a->SetHelpP(sCode.isEmpty() ? QStringLiteral("Every rate in the currency it is quoted in")
                                : QStringLiteral("Every rate in %1, with the euro reference rates of each day").arg(sCode));
    a->OnExecute = [this, sCode] { ShowInP(sCode); };
    xShowInGroup->addAction(a);
    xShowIn.insert(sCode, a);
  }
  auto xRollingGroup = new QActionGroup(this);
  // Only 0, the change since the reference day, starts checked. For iYears 3 the text is "Rolling
  // 3-year return p.a." and the help ends "over the 3 years before it, a year". For iYears 1 it is
  // "Rolling 1-year return" and "over the year before it".
  for (int iYears : TfrChartRel::RollingChoicesF()) {
    const QString sText = iYears == 0   ? QStringLiteral("Change since the reference day")
                          : iYears == 1 ? QStringLiteral("Rolling 1-year return")
                                        : QStringLiteral("Rolling %1-year return p.a.").arg(iYears);
    auto a = new TAction(al, QStringLiteral("acRolling%1").arg(iYears), sText, sText.toLower());
    a->setCheckable(true);
    a->setChecked(iYears == 0);
    a->SetHelpP(iYears == 0 ? QStringLiteral("The percent chart: each line's change since the green reference cursor's day")
                            : QStringLiteral("The percent chart: each day's return over the %1 before it%2")
                                  .arg(iYears == 1 ? QStringLiteral("year") : QStringLiteral("%1 years").arg(iYears),
                                       iYears == 1 ? QString() : QStringLiteral(", a year")));
    a->OnExecute = [this, iYears] { RollingP(iYears); };
    xRollingGroup->addAction(a);
    xRolling.insert(iYears, a);
  }

  acZoomReset = ac("acZoomReset", "Reset zoom", "reset zoom");
  acZoomReset->OnExecute = [] {
    if (frChartAbs) frChartAbs->ZoomResetP();
  };
  acExportCharts = ac("acExportCharts", "Export charts...", "export charts");
  acExportCharts->OnExecute = [this] { ExportP(TfmExport::ekCharts); };
  acExportData = ac("acExportData", "Export data...", "export data");
  acExportData->OnExecute = [this] { ExportP(TfmExport::ekData); };

  acCopy = ac("acCopy", "Copy", "copy");
  // This does nothing until the absolute chart exists.
  acCopy->OnExecute = [this] {
    if (!frChartAbs) return;
    QGuiApplication::clipboard()->setText(sLegendTsvF());
    // a copy shows nothing by itself: the bar says what is on the clipboard
    const int n = frChartAbs->SeriesCount() - 1;
    Message(n == 1 ? QStringLiteral("Legends copied: 1 rate") : QStringLiteral("Legends copied: %1 rates").arg(n));
  };
  const QList<std::pair<TAction*, const char*>> xIcons = {{acLogScale, "log-scale"}, {acZoomReset, "zoom-reset"},
                                                          {acExportCharts, "export-charts"}, {acExportData, "export-data"},
                                                          {acCopy, "copy"}};
  // Only these five actions get pictures. Total return, the period buttons and the two drop-downs
  // show words instead.
  for (const auto& [a, sIcon] : xIcons) a->setIcon(TfmRes::IconF(QString::fromLatin1(sIcon)));
  // The period actions are checkable but are not in a group. PeriodButtonsRefreshP checks at most
  // one of them, because each stands for a different number of months.
  for (TAction* a : {acX5Y, acX2Y, acX1Y, acX6M, acX3M}) a->setCheckable(true);
  acX5Y->OnExecute = [this] { PeriodSetP(5, 0); };
  acX2Y->OnExecute = [this] { PeriodSetP(2, 0); };
  acX1Y->OnExecute = [this] { PeriodSetP(1, 0); };
  acX6M->OnExecute = [this] { PeriodSetP(0, 6); };
  acX3M->OnExecute = [this] { PeriodSetP(0, 3); };
  acX3M->SetHelpP(QStringLiteral("Show 3 months"), QKeySequence(Qt::ALT | Qt::Key_1));
  acX6M->SetHelpP(QStringLiteral("Show 6 months"), QKeySequence(Qt::ALT | Qt::Key_2));
  acX1Y->SetHelpP(QStringLiteral("Show 1 year"), QKeySequence(Qt::ALT | Qt::Key_3));
  acX2Y->SetHelpP(QStringLiteral("Show 2 years"), QKeySequence(Qt::ALT | Qt::Key_4));
  acX5Y->SetHelpP(QStringLiteral("Show 5 years"), QKeySequence(Qt::ALT | Qt::Key_5));
  acLogScale->SetHelpP(QStringLiteral("Prices on a log scale"), QKeySequence(Qt::CTRL | Qt::Key_L));
  acZoomReset->SetHelpP(QStringLiteral("Back to the whole period"), QKeySequence(Qt::CTRL | Qt::Key_0));
  acExportCharts->SetHelpP(QStringLiteral("Save both charts as a picture (PNG, SVG or PDF)"), QKeySequence(Qt::CTRL | Qt::Key_E));
  acExportData->SetHelpP(QStringLiteral("Save the closes and changes as a CSV file"),
                         QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E));
  acCopy->SetHelpP(QStringLiteral("Copy the legends as a table"), QKeySequence::Copy);

  // acTotalReturn and both drop-downs are inserted before acX5Y afterwards, so they sit between
  // acCopy and the period buttons.
  tbrChart = ToolBarF(xWindow, "tbrChart",
                      {acRefresh, acLogScale, acZoomReset, acExportCharts, acExportData, acCopy, acX5Y, acX2Y, acX1Y, acX6M, acX3M},
                      QSize(33, 38));
  // no picture says "total return": the button says it in words
  tbrChart->insertAction(acX5Y, acTotalReturn);
  if (auto b = qobject_cast<QToolButton*>(tbrChart->widgetForAction(acTotalReturn))) {
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    b->setMinimumHeight(38);
  }
  // the currency in words, its choices dropped down
  QList<QAction*> xShowInChoices;
  for (const QString& sCode : ShowInChoicesF()) xShowInChoices << xShowIn.value(sCode);
  btnShowIn = DropDownF(tbrChart, "btnShowIn", QStringLiteral("Show in"), QStringLiteral("Show every rate in one currency"), xShowInChoices);
  tbrChart->insertWidget(acX5Y, btnShowIn);
  ShowInButtonP();
  // the percent chart's measure in words, its choices dropped down
  QList<QAction*> xRollingChoices;
  for (int iYears : TfrChartRel::RollingChoicesF()) xRollingChoices << xRolling.value(iYears);
  btnRolling = DropDownF(tbrChart, "btnRolling", QStringLiteral("Percent chart shows"),
                         QStringLiteral("The change since the reference day, or a rolling return"), xRollingChoices);
  tbrChart->insertWidget(acX5Y, btnRolling);
  RollingButtonP();
  // as wide as its widest words ("Own currency"): the buttons beside it stay put
  btnShowIn->setMinimumWidth(btnShowIn->sizeHint().width());
}

TChartBar::~TChartBar() = default;

const QStringList& TChartBar::ShowInChoicesF() {
  // The list is built once, on the first call. The empty string comes first, so "own currency"
  // heads both the menu and the group.
  static const QStringList x = QStringList{QString()} + ShowInCodesF();
  return x;
}

void TChartBar::PeriodSetP(int iYears, int iMonths) {
  if (!frChartAbs) return;  // no charts yet: nothing to set
  // For example, PeriodSetP(2, 0) gives 24 and PeriodSetP(0, 6) gives 6. The number is stored as
  // text, such as "24".
  iPeriodMonths = iYears * 12 + iMonths;
  frChartAbs->PeriodSetP(iPeriodMonths);
  dmMain->ConfItemSetP(sConfPeriod, QString::number(iPeriodMonths));
  PeriodButtonsRefreshP();
}

void TChartBar::PeriodButtonsRefreshP() {
  // When the chart is not showing a period view, every button ends up unchecked. Otherwise only
  // the button whose months equal iPeriodMonths is checked.
  const bool fPeriod = frChartAbs && frChartAbs->fPeriodViewF();
  const std::pair<TAction*, int> xButtons[] = {{acX5Y, 60}, {acX2Y, 24}, {acX1Y, 12}, {acX6M, 6}, {acX3M, 3}};
  for (const auto& [a, iMonths] : xButtons) {
    const bool f = fPeriod && iMonths == iPeriodMonths;
    if (a->isChecked() != f) a->setChecked(f);
  }
}

void TChartBar::PeriodRestoreP() {
  QString s;
  // A missing item gives 12. Text that does not parse gives 0, and an unlisted value such as 9 is
  // also replaced by 12. So a restored period always matches one of the five buttons.
  const int i = dmMain->fConfItemFindF(sConfPeriod, &s) ? s.toInt() : 12;
  iPeriodMonths = (i == 3 || i == 6 || i == 12 || i == 24 || i == 60) ? i : 12;
}

void TChartBar::TotalReturnP(bool fOn) {
  // The action is set before the null check, so it shows the request even before any chart exists.
  acTotalReturn->setChecked(fOn);
  if (!frChartAbs) return;
  frChartAbs->SetTotalReturn(fOn);
  ChoiceShownP();
}

// This sets the currency, rewrites the button and recomputes both charts, in that order.
void TChartBar::ShowInP(const QString& sCode) {
  if (!frChartAbs) return;
  frChartAbs->SetShowIn(sCode);
  ShowInButtonP();
  ChoiceShownP();
  // the exchange rates of the last days come as the quotes do
  if (!sCode.isEmpty()) TFxData::RefreshP();
}

void TChartBar::ShowInButtonP() {
  const QString sCode = frChartAbs ? frChartAbs->ShowIn() : QString();
  xShowIn.value(sCode)->setChecked(true);
  // For example, "Own currency ▾" or "In " followed by the code and the small down-pointing
  // triangle.
  btnShowIn->setText((sCode.isEmpty() ? QStringLiteral("Own currency") : QStringLiteral("In ") + sCode) + QStringLiteral(" \u25BE"));
}

void TChartBar::RollingP(int iYears) {
  if (!frChartRel) return;
  frChartRel->SetRollingYearsP(iYears);
  RollingButtonP();
  if (OnViewChange) OnViewChange();
}

void TChartBar::RollingButtonP() {
  const int iYears = frChartRel ? frChartRel->RollingYears() : 0;
  xRolling.value(iYears)->setChecked(true);
  // For example, 0 gives "Change ▾" and 3 gives "Rolling 3y ▾".
  btnRolling->setText((iYears == 0 ? QStringLiteral("Change") : QStringLiteral("Rolling %1y").arg(iYears)) + QStringLiteral(" \u25BE"));
}

void TChartBar::ChoiceShownP() {
  // dmMain is held in a TConnectScope while the absolute series are refreshed, the percent chart
  // is recalculated and the legend is refitted.
  const TConnectScope xScope(*dmMain);
  frChartAbs->SeriesDataUpdateP();
  frChartRel->ChartCalcP();
  frChartAbs->LegendFitP();  // room for the rows that say "price only"
  if (OnViewChange) OnViewChange();
}

void TChartBar::LogScaleP(bool fOn) {
  if (!frChartAbs) return;
  QString sWhy;
  const bool fDone = frChartAbs->SetLogScaleF(fOn, &sWhy);
  // The button is checked from the chart's actual state, so a refused switch leaves it showing the
  // scale that is still in use. Only then is the reason raised as an EOwnDialog.
  acLogScale->setChecked(frChartAbs->LogScale());
  if (!fDone) throw EOwnDialog(sWhy);
}

TfmExport* TChartBar::ExportDialogF(TfmExport::TKind eKind) {
  // This is a reference into the slot for this kind, so the dialog made here stays there for later
  // calls. FormCreate runs only once, when the dialog is first made.
  std::unique_ptr<TfmExport>& x = xExportDialogs[eKind];
  if (!x) {
    x = std::make_unique<TfmExport>(xWindow, eKind);
    x->FormCreate();
    // the dialog closes only once the file is written: a failure is shown
    // over it, with everything typed still there to be mended
    x->OnOk = [this, d = x.get()] {
      d->ExportP();
      Message(QStringLiteral("Saved ") + QDir::toNativeSeparators(d->edFile->text().trimmed()));
    };
  }
  return x.get();
}

void TChartBar::ExportP(TfmExport::TKind eKind) {
  if (!frChartAbs) return;
  TfmExport* xDlg = ExportDialogF(eKind);
  // The file field gets focus whether the dialog is shown to a person or filled in by a test.
  xDlg->FileFieldFocusP();
  if (!OnAskExport) {
    xDlg->ShowModal();
    return;
  }
  // The modal result is reset before the hook runs, so an earlier OK does not carry over. A true
  // answer then presses OK just as a click would.
  xDlg->SetModalResult(mrNone);
  if (OnAskExport(xDlg)) xDlg->btnOk->click();
}

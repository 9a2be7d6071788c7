#pragma once
// The chart view's tool bar and what its controls do to both charts: log
// scale, zoom reset, exports, copy of the legends, total return, the
// currency everything is shown in, and the period buttons.
#include "Actions.h"
#include "ChartExport.h"
#include <QMap>
#include <QToolBar>
#include <QToolButton>
#include <functional>
#include <memory>

// A tool bar of actions, each button at least xButton big; its overflow
// button has an accessible name.
QToolBar* ToolBarF(QWidget* xParent, const char* sName, const QList<TAction*>& xActions, QSize xButton);

class TChartBar : public QObject {
  Q_OBJECT
public:
  // The bar shows acRefresh first; xWindow owns the bar and its dialogs.
  TChartBar(QWidget* xWindow, TActionList* al, TAction* acRefresh);
  ~TChartBar() override;

  QToolBar* tbrChart;
  TAction* acX5Y;
  TAction* acX2Y;
  TAction* acX1Y;
  TAction* acX6M;
  TAction* acX3M;
  TAction* acLogScale;
  TAction* acTotalReturn;
  // "Show in": own currency (empty) or one of ShowInCodesF, each an action
  // of the View menu and of the tool bar's drop-down button.
  QMap<QString, TAction*> xShowIn;
  QToolButton* btnShowIn;
  // What the percent chart shows: the change since the reference day (0) or
  // a rolling return over 1, 3 or 5 years, each an action of the View menu
  // and of the tool bar's drop-down button.
  QMap<int, TAction*> xRolling;
  QToolButton* btnRolling;
  TAction* acZoomReset;
  TAction* acExportCharts;
  TAction* acExportData;
  TAction* acCopy;
  // What "Show in" offers: each rate's own currency (empty), then the codes.
  static const QStringList& ShowInChoicesF();

  // Both charts to the last iYears years and iMonths months of stored
  // closes; the choice is remembered for the next start.
  void PeriodSetP(int iYears, int iMonths);
  int PeriodMonths() const { return iPeriodMonths; }
  // The period remembered from the last run (a year when none or an odd one is).
  void PeriodRestoreP();
  static const QString sConfPeriod;
  // The button of the period shown is checked; a zoom or a cursor moved
  // away from the period's days leaves none checked.
  void PeriodButtonsRefreshP();
  // Shows every rate in that currency (empty: each in its own) and keeps the choice.
  void ShowInP(const QString& sCode);
  // The button's words and the checked choice follow the charts'.
  void ShowInButtonP();
  void TotalReturnP(bool fOn);
  void RollingP(int iYears);
  // The button's words and the checked choice follow the percent chart's.
  void RollingButtonP();
  void LogScaleP(bool fOn);

  // Fills in the export dialog instead of a person (tests): true presses
  // OK, false leaves the dialog as it is.
  static inline std::function<bool(TfmExport*)> OnAskExport;
  // Each export dialog lives on, so that a second opening shows what was
  // typed into the first.
  TfmExport* ExportDialogF(TfmExport::TKind eKind);

  // A message for the window's bottom bar; a change of the view to keep.
  std::function<void(const QString&)> OnMessage;
  std::function<void()> OnViewChange;

private:
  void ChoiceShownP();  // both charts again after total return or the currency changed
  void ExportP(TfmExport::TKind eKind);
  void Message(const QString& s) {
    if (OnMessage) OnMessage(s);
  }
  QWidget* xWindow;
  int iPeriodMonths = 12;
  std::unique_ptr<TfmExport> xExportDialogs[2];
};

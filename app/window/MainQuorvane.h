#pragma once
// The main window: switches between the rate tree editor and the two-pane
// chart view, offers the period buttons, rebuilds the charts after the tree
// changed and refreshes them after every download.
#include "KxFmMain.h"
#include "ChartExport.h"
#include "KxFrDual.h"
#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <QToolBar>

class TfmMain : public TfmKxFmMain {
  Q_OBJECT
public:
  explicit TfmMain(QWidget* xOwner = nullptr);
  ~TfmMain() override;
  void InitP() override;
  void SetFrameActive(TfrKx* xFr) override;
  void DataRefreshAllP();
  bool ChangedTree() const { return fChangedTree; }
  void SetChangedTree(bool f);
  // Both charts to the last iYears years and iMonths months of stored
  // closes; the choice is remembered for the next start.
  void PeriodSetP(int iYears, int iMonths);
  int PeriodMonths() const { return iPeriodMonths; }
  static const QString sConfPeriod;
  // The configuration items of the rest of the chart view a user gets back
  // at the next start: panes, log scale, unticked lines, legend.
  static const QString sConfPanes, sConfLogScale, sConfHiddenAbs, sConfHiddenRel, sConfLegendWidth, sConfLegendColumns,
      sConfColours, sConfGeometry;
  // The window's place and size for a screen's free area: the wanted one
  // (remembered from the last run; invalid: none) shrunk and moved onto it.
  static QRect GeometryFittedF(const QRect& xWanted, const QRect& xAvail);
  // Writes the view's state now (changes are written a moment after they
  // happen, and when the window closes).
  void ViewStateSaveP();
  // Fills in the export dialog instead of a person (tests): true presses
  // OK, false leaves the dialog as it is.
  static inline std::function<bool(TfmExport*)> OnAskExport;
  // Each export dialog lives on, so that a second opening shows what was
  // typed into the first.
  TfmExport* ExportDialogF(TfmExport::TKind eKind);

  QToolBar* tbrMain;
  QToolBar* tbrChart;
  QToolBar* ToolBar1;
  QMenu* mnuPanes;
  TAction* acChart;
  TAction* acConfRate;
  TAction* acX5Y;
  TAction* acX2Y;
  TAction* acX1Y;
  TAction* acX6M;
  TAction* acX3M;
  TAction* acRefresh;
  TAction* acLogScale;
  TAction* acTotalReturn;
  // "Show in": own currency (empty) or one of ShowInCodesF, each an action
  // of the View menu and of the tool bar's drop-down button.
  QMap<QString, TAction*> xShowIn;
  QToolButton* btnShowIn;
  // Shows every rate in that currency (empty: each in its own) and keeps the choice.
  void ShowInP(const QString& sCode);
  TAction* acZoomReset;
  TAction* acExportCharts;
  TAction* acExportData;
  TAction* acCopy;
  TAction* acSources;
  TAction* acCheckQuotes;
  TAction* acImportFx;
  static inline std::function<QString()> OnAskFxFile;  // tests name the file here
  // The activity bar at the bottom: what the downloads are doing, never modal.
  QWidget* pnlActivity;
  QLabel* lbActivity;
  QProgressBar* pbrActivity;
  // Runs the due check for every rate of the tree again (F5).
  void RefreshP();
  // Shows a message in the activity bar for a few seconds.
  // A message in the bottom bar for 5 s; a failure summary stays (or comes
  // back after other messages) until the user has looked at the tree, by a
  // click on it or by showing the tree.
  void ActivityMessageP(const QString& sText);
  static inline int iMessageMs = 5000;  // how long a message stays (tests shorten it)
  void FailureSummaryP(int iFailed);
  TfrKxFrDual* frKxFrDual = nullptr;

protected:
  bool eventFilter(QObject* xWatched, QEvent* xEv) override;
  void tmInitTimer() override;
  void closeEvent(QCloseEvent* xEv) override;

private:
  void acChartExecute();
  void acConfRateExecute();
  void MenuBuildP();
  void MenuPanesFillP();
  int iPeriodStoredF();
  void ActivityRefreshP();
  void StatusChangedP();
  void LogScaleP(bool fOn);
  void TotalReturnP(bool fOn);
  void ChoiceShownP();  // both charts again after total return or the currency changed
  void ShowInButtonP();
  void ExportP(TfmExport::TKind eKind);
  void ViewStateLoadP();
  void ViewChangedP();
  void GeometryRestoreP();
  void PeriodButtonsRefreshP();
  void GeometrySaveP();
  QTimer* tmActivity;
  QTimer* tmViewSave;
  QHash<QString, QString> xViewSaved;  // what the items hold, so only changes are written
  bool fChangedTree = true;
  int iPeriodMonths = 12;
  bool fCloseRefused = false;
  bool fLogScaleStored = false;
  static const QString sConfTotalReturn;
  static const QString sConfShowIn;
  QString sFailureSummary;  // shown until seen
  void ActivityTextP(const QString& sText);
  void FailureSummarySeenP();
  std::unique_ptr<TfmExport> xExportDialogs[2];
};

extern TfmMain* fmMain;

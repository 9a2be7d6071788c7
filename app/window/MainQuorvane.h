#pragma once
// The main window: switches between the rate tree editor and the two-pane
// chart view with its tool bar, rebuilds the charts after the tree changed,
// refreshes them after every download, and keeps the view for the next start.
#include "KxFmMain.h"
#include "ChartBar.h"
#include "ViewState.h"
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
  // The configuration item of the window's place and size.
  static const QString sConfGeometry;
  // The window's place and size for a screen's free area: the wanted one
  // (remembered from the last run; invalid: none) shrunk and moved onto it.
  static QRect GeometryFittedF(const QRect& xWanted, const QRect& xAvail);
  // Writes the view's state now (changes are written a moment after they
  // happen, and when the window closes).
  void ViewStateSaveP();

  QToolBar* tbrMain;
  QToolBar* ToolBar1;
  QMenu* mnuPanes;
  // The rate the percent legend's Beta, Correl. and "vs. bench." are against (0: none).
  void BenchmarkSetP(int iRate);
  TAction* acChart;
  TAction* acConfRate;
  TAction* acRefresh;
  // The chart view's tool bar: period, scale, total return, currency, exports.
  TChartBar* xChartBar;  // a child of the window
  TAction* acSources;
  TAction* acGuide;  // the user guide (F1)
  TAction* acRiskFree;
  TAction* acCorrelations;  // windows of figure tables that follow the charts
  TAction* acYearReturns;  // the rate the Sharpe and Sortino ratios are over
  // Asks for the risk-free rate (a dialog unless replaced: tests).
  std::function<double(bool* pOk)> OnAskRiskFree;
  TAction* acCheckQuotes;
  TAction* acImportFx;
  static inline std::function<QString()> OnAskFxFile;  // tests name the file here
  // The activity bar at the bottom: what the downloads are doing, never modal.
  QWidget* pnlActivity;
  QLabel* lbActivity;
  QLabel* lbDemo;  // shown once a source said its quotes are made up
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
  void ActivityRefreshP();
  void StatusChangedP();
  void ViewStateLoadP();
  void BenchmarkMenuFillP(QMenu* xMenu);
  void ViewChangedP();
  void GeometryRestoreP();
  void GeometrySaveP();
  QTimer* tmActivity;
  QTimer* tmViewSave;
  TViewState xViewState;
  bool fChangedTree = true;
  bool fPickerFromCharts = false;  // where Esc in the picker goes back to
  bool fCloseRefused = false;
  QString sFailureSummary;  // shown until seen
  void ActivityTextP(const QString& sText);
  void FailureSummarySeenP();
};

extern TfmMain* fmMain;

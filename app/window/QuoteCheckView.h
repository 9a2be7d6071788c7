#pragma once
// The "Check quotes" window: the check of every rate of the tree as a
// table, exported as CSV; a row's context menu reads its rate's whole
// history again.
#include "KxDlg.h"
#include "QuoteCheck.h"
#include <QAction>
#include <QTableWidget>
#include <functional>

class TfmQuoteCheck : public TfmKxDlg {
  Q_OBJECT
public:
  // xIsins: the tree's rates, in its order.
  TfmQuoteCheck(QWidget* xOwner, const QStringList& xIsins);
  void FormCreate() override;

  // Checks the rates and shows the window (tests replace the person).
  static void ExecP(QWidget* xOwner, const QStringList& xIsins);
  static inline std::function<void(TfmQuoteCheck*)> OnAsk;
  // Where "Export CSV..." writes (tests answer without a file dialog).
  static inline std::function<QString()> OnAskExportFile;

  void ExportP(const QString& sFile) const;

  QTableWidget* sgdCheck;
  QPushButton* btnExport;
  QAction* acReload;  // "Reload whole history" of the row's rate
  std::vector<TQuoteCheckRow> vRows;
};

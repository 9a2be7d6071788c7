/*
 * Builds the "Check quotes" dialog. The constructor runs QuoteCheckF once over the given ISINs,
 * keeps the result in vRows and fills a read-only, single-selection table from it. The reload
 * action and the CSV export both work from vRows by row index, so they act on the rows as they
 * were checked. ExecP builds the dialog and calls FormCreate, then either hands it to OnAsk or
 * shows it modally; the dialog is destroyed when ExecP returns.
 */
#include "QuoteCheckView.h"
#include "ChartExport.h"
#include "DataMain.h"
#include "HttpData.h"
#include "KxLog.h"
#include <QFileDialog>
#include <QHeaderView>
#include <QStandardPaths>

TfmQuoteCheck::TfmQuoteCheck(QWidget* xOwner, const QStringList& xIsins) : TfmKxDlg(xOwner) {
  setObjectName(QStringLiteral("fmQuoteCheck"));
  {
    AssertP(dmMain != nullptr, QStringLiteral("dmMain unassigned"));
    const TConnectScope xScope(*dmMain);
    // The check is taken once, for today's Date(), inside the connection scope. The table never
    // reads it again, so vRows stays the data behind every row index used below.
    vRows = QuoteCheckF(dmMain->dbConnection, xIsins, Date());
  }
  // The column count comes from QuoteCheckColumnsF, while the loop places only as many cells per
  // row as QuoteCheckCellsF returns; a row with fewer cells leaves its last columns empty.
  sgdCheck = new QTableWidget(static_cast<int>(vRows.size()), static_cast<int>(QuoteCheckColumnsF().size()), this);
  sgdCheck->setObjectName(QStringLiteral("sgdCheck"));
  sgdCheck->setAccessibleName(QStringLiteral("Check of the quotes"));
  sgdCheck->setHorizontalHeaderLabels(QuoteCheckColumnsF());
  sgdCheck->setEditTriggers(QAbstractItemView::NoEditTriggers);
  sgdCheck->setSelectionBehavior(QAbstractItemView::SelectRows);
  sgdCheck->setSelectionMode(QAbstractItemView::SingleSelection);
  sgdCheck->verticalHeader()->hide();
  for (int r = 0; r < static_cast<int>(vRows.size()); ++r) {
    const QStringList xCells = QuoteCheckCellsF(vRows[static_cast<size_t>(r)]);
    for (int c = 0; c < xCells.size(); ++c) {
      auto x = new QTableWidgetItem(xCells[c]);
      x->setToolTip(xCells[c]);
      sgdCheck->setItem(r, c, x);
    }
  }
  sgdCheck->resizeColumnsToContents();
  // Selecting the first row up front lets the reload act without a click first. With no rows the
  // current row stays -1 and the action refuses.
  if (!vRows.empty()) sgdCheck->setCurrentCell(0, 0);
  acReload = new QAction(QStringLiteral("Reload whole history"), sgdCheck);
  acReload->setObjectName(QStringLiteral("acReload"));
  acReload->setToolTip(QStringLiteral("Read this rate's whole history again: what the source says now replaces the stored closes"));
  connect(acReload, &QAction::triggered, this, [this] {
    Guard(this, [this] {
      const int r = sgdCheck->currentRow();
      // currentRow is -1 when nothing is selected; this bounds check covers that and keeps vRows
      // from being indexed out of range.
      if (r < 0 || r >= static_cast<int>(vRows.size())) throw EOwnDialog(QStringLiteral("Select the rate whose whole history to reload."));
      LogP(QStringLiteral("Check quotes: reload whole history [") + vRows[static_cast<size_t>(r)].sIsin + u']');
      // Only the row's ISIN is passed on; the table's rows are not checked again afterwards.
      THttpData::WholeHistoryGetP(vRows[static_cast<size_t>(r)].sIsin);
    });
  });
  sgdCheck->setContextMenuPolicy(Qt::ActionsContextMenu);
  sgdCheck->addAction(acReload);
  xBody->insertWidget(0, sgdCheck, 1);
  // As an ActionRole button it sits among the dialog's buttons but does not close the dialog when
  // clicked.
  btnExport = bbxButtons->addButton(QStringLiteral("Export CSV..."), QDialogButtonBox::ActionRole);
  btnExport->setObjectName(QStringLiteral("btnExport"));
  btnExport->setAccessibleName(QStringLiteral("Export CSV"));
  connect(btnExport, &QPushButton::clicked, this, [this] {
    Guard(this, [this] {
      // When OnAskExportFile is set it replaces the save dialog; otherwise the proposal is
      // quote-check.csv in the home folder.
      const QString sFile = OnAskExportFile ? OnAskExportFile()
                                            : QFileDialog::getSaveFileName(this, QStringLiteral("Export the check"),
                                                                           QStandardPaths::writableLocation(QStandardPaths::HomeLocation) +
                                                                               QStringLiteral("/quote-check.csv"),
                                                                           QStringLiteral("CSV files (*.csv)"));
      // An empty name means the dialog was cancelled, and nothing is written.
      if (!sFile.isEmpty()) ExportP(sFile);
    });
  });
  // The window only shows results, so there is nothing to cancel: OK becomes Close.
  btnCancel->hide();
  btnOk->setText(QStringLiteral("Close"));
  resize(1100, 420);
}

void TfmQuoteCheck::FormCreate() {
  TfmKxDlg::FormCreate();
  setWindowTitle(QStringLiteral("Check quotes"));
}

void TfmQuoteCheck::ExportP(const QString& sFile) const {
  // Writes from vRows rather than from the table items, so the CSV holds the rows as checked.
  CsvFileWriteP(sFile, sQuoteCheckCsvF(vRows));
  LogP(QStringLiteral("quote check exported to ") + sFile);
}

void TfmQuoteCheck::ExecP(QWidget* xOwner, const QStringList& xIsins) {
  // The unique_ptr owns the dialog for this call, so it is deleted once OnAsk returns or the modal
  // loop ends.
  auto xDlg = std::make_unique<TfmQuoteCheck>(xOwner, xIsins);
  xDlg->FormCreate();
  if (OnAsk)
    OnAsk(xDlg.get());
  else
    xDlg->ShowModal();
}

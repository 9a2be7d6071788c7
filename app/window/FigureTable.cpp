/*
 * Shows a table of figures in its own window and keeps it current with the charts.
 * TFigureTableModel holds one TFigureTable and turns each cell into text, alignment, a tooltip and
 * a background shade. TfmFigureTable builds the table through its fnCompute callback, then hands
 * it to the model and sets the caption and buttons to match. Windows are kept in a shared list
 * keyed by object name, so ShowF reuses an open one. ChartsChangedP restarts each visible window's
 * single-shot timer, so a burst of changes leads to one refresh. Copy and CSV export both read the
 * table the model currently holds.
 */
#include "FigureTable.h"
#include "Application.h"
#include "ChartExport.h"
#include "KxFileWrite.h"
#include "KxLog.h"
#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QPointer>
#include <QShortcut>
#include <QVBoxLayout>
#include <cmath>

namespace {
// A function-local static, so the list is created on first use; QPointer entries become null when
// their window is destroyed.
QList<QPointer<TfmFigureTable>>& OpenWindows() {
  static QList<QPointer<TfmFigureTable>> x;
  return x;
}
}  // namespace

void TFigureTableModel::SetTableP(TFigureTable x) {
  // The begin/end reset pair tells attached views to drop every cached row, column and header
  // before the new table's sizes apply.
  beginResetModel();
  xTable = std::move(x);
  endResetModel();
}

QVariant TFigureTableModel::data(const QModelIndex& x, int iRole) const {
  if (!x.isValid()) return {};
  const double v = xTable.ValueF(x.row(), x.column());
  switch (iRole) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
      return xTable.sShownF(x.row(), x.column());
    case Qt::TextAlignmentRole:
      return QVariant(Qt::AlignRight | Qt::AlignVCenter);
    case Qt::ToolTipRole: {
      // Tips are stored row by row, so the index is row times column count plus column: row 2,
      // column 1 of a three-column table gives 7. A shorter vTips falls back to the composed text
      // below.
      const size_t i = static_cast<size_t>(x.row()) * xTable.xColumns.size() + x.column();
      if (i < xTable.vTips.size()) return xTable.vTips[i];
      return QStringLiteral("%1 with %2: %3")
          .arg(xTable.xRows[x.row()], xTable.xColumns[x.column()], xTable.sShownF(x.row(), x.column()));
    }
    case Qt::BackgroundRole: {
      // A NaN cell gets no brush and shows the view's plain background.
      if (std::isnan(v)) return {};
      // red below 0, blue above, stronger with the size; translucent, so
      // the palette's text stays readable on a light and on a dark ground
      const double dShare = std::min(1.0, std::abs(v) / xTable.dFullColour);
      QColor c = v < 0 ? QColor(0xE0, 0x3C, 0x31) : QColor(0x2F, 0x7E, 0xD8);
      c.setAlphaF(0.08 + 0.5 * dShare);
      return QBrush(c);
    }
    default:
      return {};
  }
}

QVariant TFigureTableModel::headerData(int iSection, Qt::Orientation e, int iRole) const {
  // Tooltips on headers show the same name as the header text.
  if (iRole != Qt::DisplayRole && iRole != Qt::ToolTipRole) return {};
  const QStringList& x = e == Qt::Horizontal ? xTable.xColumns : xTable.xRows;
  // An out-of-range section yields an empty QVariant rather than indexing past the list.
  return iSection >= 0 && iSection < x.size() ? QVariant(x[iSection]) : QVariant();
}

TfmFigureTable::TfmFigureTable(QWidget* xOwner, const QString& sName, const QString& sTitle,
                               std::function<TFigureTable()> fnCompute_)
    : TfmKxFm(xOwner), fnCompute(std::move(fnCompute_)) {
  setObjectName(sName);
  setWindowFlags(Qt::Window);
  setWindowTitle(sTitle);
  auto xLay = new QVBoxLayout(this);
  lbCaption = new QLabel(this);
  lbCaption->setObjectName(QStringLiteral("lbCaption"));
  lbCaption->setWordWrap(true);
  lbCaption->setTextInteractionFlags(Qt::TextSelectableByMouse);
  xLay->addWidget(lbCaption);
  tvwFigures = new QTableView(this);
  tvwFigures->setObjectName(QStringLiteral("tvwFigures"));
  tvwFigures->setAccessibleName(sTitle);
  xModel = new TFigureTableModel(tvwFigures);
  tvwFigures->setModel(xModel);
  tvwFigures->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Columns start wide enough for a sample like "+888.8%" in the view's font, plus 16 pixels of
  // padding.
  tvwFigures->horizontalHeader()->setDefaultSectionSize(tvwFigures->fontMetrics().horizontalAdvance(QStringLiteral("+888.8%")) +
                                                        16);
  xLay->addWidget(tvwFigures, 1);
  auto xButtons = new QDialogButtonBox(this);
  btnCopy = xButtons->addButton(QStringLiteral("Copy"), QDialogButtonBox::ActionRole);
  btnCopy->setObjectName(QStringLiteral("btnCopy"));
  btnCopy->setToolTip(
      QStringLiteral("The whole table to the clipboard, tab-separated, every "
                     "value at full precision"));
  btnExport = xButtons->addButton(QStringLiteral("Export CSV..."), QDialogButtonBox::ActionRole);
  btnExport->setObjectName(QStringLiteral("btnExport"));
  btnExport->setToolTip(QStringLiteral("The whole table into a CSV file, every value at full precision"));
  QPushButton* btnClose = xButtons->addButton(QDialogButtonBox::Close);
  btnClose->setObjectName(QStringLiteral("btnClose"));
  xLay->addWidget(xButtons);
  // Each handler is wrapped in Guarded, as every other slot in this class is.
  connect(btnCopy, &QPushButton::clicked, this, Guarded(this, [this] { CopyP(); }));
  connect(btnExport, &QPushButton::clicked, this, Guarded(this, [this] { ExportP(); }));
  connect(btnClose, &QPushButton::clicked, this, Guarded(this, [this] { close(); }));
  auto xCopyKey = new QShortcut(QKeySequence::Copy, this);
  connect(xCopyKey, &QShortcut::activated, this, Guarded(this, [this] { CopyP(); }));
  // Single-shot, so repeated start() calls within 150 ms push the refresh back instead of queueing
  // several.
  tmRefresh = new QTimer(this);
  tmRefresh->setSingleShot(true);
  tmRefresh->setInterval(150);
  connect(tmRefresh, &QTimer::timeout, this, Guarded(this, [this] {
            // The window may have been hidden while the timer ran; a hidden window is refreshed
            // when ShowF shows it again.
            if (isVisible()) RefreshP();
          }));
  resize(760, 480);
}

TfmFigureTable* TfmFigureTable::ShowF(QWidget* xOwner, const QString& sName, const QString& sTitle,
                                      std::function<TFigureTable()> fnCompute) {
  QList<QPointer<TfmFigureTable>>& x = OpenWindows();
  // Drops entries for windows that have been destroyed, so the name search only sees live windows.
  x.removeAll(nullptr);
  TfmFigureTable* f = nullptr;
  for (TfmFigureTable* y : std::as_const(x))
    if (y->objectName() == sName) f = y;
  if (!f) {
    f = new TfmFigureTable(xOwner, sName, sTitle, std::move(fnCompute));
    x << f;
  }
  // The table is recomputed before showing, so a reused window never shows stale figures.
  f->RefreshP();
  f->show();
  f->raise();
  f->activateWindow();
  return f;
}

void TfmFigureTable::ChartsChangedP() {
  for (TfmFigureTable* f : std::as_const(OpenWindows()))
    if (f && f->isVisible()) f->tmRefresh->start();
}

void TfmFigureTable::RefreshP() {
  // Stops a pending timed refresh, since this call already computes the latest table.
  tmRefresh->stop();
  TFigureTable x = fnCompute();
  // the caption and the figures always change together: the words say what the
  // numbers are of
  lbCaption->setText(x.xRows.isEmpty() ? x.sEmpty : x.sCaption);
  lbCaption->setAccessibleName(lbCaption->text());
  // With no rows there is nothing to copy or export, so both buttons are disabled.
  btnCopy->setEnabled(!x.xRows.isEmpty());
  btnExport->setEnabled(!x.xRows.isEmpty());
  xModel->SetTableP(std::move(x));
}

void TfmFigureTable::CopyP() const {
  QApplication::clipboard()->setText(xModel->Table().sTextF(u'\t'));
  LogP(windowTitle() + QStringLiteral(" copied"));
}

void TfmFigureTable::ExportP() {
  // The proposed name is the window title with dots removed, inside the export folder: "Returns by
  // year" becomes "Returns by year.csv".
  const QString sProposed = QDir(TfmExport::sFolderProposedF()).filePath(windowTitle().remove(u'.') + QStringLiteral(".csv"));
  // OnAskFile, when set, replaces the file dialog and gets the proposed path.
  const QString sFile = OnAskFile ? OnAskFile(sProposed)
                                  : QFileDialog::getSaveFileName(this, QStringLiteral("Export ") + windowTitle(), sProposed,
                                                                 QStringLiteral("CSV files (*.csv)"));
  // An empty name means the dialog was cancelled, and nothing is written.
  if (sFile.isEmpty()) return;
  // the caption as the first line: what the figures are of travels with them
  CsvFileWriteP(sFile, sCsvFieldF(lbCaption->text()) + u'\n' + xModel->Table().sTextF(u','));
  LogP(windowTitle() + QStringLiteral(" exported to ") + sFile);
}

/*
 * Shows one ISIN's stored closes, each labelled with the download or import it came from, and lets
 * the user remove days, undo removals step by step, and delete the removed days from the database
 * only on OK. TQuoteTableModel keeps the rows in day order plus a stack of removal steps.
 * TfmQuoteTable drives the model from buttons and shortcuts. After every change, ShowP recomputes
 * the summary and which buttons are enabled. OnOk passes every removed day, across all steps not
 * undone, to THttpData::QuotesDeleteF, and OnCancelAsk asks before dropping them.
 */
#include "QuoteTable.h"
#include "DataMain.h"
#include "HttpData.h"
#include "KxConsole.h"
#include "KxLog.h"
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QShortcut>
#include <algorithm>
#include <cmath>
#include <limits>

// Replacing the rows also clears the undo steps, so days removed before a reload no longer count
// as pending deletions.
void TQuoteTableModel::SetRowsP(std::vector<TQuoteTableRow> v, QHash<qint64, QString> xOrigins_) {
  beginResetModel();
  vRows = std::move(v);
  xOrigins = std::move(xOrigins_);
  vSteps.clear();
  endResetModel();
}

// Origin 0 and an id missing from the map both read "not known", so days without an origin label
// still show words.
QString TQuoteTableModel::sOriginWordsF(qint64 i) const {
  return i == 0 ? QStringLiteral("not known") : xOrigins.value(i, QStringLiteral("not known"));
}

// Display and accessible text return the same words, so a screen reader hears what is shown; only
// the two number columns are right-aligned.
QVariant TQuoteTableModel::data(const QModelIndex& x, int iRole) const {
  if (!x.isValid() || x.row() >= rowCount()) return {};
  const TQuoteTableRow& r = Row(x.row());
  if (iRole == Qt::TextAlignmentRole)
    return x.column() == colClose || x.column() == colAdjClose ? QVariant(Qt::AlignRight | Qt::AlignVCenter) : QVariant();
  if (iRole != Qt::DisplayRole && iRole != Qt::AccessibleTextRole) return {};
  switch (x.column()) {
    case colDay:
      return DateToStr(r.dt);
    case colClose:
      // Twelve significant digits hides binary noise: a stored 12.34 shows as 12.34, not
      // 12.3399999999999999.
      return QString::number(r.dClose, 'g', 12);  // as stored, without the float's last digits
    case colAdjClose:
      // NaN marks an adjusted close that was never stored and shows as an empty cell.
      return std::isnan(r.dAdjClose) ? QString() : QString::number(r.dAdjClose, 'g', 12);
    case colOrigin:
      return sOriginWordsF(r.iOrigin);
    default:
      return {};
  }
}

QVariant TQuoteTableModel::headerData(int iSection, Qt::Orientation e, int iRole) const {
  if (e != Qt::Horizontal || (iRole != Qt::DisplayRole && iRole != Qt::AccessibleTextRole)) return {};
  static const QStringList xNames = {QStringLiteral("Day"), QStringLiteral("Close"), QStringLiteral("Adj. close"),
                                     QStringLiteral("Came from")};
  // QStringList::value gives an empty string for any section past the four names.
  return xNames.value(iSection);
}

// Sorting then removing duplicates removes a row listed twice only once. For example, {5,2,5,9}
// with 6 rows becomes {2,5,9}: 9 is skipped as out of range, then row 5 and row 2 are removed. One
// call is one undo step, and an empty step is not pushed.
void TQuoteTableModel::RemoveP(std::vector<int> vIndexes) {
  std::sort(vIndexes.begin(), vIndexes.end());
  vIndexes.erase(std::unique(vIndexes.begin(), vIndexes.end()), vIndexes.end());
  if (vIndexes.empty()) return;
  std::vector<TQuoteTableRow> vStep;
  // from the end, so that the indexes before stay valid
  for (auto it = vIndexes.rbegin(); it != vIndexes.rend(); ++it) {
    if (*it < 0 || *it >= rowCount()) continue;
    beginRemoveRows({}, *it, *it);
    vStep.push_back(vRows[static_cast<size_t>(*it)]);
    vRows.erase(vRows.begin() + *it);
    endRemoveRows();
  }
  if (!vStep.empty()) vSteps.push_back(std::move(vStep));
}

// The step's rows are appended and then everything is re-sorted by day, because the removed rows
// came from scattered positions. A model reset replaces per-row inserts for the same reason.
void TQuoteTableModel::UndoP() {
  if (vSteps.empty()) return;
  const std::vector<TQuoteTableRow> vStep = std::move(vSteps.back());
  vSteps.pop_back();
  beginResetModel();
  vRows.insert(vRows.end(), vStep.begin(), vStep.end());
  std::sort(vRows.begin(), vRows.end(), [](const TQuoteTableRow& a, const TQuoteTableRow& b) { return a.dt < b.dt; });
  endResetModel();
}

// This list is both what OnOk deletes and the pending count ShowP reports. Rows brought back by
// Undo are no longer in any step.
std::vector<TDateTime> TQuoteTableModel::RemovedDaysF() const {
  std::vector<TDateTime> v;
  for (const auto& xStep : vSteps)
    for (const TQuoteTableRow& r : xStep) v.push_back(r.dt);
  std::sort(v.begin(), v.end());
  return v;
}

TfmQuoteTable::TfmQuoteTable(QWidget* xOwner, const QString& sIsin_, const QString& sName_)
    : TfmKxDlg(xOwner), sIsin(sIsin_), sName(sName_) {
  setObjectName(QStringLiteral("fmQuoteTable"));
  xModel = new TQuoteTableModel(this);
  sgdQuotes = new QTableView(this);
  sgdQuotes->setObjectName(QStringLiteral("sgdQuotes"));
  sgdQuotes->setAccessibleName(QStringLiteral("Stored closes"));
  sgdQuotes->setModel(xModel);
  sgdQuotes->setSelectionBehavior(QAbstractItemView::SelectRows);
  sgdQuotes->setSelectionMode(QAbstractItemView::ExtendedSelection);
  sgdQuotes->setEditTriggers(QAbstractItemView::NoEditTriggers);
  sgdQuotes->verticalHeader()->hide();
  sgdQuotes->horizontalHeader()->setStretchLastSection(true);
  xBody->addWidget(sgdQuotes, 1);
  lbSummary = new QLabel(this);
  lbSummary->setObjectName(QStringLiteral("lbSummary"));
  lbSummary->setWordWrap(true);
  lbSummary->setContentsMargins(12, 4, 12, 4);
  xBody->addWidget(lbSummary);
  btnDelete = bbxButtons->addButton(QStringLiteral("Delete days"), QDialogButtonBox::ActionRole);
  btnDelete->setObjectName(QStringLiteral("btnDelete"));
  btnSameOrigin = bbxButtons->addButton(QStringLiteral("Select its import"), QDialogButtonBox::ActionRole);
  btnSameOrigin->setObjectName(QStringLiteral("btnSameOrigin"));
  btnSameOrigin->setToolTip(QStringLiteral("Select every day that came with the same download or import as the current row"));
  btnUndo = bbxButtons->addButton(QStringLiteral("Undo"), QDialogButtonBox::ActionRole);
  btnUndo->setObjectName(QStringLiteral("btnUndo"));
  for (QPushButton* b : {btnDelete, btnSameOrigin, btnUndo}) {
    b->setAccessibleName(b->text());
    b->setAutoDefault(false);
  }
  btnCancel->setText(QStringLiteral("Close"));
  btnCancel->setAccessibleName(btnCancel->text());
  btnOk->setText(QStringLiteral("Delete stored"));
  btnOk->setAccessibleName(btnOk->text());
  connect(btnDelete, &QPushButton::clicked, this, Guarded(this, [this] { DeleteSelectedP(); }));
  connect(btnSameOrigin, &QPushButton::clicked, this, Guarded(this, [this] { SelectSameOriginP(); }));
  connect(btnUndo, &QPushButton::clicked, this, Guarded(this, [this] { UndoP(); }));
  // The Delete key works only while the grid has focus; Undo is bound to the whole dialog.
  auto xDel = new QShortcut(QKeySequence::Delete, sgdQuotes, nullptr, nullptr, Qt::WidgetShortcut);
  connect(xDel, &QShortcut::activated, this, Guarded(this, [this] { DeleteSelectedP(); }));
  auto xUndo = new QShortcut(QKeySequence::Undo, this);
  connect(xUndo, &QShortcut::activated, this, Guarded(this, [this] { UndoP(); }));
  // Every selection change refreshes the selected count and the enabled state of Delete and Select
  // its import.
  connect(sgdQuotes->selectionModel(), &QItemSelectionModel::selectionChanged, this, Guarded(this, [this] { ShowP(); }));
  // The database is touched only when at least one removed day is pending.
  OnOk = [this] {
    const std::vector<TDateTime> vDays = xModel->RemovedDaysF();
    if (!vDays.empty()) THttpData::QuotesDeleteF(sIsin, vDays);
  };
  // Returning true lets the dialog close. With pending removals the user must confirm; for
  // example, n=1 asks "1 deleted day is not stored yet."
  OnCancelAsk = [this] {
    const size_t n = xModel->RemovedDaysF().size();
    return n == 0 || TApplication::fAskF(QStringLiteral("%1 deleted %2 not stored yet. Drop the deletions?")
                                             .arg(n)
                                             .arg(n == 1 ? QStringLiteral("day is") : QStringLiteral("days are")),
                                         QStringLiteral("Drop them"), QStringLiteral("Go back"));
  };
  resize(620, 560);
}

void TfmQuoteTable::FormCreate() {
  TfmKxDlg::FormCreate();
  setWindowTitle(QStringLiteral("Stored quotes of %1 (%2)").arg(sName, sIsin));
  LoadP();
}

// The origin labels are read first, keyed by origin id. An import shows only the last path segment
// of its source, as "import of x.csv on <day>". A day that is not ISO text is shown raw.
void TfmQuoteTable::LoadP() {
  AssertP(dmMain != nullptr, QStringLiteral("dmMain unassigned"));
  const TConnectScope xScope(*dmMain);
  QHash<qint64, QString> xOrigins;
  {
    TSqlStatement q(dmMain->dbConnection, QStringLiteral("select o.Origin, o.Kind, o.Source, o.Day from QvnOrigin o join Rate r "
                                                         "on r.Rate = o.Rate where r.ISIN = :isin"));
    q.BindText(QStringLiteral("isin"), sIsin);
    while (q.Step()) {
      TDateTime dt = 0;
      const QString sDay = TryIsoToDateTime(q.Column(3).toString(), dt) ? DateToStr(dt) : q.Column(3).toString();
      const QString sKind = q.Column(1).toString();
      const QString sSource = q.Column(2).toString();
      xOrigins.insert(q.Column(0).toLongLong(), sKind == QStringLiteral("import")
                                                    ? QStringLiteral("import of %1 on %2").arg(sSource.section(u'/', -1), sDay)
                                                    : QStringLiteral("%1 on %2").arg(sKind, sDay));
    }
  }
  std::vector<TQuoteTableRow> v;
  // The AdjClose and Origin column names come from sValueColumnF. Days with a null close are left
  // out, and the ordering by date keeps the model's day order that ShowP's first and last rows
  // rely on.
  TSqlStatement q(dmMain->dbConnection,
                  QStringLiteral("select v.Date, v.Close, %1, %2 from RateValue v join Rate r on r.Rate = v.Rate "
                                 "where r.ISIN = :isin and v.Close is not null order by v.Date")
                      .arg(dmMain->sValueColumnF(QStringLiteral("AdjClose")), dmMain->sValueColumnF(QStringLiteral("Origin"))));
  q.BindText(QStringLiteral("isin"), sIsin);
  while (q.Step()) {
    TDateTime dt = 0;
    if (!TryIsoToDateTime(q.Column(0).toString(), dt)) continue;  // a day that cannot be read is not shown as another
    // A null adjusted close becomes NaN and a null origin becomes 0, which reads as "not known";
    // the origin id is read as a double and then cast to an integer.
    v.push_back({dt, q.ColumnDoubleF(1), q.ColumnIsNullF(2) ? std::numeric_limits<double>::quiet_NaN() : q.ColumnDoubleF(2),
                 q.ColumnIsNullF(3) ? 0 : static_cast<qint64>(q.ColumnDoubleF(3))});
  }
  xModel->SetRowsP(std::move(v), std::move(xOrigins));
  sgdQuotes->resizeColumnsToContents();
  // Rows ascend by day, so scrolling to the bottom puts the latest days in view.
  sgdQuotes->scrollToBottom();  // the latest days first in view
  ShowP();
}

// Without a selection this throws EOwnDialog instead of silently doing nothing.
void TfmQuoteTable::DeleteSelectedP() {
  std::vector<int> v;
  for (const QModelIndex& x : sgdQuotes->selectionModel()->selectedRows()) v.push_back(x.row());
  if (v.empty()) throw EOwnDialog(QStringLiteral("Select the days to delete."));
  const int iFirst = *std::min_element(v.begin(), v.end());
  xModel->RemoveP(std::move(v));
  // The current row moves to the first removed index, clamped to the last row. For example,
  // removing rows 3 and 4 of 5 leaves 3 rows, and row 2 becomes current.
  if (xModel->rowCount() > 0) sgdQuotes->setCurrentIndex(xModel->index(std::min(iFirst, xModel->rowCount() - 1), 0));
  ShowP();
}

// Whole rows sharing the current row's origin id are selected, replacing the old selection. Origin
// 0 groups together every day with an unknown origin.
void TfmQuoteTable::SelectSameOriginP() {
  const QModelIndex xCur = sgdQuotes->currentIndex();
  if (!xCur.isValid()) throw EOwnDialog(QStringLiteral("Select a day of the download or import first."));
  const qint64 iOrigin = xModel->Row(xCur.row()).iOrigin;
  QItemSelection xSel;
  for (int i = 0; i < xModel->rowCount(); ++i)
    if (xModel->Row(i).iOrigin == iOrigin)
      xSel.select(xModel->index(i, 0), xModel->index(i, TQuoteTableModel::colCount - 1));
  sgdQuotes->selectionModel()->select(xSel, QItemSelectionModel::ClearAndSelect);
  ShowP();
}

void TfmQuoteTable::UndoP() {
  xModel->UndoP();
  ShowP();
}

// The range uses Row(0) and Row(n-1), which holds only because the rows are kept in day order.
void TfmQuoteTable::ShowP() {
  const int n = xModel->rowCount();
  const size_t iRemoved = xModel->RemovedDaysF().size();
  QString s = n == 0 ? QStringLiteral("No closes stored.")
                     : QStringLiteral("%1 closes, %2 to %3.").arg(n).arg(DateToStr(xModel->Row(0).dt), DateToStr(xModel->Row(n - 1).dt));
  const qsizetype iSelected = sgdQuotes->selectionModel()->selectedRows().size();
  if (iSelected > 0) s += QStringLiteral(" %1 selected.").arg(iSelected);
  if (iRemoved > 0)
    s += QStringLiteral(" %1 to be deleted when you press \"Delete stored\"; a deleted day is not downloaded again "
                        "(Reload whole history reads it anew).")
             .arg(iRemoved == 1 ? QStringLiteral("1 day") : QStringLiteral("%1 days").arg(iRemoved));
  lbSummary->setText(s);
  lbSummary->setAccessibleName(s);
  btnDelete->setEnabled(iSelected > 0);
  btnSameOrigin->setEnabled(sgdQuotes->currentIndex().isValid());
  btnUndo->setEnabled(xModel->fCanUndoF());
  // Delete stored is enabled only while removals are pending, so OK never closes the dialog
  // without something to delete.
  btnOk->setEnabled(iRemoved > 0);
}

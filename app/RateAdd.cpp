/*
 * A frame for picking a rate from the catalogue (the qRatePick dataset), with a table, description
 * and ISIN filter edits, and Add and Cancel buttons. TDatasetGridModel shows the dataset's rows in
 * the QTableView, and TGridTextDelegate paints the cells together with their grid lines. ShowP
 * connects to the database and opens the query, and HideP clears the filter, closes the query and
 * disconnects, so each show is paired with a hide. Moving to a row copies it into the edits under
 * fInChange, so the filter stays as it is. Add with a 12-character ISIN finds the rate in tbRate
 * and hands it to frConfRate->RateAddDoP.
 */
#include "RateAdd.h"
#include "ConfRate.h"
#include "DataMain.h"
#include <QHBoxLayout>
#include <QHeaderView>
#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QTimer>

TfrRateAdd* frRateAdd = nullptr;

// ---- grid model ----

TDatasetGridModel::TDatasetGridModel(TDataset& xDs_, QStringList xFields_, QObject* xParent)
    : QAbstractTableModel(xParent), xDs(xDs_), xFields(std::move(xFields_)) {
  // Any change of the dataset's rows, from filtering or reopening, resets the whole model, so the
  // view asks again for counts and cells.
  xDs.OnRowsChange = [this] {
    beginResetModel();
    endResetModel();
  };
}

// Clears the handler so the dataset no longer calls into a deleted model.
TDatasetGridModel::~TDatasetGridModel() { xDs.OnRowsChange = nullptr; }

// The table is flat: child indexes get no rows, and neither does a closed dataset.
int TDatasetGridModel::rowCount(const QModelIndex& xParent) const {
  return xParent.isValid() || !xDs.Active() ? 0 : xDs.RecordCount();
}

int TDatasetGridModel::columnCount(const QModelIndex& xParent) const {
  return xParent.isValid() ? 0 : static_cast<int>(xFields.size());
}

// The field is looked up by name on each call. A column out of range gives an empty name through
// value(), and a name the dataset lacks gives an empty cell.
QString TDatasetGridModel::CellF(int iRow, int iCol) const {
  const int iField = xDs.FieldIndexF(xFields.value(iCol));
  return iField < 0 ? QString() : xDs.DisplayTextF(xDs.RowValue(iRow, iField), iField);
}

QVariant TDatasetGridModel::data(const QModelIndex& xIdx, int iRole) const {
  // The tooltip shows the same text, so a cell cut short by the delegate can still be read in
  // full.
  if (!xIdx.isValid() || (iRole != Qt::DisplayRole && iRole != Qt::ToolTipRole)) return {};
  return CellF(xIdx.row(), xIdx.column());
}

QVariant TDatasetGridModel::headerData(int iSection, Qt::Orientation eOrient, int iRole) const {
  if (iRole != Qt::DisplayRole) return {};
  // Horizontal headers are the field names; vertical headers number the rows from 1.
  return eOrient == Qt::Horizontal ? QVariant(xFields.value(iSection)) : QVariant(iSection + 1);
}

void TGridTextDelegate::paint(QPainter* xPainter, const QStyleOptionViewItem& xOpt, const QModelIndex& xIdx) const {
  // the view has drawn the row's ground (alternating colours) already. The
  // grid lines are the cell's own right and bottom edge, filled like the
  // rest: the view's grid strokes every line over the whole table, which
  // took a fifth of a repaint after each keystroke.
  const QWidget* xView = xOpt.widget;
  const QStyle* xStyle = xView ? xView->style() : QApplication::style();
  // The same colour the view's own grid would take from the style.
  const QColor xGrid = QColor::fromRgba(static_cast<QRgb>(xStyle->styleHint(QStyle::SH_Table_GridLineColor, &xOpt, xView)));
  // The cell's last pixel column and row are kept for the grid lines. A 100x21 rect leaves 99x20
  // of content, with the lines at its 100th column and 21st row.
  const QRect xCell = xOpt.rect.adjusted(0, 0, -1, -1);
  xPainter->fillRect(QRect(xCell.right() + 1, xOpt.rect.top(), 1, xOpt.rect.height()), xGrid);
  xPainter->fillRect(QRect(xOpt.rect.left(), xCell.bottom() + 1, xCell.width(), 1), xGrid);
  const bool fSelected = xOpt.state & QStyle::State_Selected;
  // The selection fill covers only the content, so the grid lines stay visible on selected rows.
  if (fSelected) xPainter->fillRect(xCell, xOpt.palette.brush(QPalette::Highlight));
  xPainter->setPen(xOpt.palette.color(fSelected ? QPalette::HighlightedText : QPalette::Text));
  const QRect r = xCell.adjusted(iPad, 0, -iPad, 0);
  QString s = xIdx.data(Qt::DisplayRole).toString();
  // Text is measured first and elided only when it is too wide, so most cells skip elidedText.
  if (xOpt.fontMetrics.horizontalAdvance(s) > r.width()) s = xOpt.fontMetrics.elidedText(s, Qt::ElideRight, r.width());
  xPainter->drawText(r, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, s);
  if (xOpt.state & QStyle::State_HasFocus) {
    QStyleOptionFocusRect xFocus;
    // Only the QStyleOption part is copied; the rect and background are then set for the focus
    // frame.
    xFocus.QStyleOption::operator=(xOpt);
    xFocus.rect = xCell;
    xFocus.backgroundColor = xOpt.palette.color(fSelected ? QPalette::Highlight : QPalette::Base);
    xStyle->drawPrimitive(QStyle::PE_FrameFocusRect, &xFocus, xPainter, xView);
  }
}

QSize TGridTextDelegate::sizeHint(const QStyleOptionViewItem& xOpt, const QModelIndex& xIdx) const {
  // Text width plus padding on both sides plus one pixel for the grid line. For example, a
  // 60-pixel text with an iPad of 3 is 67 wide.
  return {xOpt.fontMetrics.horizontalAdvance(xIdx.data(Qt::DisplayRole).toString()) + 2 * iPad + 1,
          xOpt.fontMetrics.height() + 4};
}

// ---- frame ----

TfrRateAdd::TfrRateAdd(QWidget* xOwner) : TfrKx(xOwner) {
  setObjectName(QStringLiteral("frRateAdd"));
  resize(468, 400);
  acRateAdd = new TAction(al, QStringLiteral("acRateAdd"), QStringLiteral("Add"), QStringLiteral("add the rate"));
  acRateAdd->OnExecute = [this] { acRateAddExecute(); };
  acCancel = new TAction(al, QStringLiteral("acCancel"), QStringLiteral("Cancel"), QStringLiteral("back to the tree"));
  // text buttons: their text stays what they show and what is read out
  acRateAdd->setToolTip(QStringLiteral("Add the rate to the tree (Enter)"));
  acCancel->setShortcut(QKeySequence(Qt::Key_Escape));
  acCancel->setToolTip(QStringLiteral("Back to the tree (Esc)"));
  // Escape acts only while focus is inside this frame. The action is added to the frame itself so
  // that the shortcut works without the button having focus.
  acCancel->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  // Cancel hands back to the tree editor through the global frConfRate.
  acCancel->OnExecute = [] { frConfRate->PickerCancelledP(); };
  addAction(acCancel);

  auto xAnchorLay = new QHBoxLayout(layAnchor);
  xAnchorLay->setContentsMargins(8, 0, 0, 0);
  lbHint = new QLabel(layAnchor);
  lbHint->setObjectName(QStringLiteral("lbHint"));
  lbHint->setMinimumHeight(17);
  QFont xF = lbHint->font();
  xF.setBold(true);
  lbHint->setFont(xF);
  xAnchorLay->addWidget(lbHint);

  layTop = new QWidget(this);
  layTop->setObjectName(QStringLiteral("layTop"));
  layTop->setFixedHeight(33);
  auto xTop = new QHBoxLayout(layTop);
  xTop->setContentsMargins(4, 4, 4, 0);
  edDesc = new QLineEdit(layTop);
  edDesc->setObjectName(QStringLiteral("edDesc"));
  edDesc->setPlaceholderText(QStringLiteral("Desc."));
  edDesc->setAccessibleName(QStringLiteral("Description filter"));
  edIsin = new QLineEdit(layTop);
  edIsin->setObjectName(QStringLiteral("edIsin"));
  edIsin->setPlaceholderText(QStringLiteral("Isin."));
  edIsin->setAccessibleName(QStringLiteral("ISIN filter"));
  // An ISIN has 12 characters, and acRateAddExecute treats a 12-character text as a complete ISIN.
  edIsin->setMaxLength(12);
  SpeedButton1 = new QToolButton(layTop);
  SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
  SpeedButton1->setDefaultAction(acRateAdd);
  SpeedButton1->setToolButtonStyle(Qt::ToolButtonTextOnly);
  xTop->addWidget(edDesc, 3);
  xTop->addWidget(edIsin, 2);
  xTop->addWidget(SpeedButton1);
  btnCancel = new QToolButton(layTop);
  btnCancel->setObjectName(QStringLiteral("btnCancel"));
  btnCancel->setDefaultAction(acCancel);
  btnCancel->setToolButtonStyle(Qt::ToolButtonTextOnly);
  xTop->addWidget(btnCancel);
  ClientLayout()->addWidget(layTop);
  // The ISIN edit, which gets focus in ShowP, comes first in the tab order.
  setTabOrder(edIsin, edDesc);

  sgdRate = new QTableView(this);
  sgdRate->setObjectName(QStringLiteral("sgdRate"));
  // The model reads the dataset's columns by these names, in this order.
  xGrid = new TDatasetGridModel(dmMain->qRatePick,
                                {QStringLiteral("Description"), QStringLiteral("ISIN"), QStringLiteral("Symbol")}, this);
  sgdRate->setModel(xGrid);
  sgdRate->setAlternatingRowColors(true);
  sgdRate->setSelectionBehavior(QAbstractItemView::SelectRows);
  sgdRate->setSelectionMode(QAbstractItemView::SingleSelection);
  sgdRate->setEditTriggers(QAbstractItemView::NoEditTriggers);
  sgdRate->setTabKeyNavigation(true);
  sgdRate->setWordWrap(false);
  sgdRate->setItemDelegate(new TGridTextDelegate(sgdRate));
  sgdRate->verticalHeader()->setDefaultSectionSize(21);
  sgdRate->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  sgdRate->verticalHeader()->setVisible(false);
  // the description takes the room that ISIN and symbol leave, so long
  // names that differ only at the end can be told apart
  sgdRate->horizontalHeader()->setResizeContentsPrecision(200);
  sgdRate->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
  // ISIN and symbol are fitted once the rows are there (not at every
  // keystroke: measuring the column cost more than filtering 10,000 rows)
  sgdRate->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Interactive);
  sgdRate->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Interactive);
  sgdRate->setShowGrid(false);  // the delegate draws it
  sgdRate->setAccessibleName(QStringLiteral("Catalogue"));
  sgdRate->horizontalHeader()->setSectionsClickable(true);
  connect(sgdRate->horizontalHeader(), &QHeaderView::sectionClicked, this,
          Guarded(this, [this](int iCol) { SortByP(iCol); }));
  // Lets the frame catch Enter in the table (see eventFilter).
  sgdRate->installEventFilter(this);
  ClientLayout()->addWidget(sgdRate, 1);

  connect(edDesc, &QLineEdit::textChanged, this, Guarded(this, [this] { edDescChangeTracking(); }));
  connect(edIsin, &QLineEdit::textChanged, this, Guarded(this, [this] { edIsinChangeTracking(); }));
  connect(sgdRate, &QTableView::clicked, this, Guarded(this, [this] { sgdRateClick(); }));
  connect(sgdRate, &QTableView::doubleClicked, this, Guarded(this, [this] { sgdRateDblClick(); }));
  // moving through the rows with the keys copies each row to the edits
  connect(sgdRate->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          Guarded(this, [this](const QModelIndex& xIdx) { RowToEditsP(xIdx.isValid() ? xIdx.row() : -1); }));
  // Return in either edit runs Add, just like the button.
  connect(edIsin, &QLineEdit::returnPressed, this, Guarded(this, [this] { acRateAdd->Execute(); }));
  connect(edDesc, &QLineEdit::returnPressed, this, Guarded(this, [this] { acRateAdd->Execute(); }));
}

void TfrRateAdd::ShowP() {
  TfrKx::ShowP();
  EditsSetP(QString(), QString());  // "Desc." and "Isin." are placeholders, never content
  // The database connection is opened here for as long as the picker shows and is closed again in
  // HideP.
  dmMain->ConnectP();
  dmMain->qRatePick.Open();
  dmMain->FilterP(QString(), dmMain->qRatePick);
  // The ISIN and symbol columns are fitted once, to the unfiltered rows.
  sgdRate->resizeColumnToContents(1);
  sgdRate->resizeColumnToContents(2);
  // the search texts are built right after the picker shows, before the
  // first key can arrive, so every keystroke costs the same
  QTimer::singleShot(0, this, Guarded(this, [] {
                       if (dmMain && dmMain->qRatePick.Active()) dmMain->qRatePick.SearchTextsPrepareP();
                     }));
  // The hint depends on how many top-level rates the tree has: none, one, or more.
  const int iTop = frConfRate ? frConfRate->tvw->topLevelItemCount() : 0;
  lbHint->setText(iTop == 0 ? QStringLiteral("Select first rate to compare and click \"Add\" to add")
                  : iTop == 1 ? QStringLiteral("Select second rate")
                              : QStringLiteral("Select rate to compare"));
  edIsin->setFocus();
}

// Undoes ShowP in reverse order: clears the filter, closes the query, then disconnects.
void TfrRateAdd::HideP() {
  TfrKx::HideP();
  dmMain->FilterP(QString(), dmMain->qRatePick);
  dmMain->qRatePick.Close();
  dmMain->DisconnectP();
}

void TfrRateAdd::edDescChangeTracking() {
  // Each edit filters by its own text alone. While fInChange is set, the text came from a row and
  // the filter is left alone.
  if (!fInChange) dmMain->FilterP(edDesc->text(), dmMain->qRatePick);
}

void TfrRateAdd::edIsinChangeTracking() {
  if (!fInChange) dmMain->FilterP(edIsin->text(), dmMain->qRatePick);
}

void TfrRateAdd::RowToEditsP(int iRow) {
  // Also ignores -1, which callers pass when the table has no current index.
  if (iRow < 0 || iRow >= xGrid->rowCount()) return;
  EditsSetP(xGrid->CellF(iRow, 0), xGrid->CellF(iRow, 1));
}

void TfrRateAdd::EditsSetP(const QString& sDesc, const QString& sIsin) {
  // the edits are filled, not typed into: the list keeps its filter
  fInChange = true;
  // TReset clears fInChange on any exit, including an exception from a textChanged handler, so
  // typing never stays unfiltered.
  struct TReset {
    bool& f;
    ~TReset() { f = false; }
  } xReset{fInChange};
  edDesc->setText(sDesc);
  edIsin->setText(sIsin);
}

void TfrRateAdd::sgdRateClick() { RowToEditsP(sgdRate->currentIndex().isValid() ? sgdRate->currentIndex().row() : -1); }

void TfrRateAdd::SortByP(int iCol) {
  static const QStringList xColumns = {QStringLiteral("Description"), QStringLiteral("ISIN"), QStringLiteral("Symbol")};
  if (iCol < 0 || iCol >= xColumns.size()) return;
  // A second click on the column sorted ascending sorts it descending; any other click sorts
  // ascending. Clicking ISIN three times gives ascending, descending, ascending.
  const Qt::SortOrder eOrder = iSortColumn == iCol && eSortOrder == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
  iSortColumn = iCol;
  eSortOrder = eOrder;
  // the database sorts once; every keystroke after it only filters
  const QString sFilter = dmMain->FilterAct();
  dmMain->qRatePick.SetSql(QStringLiteral("select Description, ISIN, Symbol from Rate order by %1 collate nocase %2, Rate")
                               .arg(xColumns[iCol], eOrder == Qt::AscendingOrder ? QStringLiteral("asc") : QStringLiteral("desc")));
  dmMain->qRatePick.Open();
  dmMain->FilterP(sFilter, dmMain->qRatePick);
  sgdRate->horizontalHeader()->setSortIndicatorShown(true);
  sgdRate->horizontalHeader()->setSortIndicator(iCol, eOrder);
}

bool TfrRateAdd::eventFilter(QObject* xWatched, QEvent* xEv) {
  // Enter on a row adds it
  if (xWatched == sgdRate && xEv->type() == QEvent::KeyPress) {
    const int iKey = static_cast<QKeyEvent*>(xEv)->key();
    // Enter adds only when the table has a current row; otherwise the key gets the normal
    // handling.
    if ((iKey == Qt::Key_Return || iKey == Qt::Key_Enter) && sgdRate->currentIndex().isValid()) {
      Guard(this, [this] { sgdRateDblClick(); });
      return true;
    }
  }
  return TfrKx::eventFilter(xWatched, xEv);
}

void TfrRateAdd::sgdRateDblClick() {
  // The row is copied into the edits first. A catalogue ISIN usually fills all 12 characters, so
  // the Add that follows adds it at once.
  sgdRateClick();
  acRateAdd->Execute();
}

void TfrRateAdd::acRateAddExecute() {
  // With fewer than 12 characters, for example "DE00" typed and Enter pressed, the selected row,
  // or else the first filtered row, is selected and copied into the edits. A second Add then finds
  // a full ISIN.
  if (edIsin->text().size() < 12) {
    // not an ISIN yet: take the selected (or first) row, a second Add adds it
    if (xGrid->rowCount() > 0) {
      const QModelIndex i = sgdRate->currentIndex();
      const int iRow = i.isValid() && sgdRate->selectionModel()->isRowSelected(i.row(), {}) ? i.row() : 0;
      sgdRate->selectRow(iRow);
      RowToEditsP(iRow);
    }
    return;
  }
  dmMain->tbRate.Open();
  // an ISIN is one ISIN in any letter case; the catalogue's spelling and
  // name are taken, also when it was typed rather than picked
  if (!dmMain->tbRate.Locate(QStringLiteral("ISIN"), edIsin->text(), loCaseInsensitive)) {
    lbHint->setText(edIsin->text() + QStringLiteral(" is not in the catalogue"));
    return;
  }
  const QString sIsin = dmMain->tbRate.FieldByName(QStringLiteral("ISIN")).AsString();
  EditsSetP(dmMain->tbRate.FieldByName(QStringLiteral("Description")).AsString(), sIsin);
  // A rate already in the tree is refused with a hint, and the picker stays open.
  if (frConfRate->fHasIsinF(sIsin)) {
    lbHint->setText(sIsin + QStringLiteral(" is already in your tree"));
    return;
  }
  frConfRate->RateAddDoP();
}

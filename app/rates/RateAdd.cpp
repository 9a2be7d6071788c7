#include "RateAdd.h"
#include "ConfRate.h"
#include "DataMain.h"
#include "KxLook.h"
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
  xDs.OnRowsChange = [this] {
    beginResetModel();
    endResetModel();
  };
}

TDatasetGridModel::~TDatasetGridModel() { xDs.OnRowsChange = nullptr; }

int TDatasetGridModel::rowCount(const QModelIndex& xParent) const {
  return xParent.isValid() || !xDs.Active() ? 0 : xDs.RecordCount();
}

int TDatasetGridModel::columnCount(const QModelIndex& xParent) const {
  return xParent.isValid() ? 0 : static_cast<int>(xFields.size()) + (fnMarked ? 1 : 0);
}

void TDatasetGridModel::MarkSetP(const QString& sCaption, const QString& sText, std::function<bool(int iRow)> fnMarked_) {
  beginResetModel();
  sMarkCaption = sCaption;
  sMarkText = sText;
  fnMarked = std::move(fnMarked_);
  endResetModel();
}

void TDatasetGridModel::MarksRefreshP() {
  if (rowCount() > 0) emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

QString TDatasetGridModel::CellF(int iRow, int iCol) const {
  if (fnMarked && iCol == xFields.size()) return fnMarked(iRow) ? sMarkText : QString();
  const int iField = xDs.FieldIndexF(xFields.value(iCol));
  return iField < 0 ? QString() : xDs.DisplayTextF(xDs.RowValue(iRow, iField), iField);
}

QVariant TDatasetGridModel::data(const QModelIndex& xIdx, int iRole) const {
  if (!xIdx.isValid()) return {};
  if (iRole == Qt::ForegroundRole)
    return fnMarked && fnMarked(xIdx.row()) ? QVariant(QBrush(MutedColourF(QPalette(), QPalette::Text, QPalette::Base))) : QVariant();
  if (iRole != Qt::DisplayRole && iRole != Qt::ToolTipRole) return {};
  return CellF(xIdx.row(), xIdx.column());
}

QVariant TDatasetGridModel::headerData(int iSection, Qt::Orientation eOrient, int iRole) const {
  if (iRole != Qt::DisplayRole) return {};
  if (eOrient == Qt::Vertical) return iSection + 1;
  return iSection == xFields.size() ? sMarkCaption : xFields.value(iSection);
}

void TGridTextDelegate::paint(QPainter* xPainter, const QStyleOptionViewItem& xOpt, const QModelIndex& xIdx) const {
  // the view has drawn the row's ground (alternating colours) already. The
  // grid lines are the cell's own right and bottom edge, filled like the
  // rest: the view's grid strokes every line over the whole table, which
  // took a fifth of a repaint after each keystroke.
  const QWidget* xView = xOpt.widget;
  const QStyle* xStyle = xView ? xView->style() : QApplication::style();
  const QColor xGrid = QColor::fromRgba(static_cast<QRgb>(xStyle->styleHint(QStyle::SH_Table_GridLineColor, &xOpt, xView)));
  const QRect xCell = xOpt.rect.adjusted(0, 0, -1, -1);
  xPainter->fillRect(QRect(xCell.right() + 1, xOpt.rect.top(), 1, xOpt.rect.height()), xGrid);
  xPainter->fillRect(QRect(xOpt.rect.left(), xCell.bottom() + 1, xCell.width(), 1), xGrid);
  const bool fSelected = xOpt.state & QStyle::State_Selected;
  if (fSelected) xPainter->fillRect(xCell, xOpt.palette.brush(QPalette::Highlight));
  const QVariant xFore = xIdx.data(Qt::ForegroundRole);
  xPainter->setPen(fSelected              ? xOpt.palette.color(QPalette::HighlightedText)
                   : xFore.isValid()      ? xFore.value<QBrush>().color()
                                          : xOpt.palette.color(QPalette::Text));
  const QRect r = xCell.adjusted(iPad, 0, -iPad, 0);
  QString s = xIdx.data(Qt::DisplayRole).toString();
  if (xOpt.fontMetrics.horizontalAdvance(s) > r.width()) s = xOpt.fontMetrics.elidedText(s, Qt::ElideRight, r.width());
  xPainter->drawText(r, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, s);
  if (xOpt.state & QStyle::State_HasFocus) {
    QStyleOptionFocusRect xFocus;
    xFocus.QStyleOption::operator=(xOpt);
    xFocus.rect = xCell;
    xFocus.backgroundColor = xOpt.palette.color(fSelected ? QPalette::Highlight : QPalette::Base);
    xStyle->drawPrimitive(QStyle::PE_FrameFocusRect, &xFocus, xPainter, xView);
  }
}

QSize TGridTextDelegate::sizeHint(const QStyleOptionViewItem& xOpt, const QModelIndex& xIdx) const {
  return {xOpt.fontMetrics.horizontalAdvance(xIdx.data(Qt::DisplayRole).toString()) + 2 * iPad + 1,
          xOpt.fontMetrics.height() + 4};
}

// ---- frame ----

TfrRateAdd::TfrRateAdd(QWidget* xOwner) : TfrKx(xOwner) {
  setObjectName(QStringLiteral("frRateAdd"));
  resize(468, 400);
  acRateAdd = new TAction(al, QStringLiteral("acRateAdd"), QStringLiteral("Add"), QStringLiteral("add the rate"));
  acRateAdd->OnExecute = [this] { acRateAddExecute(); };
  acCancel = new TAction(al, QStringLiteral("acCancel"), QStringLiteral("Done"), QStringLiteral("back to the tree"));
  // text buttons: their text stays what they show and what is read out
  acRateAdd->setToolTip(QStringLiteral("Add the highlighted rate to the tree (Enter)"));
  acCancel->setShortcut(QKeySequence(Qt::Key_Escape));
  acCancel->setToolTip(QStringLiteral("Back to the tree (Esc)"));
  acCancel->setShortcutContext(Qt::WidgetWithChildrenShortcut);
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
  // one field finds a rate by any part of its name, ISIN or symbol
  edDesc->setPlaceholderText(QStringLiteral("Search name, ISIN or symbol"));
  edDesc->setAccessibleName(QStringLiteral("Search the catalogue"));
  edIsin = new QLineEdit(layTop);
  edIsin->setObjectName(QStringLiteral("edIsin"));
  edIsin->setPlaceholderText(QStringLiteral("Isin."));
  edIsin->setAccessibleName(QStringLiteral("ISIN filter"));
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
  setTabOrder(edDesc, edIsin);

  sgdRate = new QTableView(this);
  sgdRate->setObjectName(QStringLiteral("sgdRate"));
  xGrid = new TDatasetGridModel(dmMain->qRatePick, PickColumnsF(), this);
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
  // the description takes the room the other columns leave, so long
  // names that differ only at the end can be told apart
  sgdRate->horizontalHeader()->setResizeContentsPrecision(200);
  sgdRate->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
  // the others are fitted once the rows are there (not at every keystroke:
  // measuring a column cost more than filtering 10,000 rows)
  for (int i = 1; i < PickColumnsF().size(); ++i) sgdRate->horizontalHeader()->setSectionResizeMode(i, QHeaderView::Interactive);
  // the mark of rates in the tree is never cut: as wide as "in tree" and its
  // header with room for the sort mark, set once (measured at every
  // keystroke it would cost more than the filter)
  const int iMark = static_cast<int>(PickColumnsF().size());
  sgdRate->horizontalHeader()->setSectionResizeMode(iMark, QHeaderView::Fixed);
  sgdRate->horizontalHeader()->resizeSection(
      iMark, std::max(sgdRate->fontMetrics().horizontalAdvance(QStringLiteral("in tree")),
                      sgdRate->horizontalHeader()->fontMetrics().horizontalAdvance(QStringLiteral("Tree")) + 24) + 16);
  sgdRate->horizontalHeader()->setSortIndicatorShown(true);
  sgdRate->horizontalHeader()->setSortIndicator(0, Qt::AscendingOrder);  // by name, as the rows come
  sgdRate->setShowGrid(false);  // the delegate draws it
  sgdRate->setAccessibleName(QStringLiteral("Catalogue"));
  sgdRate->horizontalHeader()->setSectionsClickable(true);
  connect(sgdRate->horizontalHeader(), &QHeaderView::sectionClicked, this,
          Guarded(this, [this](int iCol) { SortByP(iCol); }));
  sgdRate->installEventFilter(this);
  edDesc->installEventFilter(this);
  edIsin->installEventFilter(this);
  xGrid->MarkSetP(QStringLiteral("Tree"), QStringLiteral("in tree"), [this](int iRow) {
    return !xInTree.isEmpty() && xInTree.contains(xGrid->CellF(iRow, 1).toUpper());
  });
  ClientLayout()->addWidget(sgdRate, 1);

  connect(edDesc, &QLineEdit::textChanged, this, Guarded(this, [this] { edDescChangeTracking(); }));
  connect(edIsin, &QLineEdit::textChanged, this, Guarded(this, [this] { edIsinChangeTracking(); }));
  connect(sgdRate, &QTableView::clicked, this, Guarded(this, [this] { sgdRateClick(); }));
  connect(sgdRate, &QTableView::doubleClicked, this, Guarded(this, [this] { sgdRateDblClick(); }));
  // moving through the rows with the grid's keys copies each row to the
  // edits; from the search field the highlight moves and the typing stays
  connect(sgdRate->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          Guarded(this, [this](const QModelIndex& xIdx) {
            if (sgdRate->hasFocus()) RowToEditsP(xIdx.isValid() ? xIdx.row() : -1);
          }));
  connect(edIsin, &QLineEdit::returnPressed, this, Guarded(this, [this] { acRateAdd->Execute(); }));
  connect(edDesc, &QLineEdit::returnPressed, this, Guarded(this, [this] { acRateAdd->Execute(); }));
}

void TfrRateAdd::ShowP() {
  TfrKx::ShowP();
  EditsSetP(QString(), QString());  // "Desc." and "Isin." are placeholders, never content
  dmMain->ConnectP();
  dmMain->qRatePick.Open();
  FilterFromP(edDesc);
  InTreeRefreshP();
  for (int i = 1; i < PickColumnsF().size(); ++i) sgdRate->resizeColumnToContents(i);
  // the search texts are built right after the picker shows, before the
  // first key can arrive, so every keystroke costs the same
  QTimer::singleShot(0, this, Guarded(this, [] {
                       if (dmMain && dmMain->qRatePick.Active()) dmMain->qRatePick.SearchTextsPrepareP();
                     }));
  fHintIsNoMatch = false;
  HintForNextP();
  edDesc->setFocus();
}

void TfrRateAdd::InTreeRefreshP() {
  xInTree.clear();
  if (frConfRate)
    for (const QString& s : frConfRate->TreeIsinsF()) xInTree.insert(s.toUpper());
  xGrid->MarksRefreshP();
}

void TfrRateAdd::FilterFromP(QLineEdit* xEdit) {
  // both edits set the one filter; the text typed last decides
  edFilter = xEdit;
  dmMain->FilterP(xEdit->text(), dmMain->qRatePick);
  HighlightP(0);
  // an empty list says why at once, not only when Add finds nothing
  if (xGrid->rowCount() == 0 && !xEdit->text().isEmpty()) {
    lbHint->setText(QStringLiteral("No rate matches \"%1\" \u2014 try a part of the name, the ISIN or the symbol").arg(xEdit->text()));
    fHintIsNoMatch = true;
  } else if (fHintIsNoMatch) {
    fHintIsNoMatch = false;
    HintForNextP();
  }
}

void TfrRateAdd::HintForNextP() {
  const int iTop = frConfRate ? frConfRate->tvw->topLevelItemCount() : 0;
  lbHint->setText(iTop == 0 ? QStringLiteral("Select first rate to compare and click \"Add\" to add")
                  : iTop == 1 ? QStringLiteral("Select second rate")
                              : QStringLiteral("Select rate to compare"));
}

const QStringList& TfrRateAdd::PickColumnsF() {
  static const QStringList x = {QStringLiteral("Description"), QStringLiteral("ISIN"),   QStringLiteral("Symbol"),
                                QStringLiteral("Currency"),    QStringLiteral("Market"), QStringLiteral("Sector")};
  return x;
}

void TfrRateAdd::HighlightP(int iRow) {
  if (xGrid->rowCount() == 0) return;
  iRow = std::clamp(iRow, 0, xGrid->rowCount() - 1);
  sgdRate->setCurrentIndex(xGrid->index(iRow, 0));
  sgdRate->scrollTo(xGrid->index(iRow, 0));
}

int TfrRateAdd::HighlightedRowF() const {
  const QModelIndex i = sgdRate->currentIndex();
  return i.isValid() && i.row() < xGrid->rowCount() ? i.row() : -1;
}

void TfrRateAdd::HideP() {
  TfrKx::HideP();
  dmMain->FilterP(QString(), dmMain->qRatePick);
  dmMain->qRatePick.Close();
  dmMain->DisconnectP();
}

void TfrRateAdd::edDescChangeTracking() {
  if (!fInChange) FilterFromP(edDesc);
}

void TfrRateAdd::edIsinChangeTracking() {
  if (!fInChange) FilterFromP(edIsin);
}

void TfrRateAdd::RowToEditsP(int iRow) {
  if (iRow < 0 || iRow >= xGrid->rowCount()) return;
  EditsSetP(xGrid->CellF(iRow, 0), xGrid->CellF(iRow, 1));
}

void TfrRateAdd::EditsSetP(const QString& sDesc, const QString& sIsin) {
  // the edits are filled, not typed into: the list keeps its filter
  fInChange = true;
  struct TReset {
    bool& f;
    ~TReset() { f = false; }
  } xReset{fInChange};
  edDesc->setText(sDesc);
  edIsin->setText(sIsin);
}

void TfrRateAdd::sgdRateClick() { RowToEditsP(sgdRate->currentIndex().isValid() ? sgdRate->currentIndex().row() : -1); }

void TfrRateAdd::SortByP(int iCol) {
  const QStringList& xColumns = PickColumnsF();
  if (iCol < 0 || iCol >= xColumns.size()) return;
  const Qt::SortOrder eOrder = iSortColumn == iCol && eSortOrder == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
  iSortColumn = iCol;
  eSortOrder = eOrder;
  // the database sorts once; every keystroke after it only filters
  const QString sFilter = dmMain->FilterAct();
  dmMain->qRatePick.SetSql(TdmMain::sRatePickSqlF(xColumns[iCol], eOrder == Qt::AscendingOrder));
  dmMain->qRatePick.Open();
  dmMain->FilterP(sFilter, dmMain->qRatePick);
  sgdRate->horizontalHeader()->setSortIndicatorShown(true);
  sgdRate->horizontalHeader()->setSortIndicator(iCol, eOrder);
}

bool TfrRateAdd::eventFilter(QObject* xWatched, QEvent* xEv) {
  // the arrow and page keys in an edit move the highlight through the list
  if ((xWatched == edDesc || xWatched == edIsin) && xEv->type() == QEvent::KeyPress) {
    const int iKey = static_cast<QKeyEvent*>(xEv)->key();
    const int iPage = std::max(1, sgdRate->viewport()->height() / sgdRate->verticalHeader()->defaultSectionSize() - 1);
    const int iStep = iKey == Qt::Key_Down ? 1 : iKey == Qt::Key_Up ? -1 : iKey == Qt::Key_PageDown ? iPage
                    : iKey == Qt::Key_PageUp ? -iPage : 0;
    if (iStep != 0) {
      Guard(this, [&] { HighlightP(HighlightedRowF() + iStep); });
      return true;
    }
  }
  // Enter on a row adds it
  if (xWatched == sgdRate && xEv->type() == QEvent::KeyPress) {
    const int iKey = static_cast<QKeyEvent*>(xEv)->key();
    if ((iKey == Qt::Key_Return || iKey == Qt::Key_Enter) && sgdRate->currentIndex().isValid()) {
      Guard(this, [this] { sgdRateDblClick(); });
      return true;
    }
  }
  return TfrKx::eventFilter(xWatched, xEv);
}

void TfrRateAdd::sgdRateDblClick() {
  sgdRateClick();
  acRateAdd->Execute();
}

void TfrRateAdd::acRateAddExecute() {
  dmMain->tbRate.Open();
  // a whole ISIN typed into its edit is looked for in the whole catalogue;
  // otherwise the highlighted row is the rate. An ISIN is one ISIN in any
  // letter case: the catalogue's spelling and name are taken
  const bool fTypedIsin = edFilter == edIsin && edIsin->text().size() == 12;
  const int iRow = HighlightedRowF();
  if (!fTypedIsin && iRow < 0) {
    lbHint->setText(edFilter && !edFilter->text().isEmpty()
                        ? QStringLiteral("No rate in the catalogue matches \"%1\"").arg(edFilter->text())
                        : QStringLiteral("The catalogue is empty"));
    return;
  }
  const QString sWanted = fTypedIsin ? edIsin->text() : xGrid->CellF(iRow, 1);
  if (!dmMain->tbRate.Locate(QStringLiteral("ISIN"), sWanted, loCaseInsensitive)) {
    lbHint->setText(sWanted + QStringLiteral(" is not in the catalogue"));
    return;
  }
  const QString sIsin = dmMain->tbRate.FieldByName(QStringLiteral("ISIN")).AsString();
  const QString sName = dmMain->tbRate.FieldByName(QStringLiteral("Description")).AsString();
  if (frConfRate->fHasIsinF(sIsin)) {
    lbHint->setText(sIsin + QStringLiteral(" is already in your tree"));
    return;
  }
  frConfRate->RateAddDoP(sName, sIsin);
  // ready for the next rate: the search stays, selected so that typing
  // replaces it, and the rate just added is marked in the list
  InTreeRefreshP();
  const int iTop = frConfRate->tvw->topLevelItemCount();
  lbHint->setText(sName + QStringLiteral(" added. ") +
                  (iTop == 1 ? QStringLiteral("Select second rate") : QStringLiteral("Select rate to compare")) +
                  QStringLiteral(", or \"Done\""));
  QLineEdit* xEdit = edFilter ? edFilter : edDesc;
  xEdit->setFocus();
  xEdit->selectAll();
}

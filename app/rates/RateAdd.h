#pragma once
// The rate picker: the catalogue as a grid of description, ISIN and symbol,
// narrowed while the user types; Enter or "Add" hands the highlighted rate to
// the tree editor, and the picker stays for the next one until "Done" (Esc).
#include "Dataset.h"
#include "KxFr.h"
#include <QAbstractTableModel>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QStyledItemDelegate>
#include <QSet>
#include <QToolButton>
#include <functional>

// The rows of a dataset that pass its filter, some of its fields as columns;
// rows a predicate marks get one more column saying so and are greyed.
class TDatasetGridModel : public QAbstractTableModel {
  Q_OBJECT
public:
  TDatasetGridModel(TDataset& xDs, QStringList xFields, QObject* xParent);
  void MarkSetP(const QString& sCaption, const QString& sText, std::function<bool(int iRow)> fnMarked);
  // after the predicate's answers changed
  void MarksRefreshP();
  ~TDatasetGridModel() override;
  int rowCount(const QModelIndex& xParent = {}) const override;
  int columnCount(const QModelIndex& xParent = {}) const override;
  QVariant data(const QModelIndex& xIdx, int iRole) const override;
  QVariant headerData(int iSection, Qt::Orientation eOrient, int iRole) const override;
  QString CellF(int iRow, int iCol) const;

private:
  TDataset& xDs;
  QStringList xFields;
  QString sMarkCaption, sMarkText;
  std::function<bool(int)> fnMarked;
};

// Draws a grid cell as one line of text, cut with "…" only when it does not
// fit: the general item painting lays every cell's text out several times,
// and the picker repaints a screenful of cells at every keystroke.
class TGridTextDelegate : public QStyledItemDelegate {
  Q_OBJECT
public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* xPainter, const QStyleOptionViewItem& xOpt, const QModelIndex& xIdx) const override;
  // Room for the text, the same margins as painted and the grid line, so a
  // column fitted to its contents shows them whole.
  QSize sizeHint(const QStyleOptionViewItem& xOpt, const QModelIndex& xIdx) const override;

private:
  static constexpr int iPad = 4;  // left and right of the text
};

class TfrRateAdd : public TfrKx {
  Q_OBJECT
public:
  explicit TfrRateAdd(QWidget* xOwner);
  void ShowP() override;
  void HideP() override;
  void RowToEditsP(int iRow);
  void EditsSetP(const QString& sDesc, const QString& sIsin);
  // the row Enter adds: the current row of the grid, -1 when it is empty
  int HighlightedRowF() const;
  // A click on a column header sorts by it; a second click turns the order.
  void SortByP(int iCol);
  // The catalogue's columns the picker shows (and sorts and searches by).
  static const QStringList& PickColumnsF();

  QLabel* lbHint;
  QWidget* layTop;
  QLineEdit* edDesc;
  QLineEdit* edIsin;
  QToolButton* SpeedButton1;
  QTableView* sgdRate;
  TAction* acRateAdd;
  TAction* acCancel;  // "Done" (Esc): back to the tree
  QToolButton* btnCancel;
  TDatasetGridModel* xGrid;

protected:
  bool eventFilter(QObject* xWatched, QEvent* xEv) override;
  void edDescChangeTracking();
  void edIsinChangeTracking();
  void sgdRateClick();
  void sgdRateDblClick();
  void acRateAddExecute();

private:
  void FilterFromP(QLineEdit* xEdit);
  void HighlightP(int iRow);
  void InTreeRefreshP();
  bool fInChange = false;
  QLineEdit* edFilter = nullptr;  // the edit whose text filters the grid
  QSet<QString> xInTree;  // ISINs of the tree, in capitals
  int iSortColumn = 0;  // by name until a header is clicked
  bool fHintIsNoMatch = false;  // the hint says the list is empty
  void HintForNextP();  // what to do next, after the tree's size
  Qt::SortOrder eSortOrder = Qt::AscendingOrder;
};

extern TfrRateAdd* frRateAdd;

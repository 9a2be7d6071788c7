#pragma once
// A rate's stored closes as a table: each day's close, adjusted close and
// where it came from (which download or import). A wrong day, or every close
// of one import, can be deleted; Ctrl+Z takes the deletions back one step at
// a time, and nothing is changed in the database before "Delete stored"
// (Enter) is pressed. Esc with deletions pending asks before dropping them.
#include "DateTime.h"
#include "KxDlg.h"
#include <QAbstractTableModel>
#include <QTableView>
#include <vector>

struct TQuoteTableRow {
  TDateTime dt = 0;
  double dClose = 0;
  double dAdjClose = 0;  // NaN: none stored
  qint64 iOrigin = 0;    // 0: not known (stored before origins were kept)
};

class TQuoteTableModel : public QAbstractTableModel {
  Q_OBJECT
public:
  enum TColumn { colDay, colClose, colAdjClose, colOrigin, colCount };
  explicit TQuoteTableModel(QObject* xParent = nullptr) : QAbstractTableModel(xParent) {}
  void SetRowsP(std::vector<TQuoteTableRow> v, QHash<qint64, QString> xOrigins);
  int rowCount(const QModelIndex& x = {}) const override { return x.isValid() ? 0 : static_cast<int>(vRows.size()); }
  int columnCount(const QModelIndex& x = {}) const override { return x.isValid() ? 0 : colCount; }
  QVariant data(const QModelIndex& x, int iRole) const override;
  QVariant headerData(int iSection, Qt::Orientation e, int iRole) const override;
  const TQuoteTableRow& Row(int i) const { return vRows[static_cast<size_t>(i)]; }
  // Removes the rows (any order) as one step that UndoP brings back.
  void RemoveP(std::vector<int> vIndexes);
  void UndoP();
  bool fCanUndoF() const { return !vSteps.empty(); }
  // The days removed so far, every step.
  std::vector<TDateTime> RemovedDaysF() const;
  QString sOriginWordsF(qint64 i) const;

private:
  std::vector<TQuoteTableRow> vRows;  // ascending by day
  std::vector<std::vector<TQuoteTableRow>> vSteps;
  QHash<qint64, QString> xOrigins;
};

class TfmQuoteTable : public TfmKxDlg {
  Q_OBJECT
public:
  TfmQuoteTable(QWidget* xOwner, const QString& sIsin, const QString& sName);
  void FormCreate() override;

  QTableView* sgdQuotes;
  QPushButton* btnDelete;
  QPushButton* btnSameOrigin;
  QPushButton* btnUndo;
  QLabel* lbSummary;
  TQuoteTableModel* xModel;
  // Deletes the selected days from the table (not yet from the database).
  void DeleteSelectedP();
  // Selects every day that came with the current row's download or import.
  void SelectSameOriginP();
  void UndoP();

private:
  void LoadP();
  void ShowP();
  QString sIsin, sName;
};

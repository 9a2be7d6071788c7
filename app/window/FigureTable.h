#pragma once
// A table of figures in a window of its own that follows the charts:
// correlations, returns by year. Each cell is coloured by its value (from
// red below 0 to blue above, readable on light and dark palettes); the
// table copies to the clipboard and exports as CSV at full precision.
#include "FigureTables.h"
#include "KxFm.h"
#include <QAbstractTableModel>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <functional>

class TFigureTableModel : public QAbstractTableModel {
  Q_OBJECT
public:
  using QAbstractTableModel::QAbstractTableModel;
  void SetTableP(TFigureTable x);
  const TFigureTable& Table() const { return xTable; }
  int rowCount(const QModelIndex& x = {}) const override { return x.isValid() ? 0 : static_cast<int>(xTable.xRows.size()); }
  int columnCount(const QModelIndex& x = {}) const override { return x.isValid() ? 0 : static_cast<int>(xTable.xColumns.size()); }
  QVariant data(const QModelIndex& x, int iRole) const override;
  QVariant headerData(int iSection, Qt::Orientation e, int iRole) const override;

private:
  TFigureTable xTable;
};

class TfmFigureTable : public TfmKxFm {
  Q_OBJECT
public:
  // fnCompute makes the table from the charts as they are.
  TfmFigureTable(QWidget* xOwner, const QString& sName, const QString& sTitle, std::function<TFigureTable()> fnCompute);
  // Shows the window (one per name, raised when it is open already).
  static TfmFigureTable* ShowF(QWidget* xOwner, const QString& sName, const QString& sTitle,
                               std::function<TFigureTable()> fnCompute);
  // Every open table window computes its figures again a moment after the
  // last of a run of changes (a cursor drag), not at each step.
  static void ChartsChangedP();
  void RefreshP();
  void CopyP() const;
  void ExportP();
  // Where Export asks for the file (a file dialog; tests set it).
  static inline std::function<QString(const QString& sProposed)> OnAskFile;

  QLabel* lbCaption;
  QTableView* tvwFigures;
  TFigureTableModel* xModel;
  QPushButton* btnCopy;
  QPushButton* btnExport;
  QTimer* tmRefresh;

private:
  std::function<TFigureTable()> fnCompute;
};

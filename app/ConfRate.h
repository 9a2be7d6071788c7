#pragma once
// The rate tree editor: the user's tree of chosen rates with a tool bar to
// add, delete and reorder them. It loads the tree from the table QvnTree,
// starts the download of every rate it loads or adds, and writes the whole
// tree back when it is hidden after a change.
#include "KxFr.h"
#include <QToolBar>
#include <QTreeWidget>

class TfrConfRate : public TfrKx {
  Q_OBJECT
public:
  explicit TfrConfRate(QWidget* xOwner);
  void InitP() override;
  void ShowP() override;
  void OnHideP() override;

  void TreeLoadP();
  void RateAddDoP();
  // The ISIN an item carries.
  static QString sItemIsinF(const QTreeWidgetItem* x);

  QWidget* Layout1;
  QToolBar* tbrConfRate;
  QTreeWidget* tvw;
  TAction* acAddRate;
  TAction* acAddSub;
  TAction* acDelete;
  TAction* acMoveDown;
  TAction* acMoveUp;
  TAction* acDone;

private:
  void acDeleteExecute();
  void MoveP(int iDelta);
  QTreeWidgetItem* xTopItemByTextF(const QString& sText) const;
  void TreeSaveP();
};

extern TfrConfRate* frConfRate;

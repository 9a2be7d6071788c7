#pragma once
// The rate tree editor: the user's tree of chosen rates with a tool bar to
// add, delete and reorder them. It loads the tree from the table QvnTree,
// starts the download of every rate it loads or adds, and writes the whole
// tree back whenever it is left after a change (to the picker, to the charts,
// or by closing the program).
#include "KxFr.h"
#include <QToolBar>
#include <QTreeWidget>
#include <functional>

class TfmImportPreview;
class TfmQuoteTable;

class TfrConfRate : public TfrKx {
  Q_OBJECT
public:
  explicit TfrConfRate(QWidget* xOwner);
  void InitP() override;
  void ShowP() override;
  void OnHideP() override;

  void TreeLoadP();
  void RateAddDoP(const QString& sName, const QString& sIsin);
  // Writes the tree back when it changed since it was last stored. A failure
  // is reported to the user and leaves the edits in the editor, still
  // marked as changed; the result says whether the stored tree is current.
  bool fTreeStoreF();
  bool TreeDirty() const { return fTreeDirty; }
  // The picker was left without adding: back to the tree, which does not
  // send the user straight back into the picker.
  void PickerCancelledP();
  // Every edit: the tree must be stored and the charts rebuilt.
  void ChangedP();
  // True when an item of the tree (stored or not) carries the ISIN.
  bool fHasIsinF(const QString& sIsin) const;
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
  TAction* acUndo;
  TAction* acDiscard;
  TAction* acRetry;
  // The selected rate's, or every rate's, whole history read again: what the
  // source now says replaces what is stored (splits and corrections).
  TAction* acReload;
  TAction* acReloadAll;
  TAction* acImport;
  TAction* acShowQuotes;  // the selected rate's stored closes as a table, to delete wrong days
  TAction* acSources;
  // The selected rate tied to one source, or asking all in their order: a
  // submenu of the row's menu, filled when it opens.
  QAction* acRateSource;
  QMenu* mnuRateSource;
  void RateSourceMenuFillP();
  // The rates of the tree as "ISIN  name", in the tree's order.
  QStringList TreeRatesF() const;
  QStringList TreeIsinsF() const;
  // Where "Import quotes..." asks for the file (a file dialog; tests set it).
  std::function<QString()> OnAskImportFile;
  // Shows the import preview; true to import (the modal dialog unless replaced: tests).
  static inline std::function<bool(TfmImportPreview*)> OnAskImportPreview;
  // Shows the table of stored quotes; the modal dialog unless replaced (tests).
  static inline std::function<void(TfmQuoteTable*)> OnShowQuoteTable;

  // The second column: each rate's downloads in words; the third: the source
  // a rate is tied to.
  void StatusRefreshP();
  // A rate's facts as the tooltip of its name shows them: ISIN, symbol,
  // market, currency, where its quotes come from, and its stored closes.
  static QString sRateFactsF(const QString& sIsin);

  // What the editor asks of the window around it: the picker, the charts,
  // the editor itself again (back from the picker), the quote sources for
  // the tree's rates; and news that the tree was edited.
  std::function<void()> OnPickerAsked, OnChartsAsked, OnEditorAsked, OnSourcesAsked, OnTreeChanged;

protected:
  bool eventFilter(QObject* xWatched, QEvent* xEv) override;
  void changeEvent(QEvent* e) override;

private:
  static void Tell(const std::function<void()>& fn) {
    if (fn) fn();
  }
  void ImportIntoP(QTreeWidgetItem* xItem, const QString& sFile);
  void acDeleteExecute();
  void acUndoExecute();
  void acDiscardExecute();
  void MoveP(int iDelta);
  QTreeWidgetItem* xTopItemByTextF(const QString& sText) const;
  void TreeSaveP();
  bool fTreeDirty = false;
  bool fPickerCancelled = false;
  // Deleted items that Ctrl+Z brings back while the editor is shown.
  struct TDeleted {
    QTreeWidgetItem* xItem;
    QTreeWidgetItem* xParent;
    int iIndex;
  };
  std::vector<TDeleted> xDeleted;
};

extern TfrConfRate* frConfRate;

#pragma once
// The "Quote sources" dialog: every source in the order rates ask them
// (ticked: asked), the user's own definitions added, edited, copied,
// deleted, moved, exported and imported as files; the addresses of the
// bundled quote server and CSV service and of the euro reference rates. All
// is kept as configuration items of the database (a key that the settings
// file names wins and is shown, not edited). "Test" asks the chosen source
// for one rate, and the reference rates' address for its file, and shows
// the request, the status and the rows read, without storing anything.
#include "HttpWorker.h"
#include "KxDlg.h"
#include <QComboBox>
#include <QListWidget>
#include "SourceSettings.h"
#include <QLineEdit>
#include <QPlainTextEdit>
#include <memory>

class TfmQuoteSources : public TfmKxDlg {
  Q_OBJECT
public:
  // xTreeRates: "ISIN" of the rates of the tree, offered first for the test.
  TfmQuoteSources(QWidget* xOwner, const QStringList& xTreeRates);
  ~TfmQuoteSources() override;
  void FormCreate() override;

  // Shows the dialog and stores what it changed (tests replace the person).
  static void ExecP(QWidget* xOwner, const QStringList& xTreeRates);
  static inline std::function<bool(TfmQuoteSources*)> OnAsk;
  // The file to export to or import from (tests replace the file dialog).
  static inline std::function<QString(bool fSave, const QString& sProposed)> OnAskFile;

  // The sources as the list shows them, in its order with its ticks.
  std::vector<TSourceEntry> EntriesF() const;
  // The list's buttons: each works on the selected source.
  void AddP();
  void EditP();
  void CopyP();
  void DeleteP();
  void MoveP(int iBy);
  void ExportP();
  void ImportP();
  // Asks the selected source for the chosen rate, off the window's thread;
  // the answer shows in mmoTest.
  void TestP();
  // Why the entered values cannot be kept, or empty.
  QString sInvalidF() const;
  // Writes the entered values that the settings file does not set.
  void StoreP() const;

  QListWidget* lvSources;
  QPushButton *btnAdd, *btnEdit, *btnCopy, *btnDelete, *btnUp, *btnDown, *btnExport, *btnImport;
  QLineEdit* edQuoteServer;
  QLineEdit* edCsvService;
  QLineEdit* edFxUrl;  // empty: the quote server's copy
  QLabel* lbFileNote;
  QComboBox* cbxTestRate;
  QPushButton* btnTest;
  QPlainTextEdit* mmoTest;

private:
  void ItemSetP(QListWidgetItem* x, const TSourceEntry& e);
  void EntryInsertP(const TSourceEntry& e);  // after the selected one, selected
  TSourceDef SelectedF() const;
  QString sFreeNameF(const QString& sWish) const;  // a name no source has
  void ButtonsP();
  std::vector<TSourceEntry> vEntries;  // beside the list's items, by their position
  std::shared_ptr<THttpCancel> xCancel;  // ends a test that runs when the dialog goes
};

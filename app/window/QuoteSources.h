#pragma once
// The "Quote sources" dialog: the addresses of the quote server and of the
// historical CSV service, the service's request form and the address of the
// euro reference rates, kept as
// configuration items of the database (a key that the settings file names
// wins and is shown, not edited); "Test" asks both sources for one rate, and
// the reference rates' address for its file, and shows what came back,
// without storing anything.
#include "HttpWorker.h"
#include "KxDlg.h"
#include <QComboBox>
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

  // Asks both sources for the chosen rate, off the window's thread; the
  // answer shows in mmoTest.
  void TestP();
  // Why the entered values cannot be kept, or empty.
  QString sInvalidF() const;
  // Writes the entered values that the settings file does not set.
  void StoreP() const;

  QLineEdit* edQuoteServer;
  QLineEdit* edCsvService;
  QComboBox* cbxCsvApi;
  QLineEdit* edFxUrl;  // empty: the quote server's copy
  QLabel* lbFileNote;
  QComboBox* cbxTestRate;
  QPushButton* btnTest;
  QPlainTextEdit* mmoTest;

private:
  std::shared_ptr<THttpCancel> xCancel;  // ends a test that runs when the dialog goes
};

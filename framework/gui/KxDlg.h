#pragma once
// Base of a dialog with OK and Cancel, and the about dialog.
#include "KxFm.h"
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

class TfmKxDlg : public TfmKxFm {
  Q_OBJECT
public:
  explicit TfmKxDlg(QWidget* xOwner = nullptr);
  void FormCreate() override;

  QWidget* layBtm;
  QDialogButtonBox* bbxButtons;  // more buttons of a dialog go here, in their role's place
  QPushButton* btnOk;
  QPushButton* btnCancel;
  // Runs when OK is pressed, before the dialog closes; an exception from it
  // is shown and the dialog stays open with what the user entered.
  std::function<void()> OnOk;
  // Asked before the dialog is left without OK (Cancel, Esc, the window's
  // close button); false keeps it open with what was entered.
  std::function<bool()> OnCancelAsk;

protected:
  void showEvent(QShowEvent* xEv) override;
  // Enter that no field took presses the default button, as in every dialog.
  void keyPressEvent(QKeyEvent* xEv) override;
  void closeEvent(QCloseEvent* xEv) override;
  QVBoxLayout* xBody;  // the dialog's content goes here, above the buttons
};

class TfmKxDlgAbout : public TfmKxDlg {
  Q_OBJECT
public:
  explicit TfmKxDlgAbout(QWidget* xOwner = nullptr);
  void FormCreate() override;

  QTextEdit* mmoAbout;
  QWidget* pnlTop;
  QLabel* lbTitle;
  QLabel* lbVersion;

  static const QStringList& ContactLines();
  // The program's licence and the libraries it is made with, their versions and licences.
  static QStringList LicenceLinesF();
};

// Makes the about dialog; the start-up sets it, the main window uses it.
using TfmKxDlgAboutClass = std::function<TfmKxDlgAbout*(QWidget* xOwner)>;

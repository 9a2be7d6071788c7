#pragma once
// The preview of a quote file before anything of it is stored: which rate it
// goes into (the person may choose another of the tree's rates, and is warned
// when the file's closes lie far from that rate's stored ones), the form found
// in the file, the first and last rows as they
// will be stored, how many rows and which days, and the rows refused. The
// user may change the date order and the close column, and chooses the
// decimal mark where the file does not settle it (nothing is imported
// before); "Import" (Enter) stores, Esc cancels.
#include "KxDlg.h"
#include "QuoteFile.h"
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QPlainTextEdit>
#include <QTableWidget>

class TfmImportPreview : public TfmKxDlg {
  Q_OBJECT
public:
  // xTargets: the rates the file may go into, (words, ISIN); iTarget the one proposed.
  TfmImportPreview(QWidget* xOwner, const QList<std::pair<QString, QString>>& xTargets, int iTarget, const QString& sFile,
                   const QByteArray& xBytes);
  void FormCreate() override;

  const TQuoteFile& Read() const { return xRead; }
  bool fReplace() const { return chkReplace->isChecked(); }
  QString sTargetIsinF() const { return cbxTarget->currentData().toString(); }
  // Reads the file again with the choices of the combo boxes.
  void RereadP();

  QComboBox* cbxTarget;
  QLabel* lbLevel;  // the file's closes far from the stored ones near its days
  QLabel* lbForm;
  QComboBox* cbxDateOrder;
  QComboBox* cbxDecimal;  // shown where the file leaves the decimal mark open
  QComboBox* cbxClose;
  QTableWidget* sgdRows;
  QLabel* lbSummary;
  QPlainTextEdit* mmoProblems;
  QCheckBox* chkReplace;

private:
  void ShowP();
  QFormLayout* xFormLayout;
  QString sFile;
  QByteArray xBytes;
  TQuoteFile xRead;
};

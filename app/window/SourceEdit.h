#pragma once
// One source's definition in a form: its address template and headers, and
// where its reply holds the days and closes. A bundled source is shown
// read-only (copy it to change it).
#include "KxDlg.h"
#include "SourceDef.h"
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPlainTextEdit>

class TfmSourceEdit : public TfmKxDlg {
  Q_OBJECT
public:
  TfmSourceEdit(QWidget* xOwner, const TSourceDef& x);
  void FormCreate() override;

  // The definition as entered; raises EOwnDialog with what is wrong.
  TSourceDef DefF() const;
  // Shows the dialog (tests replace the person); true when OK was pressed.
  static bool ExecF(QWidget* xOwner, TSourceDef& x);
  static inline std::function<bool(TfmSourceEdit*)> OnAsk;

  QLineEdit* edName;
  QLineEdit* edUrl;
  QPlainTextEdit* mmoHeaders;  // one "Name: value" per line
  QComboBox* cbxForm;
  QLineEdit *edDates, *edCloses, *edAdjCloses, *edRows;      // JSON lists
  QLineEdit *edDate, *edClose, *edAdjClose;                  // a row's fields, or the CSV columns
  QLineEdit *edCurrencyAt, *edError, *edUtcOffset, *edSplits;  // JSON beside the rows
  QCheckBox* chkNumbersAsText;
  QLineEdit *edSeparator, *edDecimal;
  QCheckBox* chkHeader;
  QLineEdit *edDateForm, *edFactor, *edCurrency, *edTimeZone, *edPause;

private:
  void FormShownP();  // the rows of the chosen reply form only
  QFormLayout* xForm;
  bool fBuiltIn;
};

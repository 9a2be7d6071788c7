/*
 * Builds a form for one quote source from a TSourceDef and reads the definition back from it. The
 * constructor adds one row per field and makes every field read-only or disabled for a bundled
 * source. FormShownP then shows only the rows that the chosen reply form uses, and runs again on
 * each change of form. DefF gathers the shown fields into a fresh TSourceDef, trimming the texts,
 * and raises EOwnDialog at the first entry that does not read or that sDefProblemF rejects. ExecF
 * copies that result into the caller's definition only after OK on a source that is not bundled.
 */
#include "SourceEdit.h"
#include "KxConsole.h"
#include <QLabel>
#include <cmath>

// fBuiltIn is set in the initializer list because the Edit and Check helpers below read it for
// every row they add.
TfmSourceEdit::TfmSourceEdit(QWidget* xOwner, const TSourceDef& x) : TfmKxDlg(xOwner), fBuiltIn(x.fBuiltIn) {
  setObjectName(QStringLiteral("fmSourceEdit"));
  xForm = new QFormLayout;
  xForm->setContentsMargins(12, 12, 12, 4);
  // Each edit's accessible name is its label without the colon, so "Name:" gives "Name". A bundled
  // source gets read-only edits, not disabled ones.
  const auto Edit = [this](const char* sName, const QString& sLabel, const QString& sText, const QString& sTip) {
    auto e = new QLineEdit(sText, this);
    e->setObjectName(QString::fromLatin1(sName));
    e->setAccessibleName(QString(sLabel).remove(u':'));
    e->setToolTip(sTip);
    e->setReadOnly(fBuiltIn);
    xForm->addRow(sLabel, e);
    return e;
  };
  // A check box has no read-only state, so for a bundled source it is disabled instead. It goes in
  // a row with an empty label.
  const auto Check = [this](const char* sName, const QString& sText, bool f) {
    auto c = new QCheckBox(sText, this);
    c->setObjectName(QString::fromLatin1(sName));
    c->setAccessibleName(sText);
    c->setChecked(f);
    c->setEnabled(!fBuiltIn);
    xForm->addRow(QString(), c);
    return c;
  };
  // The three shared edits for the day, close and adjusted close show the CSV columns for a CSV
  // source and the JSON row fields otherwise.
  const bool fCsv = x.eForm == TReplyForm::Csv;
  edName = Edit("edName", QStringLiteral("Name:"), x.sName, QStringLiteral("How the source is named in lists and log lines"));
  edUrl = Edit("edUrl", QStringLiteral("Address:"), x.sUrl,
               QStringLiteral("{SYMBOL}, {ISIN}, {MARKET}, {CURRENCY}, {FROM:form}, {TO:form}; a form is unix, unixms, "
                              "month0 or a pattern such as yyyy-MM-dd"));
  QStringList xHeaders;
  // Each header is shown as "Name: value" on its own line; DefF splits the lines again at their
  // first colon.
  for (const auto& [sName, sValue] : x.vHeaders) xHeaders << sName + QStringLiteral(": ") + sValue;
  mmoHeaders = new QPlainTextEdit(xHeaders.join(u'\n'), this);
  mmoHeaders->setObjectName(QStringLiteral("mmoHeaders"));
  mmoHeaders->setAccessibleName(QStringLiteral("Request headers"));
  mmoHeaders->setToolTip(QStringLiteral("One \"Name: value\" per line"));
  mmoHeaders->setReadOnly(fBuiltIn);
  // Room for three lines plus 12 pixels: with a line spacing of 16 the box is 60 pixels high.
  mmoHeaders->setFixedHeight(fontMetrics().lineSpacing() * 3 + 12);
  xForm->addRow(QStringLiteral("Request headers:"), mmoHeaders);
  cbxForm = new QComboBox(this);
  cbxForm->setObjectName(QStringLiteral("cbxForm"));
  cbxForm->setAccessibleName(QStringLiteral("Reply form"));
  cbxForm->addItem(QStringLiteral("JSON"), int(TReplyForm::Json));
  cbxForm->addItem(QStringLiteral("CSV or text"), int(TReplyForm::Csv));
  // The quote server's form is only offered to a definition that already uses it, so any other
  // definition can choose only JSON or CSV.
  if (x.eForm == TReplyForm::QuoteServer) cbxForm->addItem(QStringLiteral("the quote server's own"), int(TReplyForm::QuoteServer));
  cbxForm->setCurrentIndex(cbxForm->findData(int(x.eForm)));
  cbxForm->setEnabled(!fBuiltIn);
  xForm->addRow(QStringLiteral("Reply form:"), cbxForm);
  const QString sPathTip = QStringLiteral("A path into the reply: keys joined by dots, list positions in brackets (chart.result[0].timestamp)");
  edDates = Edit("edDates", QStringLiteral("List of days:"), x.sDates, sPathTip);
  edCloses = Edit("edCloses", QStringLiteral("List of closes:"), x.sCloses, sPathTip);
  edAdjCloses = Edit("edAdjCloses", QStringLiteral("List of adjusted closes:"), x.sAdjCloses, sPathTip);
  edRows = Edit("edRows", QStringLiteral("List of rows:"), x.sRows,
                sPathTip + QStringLiteral(". An object keyed by day counts as a list of rows"));
  edDate = Edit("edDate", QStringLiteral("Day field or column:"), fCsv ? x.sDateColumn : x.sDateField,
                QStringLiteral("JSON rows: the field of the day (empty where the rows are keyed by day). CSV: the column's name, or its number (1 = the first)"));
  edClose = Edit("edClose", QStringLiteral("Close field or column:"), fCsv ? x.sCloseColumn : x.sCloseField,
                 QStringLiteral("JSON rows: the field of the close. CSV: the column's name, or its number"));
  edAdjClose = Edit("edAdjClose", QStringLiteral("Adjusted close field or column:"), fCsv ? x.sAdjColumn : x.sAdjField,
                    QStringLiteral("Optional: dividends and splits worked in"));
  edCurrencyAt = Edit("edCurrencyAt", QStringLiteral("Currency at:"), x.sCurrencyPath, sPathTip);
  edError = Edit("edError", QStringLiteral("Error message at:"), x.sErrorPath, sPathTip);
  edUtcOffset = Edit("edUtcOffset", QStringLiteral("UTC offset at:"), x.sOffsetPath,
                     QStringLiteral("Seconds east of UTC of the exchange, as the reply names them: its days are the exchange's"));
  edSplits = Edit("edSplits", QStringLiteral("Splits at:"), x.sSplitsPath,
                  QStringLiteral("A list or object of splits, each with date, numerator, denominator"));
  chkNumbersAsText = Check("chkNumbersAsText", QStringLiteral("Closes may be written as texts"), x.fNumbersAsText);
  // A tab is shown as the two signs \t so that it can be seen and typed; DefF turns that text back
  // into a tab.
  edSeparator = Edit("edSeparator", QStringLiteral("Separator:"), x.cSeparator == u'\t' ? QStringLiteral("\\t") : QString(x.cSeparator),
                     QStringLiteral("One sign; \\t for a tab"));
  edDecimal = Edit("edDecimal", QStringLiteral("Decimal mark:"), QString(x.cDecimal), QStringLiteral(". or ,"));
  chkHeader = Check("chkHeader", QStringLiteral("The first line names the columns"), x.fHeader);
  edDateForm = Edit("edDateForm", QStringLiteral("Day form:"), x.sDateForm,
                    QStringLiteral("unix (seconds), unixms (milliseconds) or a pattern such as yyyy-MM-dd, dd.MM.yyyy"));
  // With 'g' and 15 digits the factor reads back as typed, so 0.01 shows as "0.01" and not with
  // trailing digits.
  edFactor = Edit("edFactor", QStringLiteral("Factor:"), QString::number(x.dFactor, 'g', 15),
                  QStringLiteral("The closes are multiplied by it: 0.01 for prices in hundredths"));
  edCurrency = Edit("edCurrency", QStringLiteral("Currency:"), x.sCurrency,
                    QStringLiteral("USD, GBp (pence), or \"by market\"; empty: the catalogue's. A currency the reply names wins"));
  edTimeZone = Edit("edTimeZone", QStringLiteral("Time zone of its days:"), x.sTimeZone, QStringLiteral("UTC, +09:00 or Asia/Tokyo; empty: UTC"));
  edPause = Edit("edPause", QStringLiteral("Pause between requests (ms):"), QString::number(x.iPauseMs),
                 QStringLiteral("0 to 60000: requests to this source are spaced by it"));
  if (fBuiltIn) {
    auto lb = new QLabel(QStringLiteral("A bundled source: copy it to change it."), this);
    lb->setObjectName(QStringLiteral("lbBuiltIn"));
    xForm->addRow(lb);
  }
  xBody->addLayout(xForm);
  // The rows are first fitted to the loaded form here, before the dialog is sized.
  connect(cbxForm, &QComboBox::currentIndexChanged, this, Guarded(this, [this] { FormShownP(); }));
  FormShownP();
  // DefF runs here only for its checks and its result is dropped: a wrong entry raises EOwnDialog.
  // A bundled source is not checked.
  OnOk = [this] {
    if (!fBuiltIn) (void)DefF();
  };
  // The height comes from sizeHint after FormShownP has hidden the rows of the other forms.
  resize(680, sizeHint().height());  // an address template reads whole
}

void TfmSourceEdit::FormCreate() {
  TfmKxDlg::FormCreate();
  setWindowTitle(fBuiltIn ? QStringLiteral("Quote source (bundled)") : QStringLiteral("Quote source"));
}

// For JSON the list paths and the fields beside the rows are shown; for CSV the separator, the
// decimal mark and the header box. The day, close, adjusted close and day form rows are hidden
// only for the quote server's form. Name, address, headers, factor, currency, time zone and pause
// always show.
void TfmSourceEdit::FormShownP() {
  const TReplyForm e = TReplyForm(cbxForm->currentData().toInt());
  const auto Show = [this](QWidget* w, bool f) { xForm->setRowVisible(w, f); };
  for (QWidget* w : std::initializer_list<QWidget*>{edDates, edCloses, edAdjCloses, edRows, edCurrencyAt, edError, edUtcOffset, edSplits,
                                                   chkNumbersAsText})
    Show(w, e == TReplyForm::Json);
  for (QWidget* w : std::initializer_list<QWidget*>{edSeparator, edDecimal, chkHeader}) Show(w, e == TReplyForm::Csv);
  for (QWidget* w : std::initializer_list<QWidget*>{edDate, edClose, edAdjClose, edDateForm}) Show(w, e != TReplyForm::QuoteServer);
}

// Only the fields of the chosen form are read. The others keep TSourceDef's defaults, so entries
// in rows of a form the user left are not kept.
TSourceDef TfmSourceEdit::DefF() const {
  TSourceDef x;
  x.sName = edName->text().trimmed();
  x.sUrl = edUrl->text().trimmed();
  // Empty lines are skipped. A line without a colon, or one that starts with a colon, raises.
  // "X-Key: a:b" gives the name "X-Key" and the value "a:b".
  for (const QString& sLine : mmoHeaders->toPlainText().split(u'\n', Qt::SkipEmptyParts)) {
    const qsizetype i = sLine.indexOf(u':');
    if (i <= 0) throw EOwnDialog(QStringLiteral("\"%1\" is no header: write it as Name: value.").arg(sLine.trimmed()));
    x.vHeaders.emplace_back(sLine.left(i).trimmed(), sLine.mid(i + 1).trimmed());
  }
  x.eForm = TReplyForm(cbxForm->currentData().toInt());
  const bool fCsv = x.eForm == TReplyForm::Csv;
  if (x.eForm == TReplyForm::Json) {
    x.sDates = edDates->text().trimmed(), x.sCloses = edCloses->text().trimmed(), x.sAdjCloses = edAdjCloses->text().trimmed();
    x.sRows = edRows->text().trimmed();
    x.sDateField = edDate->text().trimmed(), x.sCloseField = edClose->text().trimmed(), x.sAdjField = edAdjClose->text().trimmed();
    x.sCurrencyPath = edCurrencyAt->text().trimmed(), x.sErrorPath = edError->text().trimmed();
    x.sOffsetPath = edUtcOffset->text().trimmed(), x.sSplitsPath = edSplits->text().trimmed();
    x.fNumbersAsText = chkNumbersAsText->isChecked();
  }
  if (fCsv) {
    // The separator is not trimmed, so a single space is allowed. " ;" has two signs and raises.
    const QString sSep = edSeparator->text() == u"\\t" ? QStringLiteral("\t") : edSeparator->text();
    if (sSep.size() != 1) throw EOwnDialog(QStringLiteral("The separator is one sign (\\t for a tab)."));
    // The decimal mark is trimmed and must be one sign; this line only checks its length.
    if (edDecimal->text().trimmed().size() != 1) throw EOwnDialog(QStringLiteral("The decimal mark is . or ,."));
    x.cSeparator = sSep[0];
    x.cDecimal = edDecimal->text().trimmed()[0];
    x.fHeader = chkHeader->isChecked();
    x.sDateColumn = edDate->text().trimmed(), x.sCloseColumn = edClose->text().trimmed(), x.sAdjColumn = edAdjClose->text().trimmed();
  }
  // A quote server's definition stores no day form.
  x.sDateForm = x.eForm == TReplyForm::QuoteServer ? QString() : edDateForm->text().trimmed();
  bool fOk = false;
  x.dFactor = edFactor->text().trimmed().toDouble(&fOk);
  if (!fOk) throw EOwnDialog(QStringLiteral("The factor must be a number above 0 (0.01 for prices in hundredths)."));
  x.sCurrency = edCurrency->text().trimmed();
  x.sTimeZone = edTimeZone->text().trimmed();
  // fOk is reused for the pause. "1.5" does not read as an int and raises. The 0 to 60000 range is
  // not checked on this line.
  x.iPauseMs = edPause->text().trimmed().toInt(&fOk);
  if (!fOk) throw EOwnDialog(QStringLiteral("The pause is a number of milliseconds from 0 to 60000."));
  // Once every field has read, the whole definition goes to sDefProblemF, and any text it returns
  // is raised.
  if (const QString s = sDefProblemF(x); !s.isEmpty()) throw EOwnDialog(s);
  return x;
}

// The dialog is deleted on return. For a bundled source the result is false even after OK, and x
// is left as it was. DefF runs again here after the dialog closes, so it can still raise
// EOwnDialog to the caller.
bool TfmSourceEdit::ExecF(QWidget* xOwner, TSourceDef& x) {
  auto xDlg = std::make_unique<TfmSourceEdit>(xOwner, x);
  xDlg->FormCreate();
  const bool fGo = OnAsk ? OnAsk(xDlg.get()) : xDlg->ShowModal() == mrOk;
  if (!fGo || x.fBuiltIn) return false;
  x = xDlg->DefF();
  return true;
}

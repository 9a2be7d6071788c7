/*
 * Builds the import dialog for one quote file and keeps everything it shows in step with the
 * latest read. The constructor lays out the widgets and reads the bytes once with the reader's own
 * findings. It sets the combo boxes to those findings and only then connects them. RereadP reads
 * again with the combos' choices, and ShowP refills the labels, the table, the button and the
 * level warning from xRead. A change of target only calls ShowP, because the rate chosen affects
 * the warning but not how the file is read.
 */
#include "ImportPreview.h"
#include "ImportCheck.h"
#include "KxConsole.h"
#include <QFileInfo>
#include <QFormLayout>
#include <QHeaderView>

namespace {
// With 5, a file of up to 10 rows is shown whole; a longer one shows its first 5 rows and its last
// 5.
constexpr int iEndRows = 5;  // rows shown from each end of the file
}

TfmImportPreview::TfmImportPreview(QWidget* xOwner, const QList<std::pair<QString, QString>>& xTargets, int iTarget,
                                   const QString& sFile_, const QByteArray& xBytes_)
    : TfmKxDlg(xOwner), sFile(sFile_), xBytes(xBytes_) {
  setObjectName(QStringLiteral("fmImportPreview"));
  auto xForm = new QFormLayout;
  xForm->setContentsMargins(12, 12, 12, 4);
  cbxTarget = new QComboBox(this);
  cbxTarget->setObjectName(QStringLiteral("cbxTarget"));
  cbxTarget->setAccessibleName(QStringLiteral("Into rate"));
  // Each item's data holds the ISIN that sTargetIsinF returns; the text holds the words shown.
  for (const auto& [sWords, sIsin] : xTargets) cbxTarget->addItem(sWords, sIsin);
  cbxTarget->setCurrentIndex(iTarget);
  xForm->addRow(QStringLiteral("Into rate:"), cbxTarget);
  auto lbFile = new QLabel(QFileInfo(sFile).fileName(), this);
  lbFile->setTextFormat(Qt::PlainText);
  lbFile->setToolTip(sFile);
  xForm->addRow(QStringLiteral("File:"), lbFile);
  lbForm = new QLabel(this);
  lbForm->setObjectName(QStringLiteral("lbForm"));
  lbForm->setTextFormat(Qt::PlainText);
  lbForm->setWordWrap(true);
  xForm->addRow(QStringLiteral("Form found:"), lbForm);
  cbxDateOrder = new QComboBox(this);
  cbxDateOrder->setObjectName(QStringLiteral("cbxDateOrder"));
  cbxDateOrder->setAccessibleName(QStringLiteral("Date order"));
  // The item data are TDateOrder values that RereadP turns back into the order. The first item,
  // Open, passes no choice, so the file's own finding stands.
  cbxDateOrder->addItem(QStringLiteral("Choose the date order"), int(TDateOrder::Open));
  cbxDateOrder->addItem(QStringLiteral("Day first (31/12/2020)"), int(TDateOrder::DayMonthYear));
  cbxDateOrder->addItem(QStringLiteral("Month first (12/31/2020)"), int(TDateOrder::MonthDayYear));
  xForm->addRow(QStringLiteral("Date order:"), cbxDateOrder);
  cbxDecimal = new QComboBox(this);
  cbxDecimal->setObjectName(QStringLiteral("cbxDecimal"));
  cbxDecimal->setAccessibleName(QStringLiteral("Decimal mark"));
  // Empty data means no choice: RereadP turns it into a null QChar, which leaves the mark open.
  cbxDecimal->addItem(QStringLiteral("Choose the decimal mark"), QString());
  cbxDecimal->addItem(QStringLiteral("Decimal point (1,234.5)"), QStringLiteral("."));
  cbxDecimal->addItem(QStringLiteral("Decimal comma (1.234,5)"), QStringLiteral(","));
  xForm->addRow(QStringLiteral("Decimal mark:"), cbxDecimal);
  xFormLayout = xForm;
  cbxClose = new QComboBox(this);
  cbxClose->setObjectName(QStringLiteral("cbxClose"));
  cbxClose->setAccessibleName(QStringLiteral("Close column"));
  xForm->addRow(QStringLiteral("Close column:"), cbxClose);
  xBody->addLayout(xForm);
  sgdRows = new QTableWidget(0, 3, this);
  sgdRows->setObjectName(QStringLiteral("sgdRows"));
  sgdRows->setAccessibleName(QStringLiteral("Rows as they will be stored"));
  sgdRows->setHorizontalHeaderLabels({QStringLiteral("Line"), QStringLiteral("Day"), QStringLiteral("Close")});
  sgdRows->verticalHeader()->hide();
  sgdRows->horizontalHeader()->setStretchLastSection(true);
  sgdRows->setEditTriggers(QAbstractItemView::NoEditTriggers);
  xBody->addWidget(sgdRows, 1);
  lbSummary = new QLabel(this);
  lbSummary->setObjectName(QStringLiteral("lbSummary"));
  lbSummary->setWordWrap(true);
  lbSummary->setContentsMargins(12, 4, 12, 4);
  xBody->addWidget(lbSummary);
  lbLevel = new QLabel(this);
  lbLevel->setObjectName(QStringLiteral("lbLevel"));
  lbLevel->setWordWrap(true);
  lbLevel->setTextFormat(Qt::PlainText);
  lbLevel->setContentsMargins(12, 4, 12, 4);
  lbLevel->setForegroundRole(QPalette::Link);  // stands out in light and dark palettes alike
  xBody->addWidget(lbLevel);
  mmoProblems = new QPlainTextEdit(this);
  mmoProblems->setObjectName(QStringLiteral("mmoProblems"));
  mmoProblems->setAccessibleName(QStringLiteral("Rows refused"));
  mmoProblems->setReadOnly(true);
  mmoProblems->setMaximumHeight(90);
  xBody->addWidget(mmoProblems);
  chkReplace = new QCheckBox(QStringLiteral("Replace stored closes with the file's"), this);
  chkReplace->setObjectName(QStringLiteral("chkReplace"));
  chkReplace->setContentsMargins(12, 0, 12, 0);
  xBody->addWidget(chkReplace);
  resize(560, 520);

  // The first read passes no choice of the person, so the form holds only what the file itself
  // settles.
  xRead = QuoteFileReadF(xBytes, Date());
  cbxDateOrder->setCurrentIndex(cbxDateOrder->findData(int(xRead.xForm.eDateOrder)));
  // asked only of a file whose dates may be read either way
  xFormLayout->setRowVisible(cbxDateOrder, xRead.xForm.fDateOrderNeeded);
  // The decimal row appears only when some number reads differently with point and comma. Its
  // combo starts at the Choose item, so the mark stays open until the person picks one.
  xFormLayout->setRowVisible(cbxDecimal, xRead.xForm.fDecimalNeeded);
  for (const QString& s : xRead.xForm.xColumns) cbxClose->addItem(s);
  // The combo lists the header's columns in order, so its index is the column number that RereadP
  // passes back.
  cbxClose->setCurrentIndex(xRead.xForm.iCloseCol);
  // The signals are connected only after the combos hold the first read's values, so setting them
  // above triggers no reread.
  connect(cbxDateOrder, &QComboBox::currentIndexChanged, this, Guarded(this, [this] { RereadP(); }));
  connect(cbxClose, &QComboBox::currentIndexChanged, this, Guarded(this, [this] { RereadP(); }));
  connect(cbxDecimal, &QComboBox::currentIndexChanged, this, Guarded(this, [this] { RereadP(); }));
  connect(cbxTarget, &QComboBox::currentIndexChanged, this, Guarded(this, [this] { ShowP(); }));
  ShowP();
}

void TfmImportPreview::FormCreate() {
  TfmKxDlg::FormCreate();
  setWindowTitle(QStringLiteral("Import quotes"));
}

void TfmImportPreview::RereadP() {
  TQuoteFileChoice x;
  // Open, the Choose item, lets the file's finding stand; any other order overrides it in the
  // reader.
  x.eDateOrder = static_cast<TDateOrder>(cbxDateOrder->currentData().toInt());
  x.iCloseCol = cbxClose->currentIndex();
  const QString sMark = cbxDecimal->currentData().toString();
  x.cDecimal = sMark.isEmpty() ? QChar() : sMark[0];
  xRead = QuoteFileReadF(xBytes, Date(), x);
  ShowP();
}

void TfmImportPreview::ShowP() {
  const TQuoteFile& r = xRead;
  lbForm->setText(r.fOk() ? sQuoteFileFormF(r.xForm) : r.sError);
  sgdRows->setRowCount(0);
  std::vector<const TQuoteFileRow*> vShown;
  const size_t n = r.vRows.size();
  // The test i + iEndRows >= n keeps the last iEndRows rows; with n = 12, rows 0 to 4 and 7 to 11
  // are shown.
  for (size_t i = 0; i < n; ++i)
    if (i < iEndRows || i + iEndRows >= n) vShown.push_back(&r.vRows[i]);
  sgdRows->setRowCount(static_cast<int>(vShown.size()));
  for (int i = 0; i < static_cast<int>(vShown.size()); ++i) {
    const TQuoteFileRow& x = *vShown[i];
    sgdRows->setItem(i, 0, new QTableWidgetItem(QString::number(x.iLine)));
    sgdRows->setItem(i, 1, new QTableWidgetItem(DateToStr(x.dt)));
    sgdRows->setItem(i, 2, new QTableWidgetItem(QString::number(x.dClose, 'g', 15)));
  }
  QString s = n == 0   ? QStringLiteral("No rows to import.")
              : n == 1 ? QStringLiteral("1 row, %1.").arg(DateToStr(r.vRows.front().dt))
                       : QStringLiteral("%1 rows, %2 to %3.").arg(n).arg(DateToStr(r.vRows.front().dt), DateToStr(r.vRows.back().dt));
  if (r.iUnreadable > 0)
    s += r.iUnreadable == 1 ? QStringLiteral(" 1 row cannot be read and is left out (below).")
                            : QStringLiteral(" %1 rows cannot be read and are left out (below).").arg(r.iUnreadable);
  if (r.iWithoutClose > 0)
    s += r.iWithoutClose == 1 ? QStringLiteral(" 1 row has no close and is skipped.")
                              : QStringLiteral(" %1 rows have no close and are skipped.").arg(r.iWithoutClose);
  if (r.xForm.fDateOrderNeeded && r.xForm.eDateOrder == TDateOrder::Open)
    s += QStringLiteral(" The file does not show whether its dates are day or month first: choose the date order.");
  if (r.xForm.fDecimalNeeded && r.xForm.cDecimal.isNull()) {
    // both readings of the first close that depends on it
    for (const QString& sProblem : r.xProblems)
      if (sProblem.endsWith(QStringLiteral("choose the decimal mark"))) {
        s += QStringLiteral(" The file does not show its decimal mark (%1): choose it; nothing is imported before.")
                 .arg(sProblem.section(QStringLiteral(": "), 1).section(QStringLiteral("; "), 0, 0));
        break;
      }
  }
  lbSummary->setText(s);
  // The reader lists at most 20 problem lines but counts every refused row, so a final ellipsis
  // line marks refused rows that are not listed.
  mmoProblems->setPlainText(r.xProblems.join(u'\n') +
                            (r.iUnreadable > r.xProblems.size() ? QStringLiteral("\n\u2026") : QString()));
  // Rows refused for an open decimal mark count as unreadable too, so the box shows in that case
  // as well.
  mmoProblems->setVisible(r.iUnreadable > 0);
  // Import stays disabled while the mark is open, because rows that depend on it were refused
  // rather than read on a guess.
  btnOk->setEnabled(r.fOk() && n > 0 && !(r.xForm.fDecimalNeeded && r.xForm.cDecimal.isNull()));
  // The database is queried on every ShowP, so each new read or new target is checked against the
  // rate chosen now.
  const QString sLevel = sImportLevelWarningF(sTargetIsinF(), r.vRows);
  lbLevel->setText(sLevel);
  lbLevel->setAccessibleName(sLevel);
  lbLevel->setVisible(!sLevel.isEmpty());
  // the button says that the warning was seen
  btnOk->setText(sLevel.isEmpty() ? QStringLiteral("Import") : QStringLiteral("Import anyway"));
  btnOk->setAccessibleName(btnOk->text());
}

/*
 * Edits the ordered list of quote sources and the three addresses, and tests one source against
 * one rate. vEntries is kept parallel to lvSources: every insert, delete and move changes both at
 * the same index, and the ticks are read back into the entries only by EntriesF. Nothing is stored
 * while the dialog is open; ExecP calls StoreP only after OK (or OnAsk) accepts, then logs the
 * resulting order and addresses. TestP runs its requests on a worker thread and queues the text
 * back to the main thread, and the shared cancel object lets the destructor signal a running test
 * to stop.
 */
#include "QuoteSources.h"
#include "DataMain.h"
#include "FxData.h"
#include "HttpData.h"
#include "KxConsole.h"
#include "KxLog.h"
#include "SourceEdit.h"
#include <QFileDialog>
#include <QRegularExpression>
#include <QSaveFile>
#include <QCoreApplication>
#include <QThread>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPointer>
#include <QUrl>
#include <cmath>

namespace {
// References to the settings' key names, so the dialog reads, locks and writes the same items the
// source settings use.
const QString& sKeyOwn = TSourceSettings::sKeyQuoteServer;
const QString& sKeyCsv = TSourceSettings::sKeyCsvService;
const QString& sKeyApi = TSourceSettings::sKeyCsvApi;
const QString& sKeyFx = TFxData::sKeyUrl;
// How many days back the test request covers; the empty-answer message quotes the same number.
constexpr int iTestDays = 30;

// One source asked for one rate: the request, the status and the first and
// last rows read through its definition, or what did not match, in words.
QString sTestOneF(const TSourceDef& xDef, const TRateNames& xRate, THttpCancel* xCancel) {
  const TDateTime dtNow = Now();
  QString sUrl;
  try {
    // An address that cannot be built for this rate is reported before anything is sent.
    sUrl = sRequestUrlF(xDef, xRate, dtNow - iTestDays, dtNow);
  } catch (const Exception& e) {
    return QStringLiteral("failed: ") + e.Message();
  }
  const TRequestParts xParts = RequestPartsF(sUrl);
  // The common HTTP options are copied, and only the headers are replaced by the definition's own.
  THttpOptions xOpt = TSourceSettings::xHttpOptions;
  xOpt.vHeaders = xDef.vHeaders;
  QString s = QStringLiteral("GET ") + sUrl + u'\n';
  const THttpReply x = HttpGet(xParts.sBase, xParts.sPath + xParts.sQuery, xOpt, xCancel);
  // a failure in the words the rate tree uses for it
  if (const QString sWhy = sReplyFailureF(xDef, x); !sWhy.isEmpty()) {
    // The status exists only to be worded; sNoAnswerFrom names the base address the request went
    // to.
    TRateStatus xFailed;
    xFailed.eState = TDownloadState::Failed;
    xFailed.sReason = sWhy;
    xFailed.sNoAnswerFrom = xParts.sBase;
    // The HTTP code is prefixed only when a response came back at all, not on a transport failure.
    return s + (x.fResponse ? QStringLiteral("HTTP %1 \u2014 ").arg(x.iStatus) : QString()) + QStringLiteral("failed: ") +
           THttpData::sReasonWordsF(xFailed, false);
  }
  s += QStringLiteral("HTTP %1, %2 bytes\n").arg(x.iStatus).arg(x.xBody.size());
  std::vector<TStockValue> v;
  TReplyMeta xMeta;
  try {
    // Every row read is collected. EQuoteSourceError is the source's own failure; any other
    // exception means the reply did not fit the definition's form.
    ReplyRowsOfP(xDef, x.xBody, xRate.sIsin, [&](const TStockValue& r) { v.push_back(r); }, {}, &xMeta);
  } catch (const EQuoteSourceError& e) {
    return s + QStringLiteral("failed: ") + e.Message();
  } catch (const std::exception& e) {
    return s + QStringLiteral("does not match: ") + sExceptionMessageF(e);
  }
  // A reply that parses but yields no closes counts as an empty answer, not as a failure.
  if (v.empty()) return s + QStringLiteral("answered, no closes in the last %1 days").arg(iTestDays);
  // Sorting by date makes front and back the first and last day, whatever order the reply used;
  // stable_sort keeps rows of the same date in reply order.
  std::stable_sort(v.begin(), v.end(), [](const TStockValue& a, const TStockValue& b) { return a.T_date < b.T_date; });
  // With 15 significant digits a close shows as stored. The adjusted close is added only when it
  // is finite; a close of 12.5 without one prints as the ISO date, a space and 12.5.
  const auto Row = [](const TStockValue& r) {
    return sDateToIsoF(r.T_date) + u' ' + QString::number(r.d_Close, 'g', 15) +
           (std::isfinite(r.d_CloseAdj) ? QStringLiteral(" (adjusted %1)").arg(QString::number(r.d_CloseAdj, 'g', 15)) : QString());
  };
  // The currency is appended only when the reply's meta named one.
  return s + QStringLiteral("%1 rows read: first %2, last %3").arg(v.size()).arg(Row(v.front()), Row(v.back())) +
         (xMeta.sCurrency.isEmpty() ? QString() : QStringLiteral("; currency ") + xMeta.sCurrency);
}

// The reference rates at an address: what they hold, in words.
QString sTestFxF(const QString& sUrl, THttpCancel* xCancel) {
  const THttpReply x = TFxData::GetF(sUrl, TSourceSettings::xHttpOptions, xCancel);
  // With no response at all the transport error is worded; a response other than 200 is reported
  // by its status.
  if (!x.fResponse) return QStringLiteral("failed: ") + sTransportReasonF(x.sError);
  if (x.iStatus != 200) return QStringLiteral("failed: HTTP %1").arg(x.iStatus);
  const TEcbFile f = EcbFileReadF(x.xBody, Date());
  if (!f.fOk()) return QStringLiteral("failed: ") + f.sError;
  // dtLast starts at 0, so an empty rate list leaves it at 0 and the "the last" part is left out.
  TDateTime dtLast = 0;
  for (const TEcbRate& r : f.vRates) dtLast = std::max(dtLast, r.dt);
  QString s = QStringLiteral("%1 days of %2 currencies").arg(f.iDays).arg(f.xCurrencies.size());
  if (dtLast > 0) s += QStringLiteral(", the last %1").arg(DateToStr(dtLast));
  // Only the first problem is quoted; value(0) gives empty text when the list is empty.
  if (f.iUnreadable > 0) s += QStringLiteral("; %1 unreadable (%2)").arg(f.iUnreadable).arg(f.xProblems.value(0));
  return s;
}
}  // namespace

TfmQuoteSources::TfmQuoteSources(QWidget* xOwner, const QStringList& xTreeRates)
    : TfmKxDlg(xOwner), xCancel(std::make_shared<THttpCancel>()) {
  setObjectName(QStringLiteral("fmQuoteSources"));
  // the sources in order, each with its buttons beside the list
  auto xListRow = new QHBoxLayout;
  xListRow->setContentsMargins(12, 12, 12, 0);
  lvSources = new QListWidget(this);
  lvSources->setObjectName(QStringLiteral("lvSources"));
  lvSources->setAccessibleName(QStringLiteral("Quote sources in the order rates ask them"));
  lvSources->setToolTip(QStringLiteral("A rate asks the first ticked source that can name it, then the next when that fails"));
  xListRow->addWidget(lvSources, 1);
  auto xButtons = new QVBoxLayout;
  // Builds one button of the column. autoDefault is off so Enter does not press it in place of OK,
  // and every click runs through Guarded. The accessible name drops the ellipsis, so "Add…" reads
  // as "Add".
  const auto Button = [&](const char* sName, const QString& sText, auto fn) {
    auto b = new QPushButton(sText, this);
    b->setObjectName(QString::fromLatin1(sName));
    b->setAccessibleName(QString(sText).remove(u'\u2026'));
    b->setAutoDefault(false);
    connect(b, &QPushButton::clicked, this, Guarded(this, fn));
    xButtons->addWidget(b);
    return b;
  };
  btnAdd = Button("btnAdd", QStringLiteral("Add\u2026"), [this] { AddP(); });
  btnEdit = Button("btnEdit", QStringLiteral("Edit\u2026"), [this] { EditP(); });
  btnCopy = Button("btnCopy", QStringLiteral("Copy"), [this] { CopyP(); });
  btnDelete = Button("btnDelete", QStringLiteral("Delete"), [this] { DeleteP(); });
  btnUp = Button("btnUp", QStringLiteral("Move up"), [this] { MoveP(-1); });
  btnDown = Button("btnDown", QStringLiteral("Move down"), [this] { MoveP(1); });
  btnExport = Button("btnExport", QStringLiteral("Export\u2026"), [this] { ExportP(); });
  btnImport = Button("btnImport", QStringLiteral("Import\u2026"), [this] { ImportP(); });
  xButtons->addStretch(1);
  xListRow->addLayout(xButtons);
  xBody->addLayout(xListRow);
  // EntryInsertP places each entry after the current row and makes it current, so the list keeps
  // the settings' order; the first row is then made current again.
  for (const TSourceEntry& e : TSourceSettings::SourcesF()) EntryInsertP(e);
  lvSources->setCurrentRow(0);
  // The signals are connected only after the fill, so filling does not run ButtonsP for each row;
  // the constructor calls it once near its end.
  connect(lvSources, &QListWidget::currentRowChanged, this, Guarded(this, [this] { ButtonsP(); }));
  connect(lvSources, &QListWidget::itemDoubleClicked, this, Guarded(this, [this] { EditP(); }));

  auto xForm = new QFormLayout;
  xForm->setContentsMargins(12, 8, 12, 4);
  // Each address field starts from the stored setting (empty when there is none) with the default
  // base address as its placeholder, so an empty field stands for the default.
  const auto Edit = [this](const char* sName, const char* sAccessible, const QString& sKey) {
    auto x = new QLineEdit(TSourceSettings::sSettingF(sKey, QString()), this);
    x->setObjectName(QString::fromLatin1(sName));
    x->setAccessibleName(QString::fromLatin1(sAccessible));
    x->setPlaceholderText(TSourceSettings::sDefaultBaseUrl);
    return x;
  };
  edQuoteServer = Edit("edQuoteServer", "Quote server address", sKeyOwn);
  edCsvService = Edit("edCsvService", "CSV service address", sKeyCsv);
  edFxUrl = Edit("edFxUrl", "Exchange rates address", sKeyFx);
  // This field's placeholder differs because an empty exchange-rate field means the quote server's
  // address plus /eurofxref-hist.csv, as TestP builds it.
  edFxUrl->setPlaceholderText(QStringLiteral("the quote server's /eurofxref-hist.csv"));
  edFxUrl->setToolTip(QStringLiteral("The whole address of the euro reference rates, in the central bank's history CSV form"));
  xForm->addRow(QStringLiteral("Quote server:"), edQuoteServer);
  xForm->addRow(QStringLiteral("CSV service:"), edCsvService);
  xForm->addRow(QStringLiteral("Exchange rates:"), edFxUrl);
  // what the settings file sets is shown, not edited: the file wins
  QStringList xInFile;
  // sKeyApi has no field (its widget is null) and is only named in the note. A field whose key the
  // file sets is disabled, with a tool tip naming the key.
  for (const auto& [w, sKey] : {std::pair<QWidget*, QString>{edQuoteServer, sKeyOwn}, {edCsvService, sKeyCsv}, {nullptr, sKeyApi},
                                {edFxUrl, sKeyFx}})
    if (TSourceSettings::fSettingInFileF(sKey)) {
      if (w) {
        w->setEnabled(false);
        w->setToolTip(QStringLiteral("Set by %1 in Quorvane.ini, which wins").arg(sKey));
      }
      xInFile << sKey;
    }
  // The note lists every key the file sets and is hidden when the file sets none.
  lbFileNote = new QLabel(xInFile.isEmpty() ? QString()
                                            : QStringLiteral("Set in the settings file Quorvane.ini (it wins): ") +
                                                  xInFile.join(QStringLiteral(", ")),
                          this);
  lbFileNote->setObjectName(QStringLiteral("lbFileNote"));
  lbFileNote->setWordWrap(true);
  lbFileNote->setVisible(!xInFile.isEmpty());
  xForm->addRow(lbFileNote);
  auto xTestRow = new QHBoxLayout;
  cbxTestRate = new QComboBox(this);
  cbxTestRate->setObjectName(QStringLiteral("cbxTestRate"));
  cbxTestRate->setAccessibleName(QStringLiteral("Rate to test with"));
  cbxTestRate->setEditable(true);  // any ISIN of the catalogue may be typed
  // TestP takes only the first word of the box as the ISIN, so an entry may carry more text after
  // a space.
  cbxTestRate->addItems(xTreeRates);
  btnTest = new QPushButton(QStringLiteral("Test"), this);
  btnTest->setObjectName(QStringLiteral("btnTest"));
  btnTest->setAccessibleName(QStringLiteral("Test the selected source"));
  btnTest->setAutoDefault(false);
  connect(btnTest, &QPushButton::clicked, this, Guarded(this, [this] { TestP(); }));
  xTestRow->addWidget(cbxTestRate, 1);
  xTestRow->addWidget(btnTest);
  xForm->addRow(QStringLiteral("Test with (ISIN):"), xTestRow);
  xBody->addLayout(xForm);
  mmoTest = new QPlainTextEdit(this);
  mmoTest->setObjectName(QStringLiteral("mmoTest"));
  mmoTest->setAccessibleName(QStringLiteral("Test result"));
  mmoTest->setReadOnly(true);
  xBody->addWidget(mmoTest, 1);
  ButtonsP();
  // OK keeps the dialog open while an address cannot be used
  disconnect(btnOk, &QPushButton::clicked, this, nullptr);
  // The disconnect removes the earlier handlers of OK, so only this check decides. A throw leaves
  // SetModalResult uncalled, and the dialog stays open.
  connect(btnOk, &QPushButton::clicked, this, Guarded(this, [this] {
            if (const QString s = sInvalidF(); !s.isEmpty()) throw EOwnDialog(s);
            SetModalResult(mrOk);
          }));
  resize(640, 560);
}

// Signals any running test to stop. The worker holds its own share of the cancel object, so that
// object outlives the dialog.
TfmQuoteSources::~TfmQuoteSources() { xCancel->Cancel(); }

void TfmQuoteSources::FormCreate() {
  TfmKxDlg::FormCreate();
  setWindowTitle(QStringLiteral("Quote sources"));
}

// Shows the name with its reply form, marks bundled sources and puts the address in the tool tip.
void TfmQuoteSources::ItemSetP(QListWidgetItem* x, const TSourceEntry& e) {
  const TSourceDef& d = e.xDef;
  const QString sForm = d.eForm == TReplyForm::Json ? QStringLiteral("JSON") : d.eForm == TReplyForm::Csv ? QStringLiteral("CSV")
                                                                                                          : QStringLiteral("quote server");
  x->setText(d.sName + (d.fBuiltIn ? QStringLiteral(" (bundled, %1)").arg(sForm) : QStringLiteral(" (%1)").arg(sForm)));
  x->setToolTip(d.sUrl);
  x->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
  // the settings file's form of the CSV service decides its two bundled forms
  if (d.fBuiltIn && d.eForm != TReplyForm::QuoteServer && TSourceSettings::fSettingInFileF(sKeyApi))
    x->setFlags(x->flags() & ~Qt::ItemIsUserCheckable);
  x->setCheckState(e.fOn ? Qt::Checked : Qt::Unchecked);
}

void TfmQuoteSources::EntryInsertP(const TSourceEntry& e) {
  // Inserts after the current row, or at the end when none is current; the entry goes into
  // vEntries at the same index to keep both in step.
  const int i = lvSources->currentRow() < 0 ? lvSources->count() : lvSources->currentRow() + 1;
  auto x = new QListWidgetItem;
  ItemSetP(x, e);
  lvSources->insertItem(i, x);
  vEntries.insert(vEntries.begin() + i, e);
  lvSources->setCurrentRow(i);
}

// vEntries keeps fOn as it was when inserted. The ticks live only in the list items, so this copy
// takes them from there, index by index.
std::vector<TSourceEntry> TfmQuoteSources::EntriesF() const {
  std::vector<TSourceEntry> v = vEntries;
  for (int i = 0; i < lvSources->count(); ++i) v[static_cast<size_t>(i)].fOn = lvSources->item(i)->checkState() == Qt::Checked;
  return v;
}

TSourceDef TfmQuoteSources::SelectedF() const {
  const int i = lvSources->currentRow();
  // Throws when no row is current. An own definition comes back as stored; a bundled one is
  // rebuilt from the addresses typed in the fields, so tests and exports use them before they are
  // stored.
  if (i < 0) throw EOwnDialog(QStringLiteral("Choose a source in the list first."));
  TSourceDef x = vEntries[static_cast<size_t>(i)].xDef;
  if (!x.fBuiltIn) return x;
  // a bundled source at the addresses entered above
  const auto sBase = [](const QLineEdit* e) { return e->text().trimmed().isEmpty() ? TSourceSettings::sDefaultBaseUrl : e->text().trimmed(); };
  for (const TSourceDef& b : TSourceSettings::BuiltInsF(sBase(edQuoteServer), sBase(edCsvService)))
    if (b.sName == x.sName) return b;
  // A bundled name missing from the rebuilt list falls back to the stored definition.
  return x;
}

// Names are compared without case. The wish is tried first, then with " (2)", " (3)" and so on;
// with "My source" and "My source (2)" taken, "My source (3)" is returned.
QString TfmQuoteSources::sFreeNameF(const QString& sWish) const {
  const auto fTaken = [this](const QString& s) {
    return std::any_of(vEntries.begin(), vEntries.end(), [&](const TSourceEntry& e) { return e.xDef.sName.compare(s, Qt::CaseInsensitive) == 0; });
  };
  QString s = sWish;
  for (int n = 2; fTaken(s); ++n) s = sWish + QStringLiteral(" (%1)").arg(n);
  return s;
}

void TfmQuoteSources::ButtonsP() {
  const int i = lvSources->currentRow();
  // A bundled source can be shown but not deleted, so Edit reads "Show…" for it and Delete is off.
  // With no row current, only Add and Import stay usable.
  const bool fOwn = i >= 0 && !vEntries[static_cast<size_t>(i)].xDef.fBuiltIn;
  btnEdit->setText(fOwn || i < 0 ? QStringLiteral("Edit\u2026") : QStringLiteral("Show\u2026"));
  btnEdit->setAccessibleName(btnEdit->text().remove(u'\u2026'));
  btnDelete->setEnabled(fOwn);
  btnUp->setEnabled(i > 0);
  btnDown->setEnabled(i >= 0 && i + 1 < lvSources->count());
  for (QPushButton* b : {btnEdit, btnCopy, btnExport, btnTest}) b->setEnabled(i >= 0);
}

void TfmQuoteSources::AddP() {
  TSourceDef x;
  x.sName = sFreeNameF(QStringLiteral("My source"));
  x.sUrl = QStringLiteral("https://");
  if (!TfmSourceEdit::ExecF(this, x)) return;
  // The edit dialog may have set a name already in use, so it is made free again; the new source
  // is ticked at once.
  x.sName = sFreeNameF(x.sName);
  EntryInsertP({x, true});
  ButtonsP();
}

void TfmQuoteSources::EditP() {
  const int i = lvSources->currentRow();
  // SelectedF throws when no row is current, so i is a valid index below.
  TSourceDef x = SelectedF();
  const QString sOld = x.sName;
  if (!TfmSourceEdit::ExecF(this, x)) return;
  // A name changed only in case is kept, because sFreeNameF would find the source's own old name
  // taken and add a number.
  if (x.sName.compare(sOld, Qt::CaseInsensitive) != 0) x.sName = sFreeNameF(x.sName);
  vEntries[static_cast<size_t>(i)].xDef = x;
  // The tick is taken over from the list item.
  ItemSetP(lvSources->item(i), {x, lvSources->item(i)->checkState() == Qt::Checked});
}

void TfmQuoteSources::CopyP() {
  TSourceDef x = SelectedF();
  // A copy is always an own source, even of a bundled one, so it can be edited and deleted; it is
  // inserted after the original.
  x.fBuiltIn = false;
  x.sName = sFreeNameF(x.sName + QStringLiteral(" (copy)"));
  EntryInsertP({x, false});  // off until it is made to work
  ButtonsP();
}

void TfmQuoteSources::DeleteP() {
  const int i = lvSources->currentRow();
  // Bundled sources are never removed here, even if this is reached. takeItem hands the item over,
  // so it is deleted here.
  if (i < 0 || vEntries[static_cast<size_t>(i)].xDef.fBuiltIn) return;
  delete lvSources->takeItem(i);
  vEntries.erase(vEntries.begin() + i);
  ButtonsP();
}

void TfmQuoteSources::MoveP(int iBy) {
  // Moves the current row by iBy places (-1 up, 1 down); a target out of range does nothing. For a
  // step of one place, taking the item and reinserting it matches the swap done on vEntries.
  const int i = lvSources->currentRow(), j = i + iBy;
  if (i < 0 || j < 0 || j >= lvSources->count()) return;
  QListWidgetItem* x = lvSources->takeItem(i);
  lvSources->insertItem(j, x);
  std::swap(vEntries[static_cast<size_t>(i)], vEntries[static_cast<size_t>(j)]);
  lvSources->setCurrentRow(j);
  ButtonsP();
}

void TfmQuoteSources::ExportP() {
  TSourceDef x = SelectedF();
  x.fBuiltIn = false;  // the file is a definition like any other
  // Every run of characters other than letters, digits, dot, underscore and hyphen becomes one
  // hyphen: "My source (2)" is proposed as "My-source-2-.json".
  const QString sProposed = QString(x.sName).replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9._-]+")), QStringLiteral("-")) +
                            QStringLiteral(".json");
  const QString sFile = OnAskFile ? OnAskFile(true, sProposed)
                                  : QFileDialog::getSaveFileName(this, QStringLiteral("Export quote source"), sProposed,
                                                                 QStringLiteral("Quote sources (*.json)"));
  if (sFile.isEmpty()) return;
  // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed write
  // leaves an existing file as it was.
  QSaveFile f(sFile);
  if (!f.open(QIODevice::WriteOnly) || f.write(DefFileF(x)) < 0 || !f.commit())
    throw EOwnDialog(QStringLiteral("%1 could not be written: %2").arg(sFile, f.errorString()));
  LogP(QStringLiteral("Quote source [%1] exported to %2").arg(x.sName, sFile));
}

void TfmQuoteSources::ImportP() {
  // OnAskFile is called with false to ask for a file to open, and with true to ask for one to
  // save.
  const QString sFile = OnAskFile ? OnAskFile(false, {})
                                  : QFileDialog::getOpenFileName(this, QStringLiteral("Import quote source"), {},
                                                                 QStringLiteral("Quote sources (*.json);;All files (*)"));
  if (sFile.isEmpty()) return;
  QFile f(sFile);
  if (!f.open(QIODevice::ReadOnly)) throw EOwnDialog(QStringLiteral("%1 could not be read: %2").arg(sFile, f.errorString()));
  TSourceDef x;
  try {
    // At most 1 MiB is read, so only that much of a longer file reaches DefOfFileF.
    x = DefOfFileF(f.read(1024 * 1024));
  } catch (const Exception& e) {
    throw EOwnDialog(QStringLiteral("%1 is no quote source: %2").arg(sFile, e.Message()));
  }
  // An imported name that is already taken gets a number.
  x.sName = sFreeNameF(x.sName);
  EntryInsertP({x, false});  // asked only once it is ticked: a file from elsewhere is tested first
  ButtonsP();
  LogP(QStringLiteral("Quote source [%1] imported from %2").arg(x.sName, sFile));
}

// Returns the message for the first non-empty field that is not an http or https address with a
// host; empty fields pass. An address typed without its scheme, such as host:8080, has no host in
// QUrl's reading and is refused. Empty text means all fields are usable.
QString TfmQuoteSources::sInvalidF() const {
  for (const QLineEdit* x : {edQuoteServer, edCsvService, edFxUrl}) {
    const QString s = x->text().trimmed();
    if (s.isEmpty()) continue;  // the built-in default
    const QUrl u(s);
    if (!u.isValid() || u.host().isEmpty() || (u.scheme() != u"http" && u.scheme() != u"https"))
      return QStringLiteral("\"%1\" is no address of a source: give it as http://host:port or https://host.").arg(s);
  }
  return {};
}

// Keys the settings file sets are skipped, so the file's values are not copied into the database.
// An empty field is stored as empty text, and the list with its ticks comes from EntriesF.
void TfmQuoteSources::StoreP() const {
  AssertP(dmMain != nullptr, QStringLiteral("dmMain unassigned"));
  const TConnectScope xScope(*dmMain);
  const std::pair<QString, QString> xItems[] = {{sKeyOwn, edQuoteServer->text().trimmed()},
                                                {sKeyCsv, edCsvService->text().trimmed()},
                                                {sKeyFx, edFxUrl->text().trimmed()}};
  for (const auto& [sKey, sValue] : xItems)
    if (!TSourceSettings::fSettingInFileF(sKey)) dmMain->ConfItemSetP(sKey, sValue);
  TSourceSettings::SourcesStoreP(EntriesF());
}

void TfmQuoteSources::TestP() {
  // The addresses are checked first, because SelectedF and the exchange-rate address below are
  // built from the typed text.
  if (const QString s = sInvalidF(); !s.isEmpty()) throw EOwnDialog(s);
  const TSourceDef xDef = SelectedF();
  // Only the first word of the box is taken, upper-cased and matched without case in Rate. A rate
  // missing from the catalogue stops the test before any request.
  const QString sIsin = cbxTestRate->currentText().section(u' ', 0, 0).trimmed().toUpper();
  if (sIsin.isEmpty()) throw EOwnDialog(QStringLiteral("Give the ISIN of a rate to test with."));
  AssertP(dmMain != nullptr, QStringLiteral("dmMain unassigned"));
  TRateNames xRate;
  {
    const TConnectScope xScope(*dmMain);
    TSqlStatement q(dmMain->dbConnection, QStringLiteral("select ISIN, Symbol, Market, Currency from Rate where upper(ISIN) = :isin"));
    q.BindText(QStringLiteral("isin"), sIsin);
    if (!q.Step()) throw EOwnDialog(QStringLiteral("%1 is not in the catalogue.").arg(sIsin));
    xRate = RateNamesOfF(q.Column(0).toString(), q.Column(1).toString(), q.Column(2).toString(), q.Column(3).toString());
  }
  const QString sOwnBase = edQuoteServer->text().trimmed().isEmpty() ? TSourceSettings::sDefaultBaseUrl : edQuoteServer->text().trimmed();
  // The exchange-rate address is the typed one, or the quote server's base plus
  // /eurofxref-hist.csv, as its placeholder says.
  const QString sFxUrl = edFxUrl->text().trimmed().isEmpty() ? sOwnBase + QStringLiteral("/eurofxref-hist.csv") : edFxUrl->text().trimmed();
  mmoTest->setPlainText(QStringLiteral("Asking %1 for %2\u2026").arg(xDef.sName, sIsin));
  // The button stays off until the worker posts its result, so a second test cannot start on top
  // of the first.
  btnTest->setEnabled(false);
  // The worker captures a guarded pointer and its own share of the cancel object, never the bare
  // dialog. If the dialog is gone first, xSelf is null and the result is dropped.
  QPointer<TfmQuoteSources> xSelf(this);
  std::shared_ptr<THttpCancel> xStop = xCancel;
  // the answers may take a while: the window stays usable meanwhile
  QThread* t = QThread::create([=] {
    const QString sHead = xDef.sName + QStringLiteral(" for ") + sIsin + QStringLiteral(": ");
    // A source that cannot name the rate is not asked; the exchange rates are tested either way.
    const QString sSource = fCanNameF(xDef, xRate) ? sHead + sTestOneF(xDef, xRate, xStop.get())
                                                   : sHead + QStringLiteral("cannot name it (it has no symbol there)");
    const QString sFx = QStringLiteral("Exchange rates %1: ").arg(sFxUrl) + sTestFxF(sFxUrl, xStop.get());
    // The result is queued to the application object, so the widgets are touched only on the main
    // thread.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [xSelf, sSource, sFx] {
          if (!xSelf) return;
          xSelf->mmoTest->setPlainText(sSource + u'\n' + sFx);
          xSelf->btnTest->setEnabled(true);
        },
        Qt::QueuedConnection);
  });
  // The thread object is deleted once its function has returned.
  connect(t, &QThread::finished, t, &QObject::deleteLater);
  t->start();
}

void TfmQuoteSources::ExecP(QWidget* xOwner, const QStringList& xTreeRates) {
  auto xDlg = std::make_unique<TfmQuoteSources>(xOwner, xTreeRates);
  xDlg->FormCreate();
  // When OnAsk is set, its answer stands in for OK; the settings are stored only when it is true.
  const bool fGo = OnAsk ? OnAsk(xDlg.get()) : xDlg->ShowModal() == mrOk;
  if (!fGo) return;
  xDlg->StoreP();
  QStringList xOn;
  QString sForm;  // the CSV service's form asked first
  // The sources are read back from the settings after storing, so the log shows what was stored.
  for (const TSourceEntry& e : TSourceSettings::SourcesF())
    if (e.fOn) {
      xOn << e.xDef.sName;
      // The first ticked bundled JSON or CSV source names the logged form: chart for JSON, table
      // for CSV, and none when no such source is on.
      if (sForm.isEmpty() && e.xDef.fBuiltIn && e.xDef.eForm != TReplyForm::QuoteServer)
        sForm = e.xDef.eForm == TReplyForm::Json ? QStringLiteral("chart") : QStringLiteral("table");
    }
  LogP(QStringLiteral("Quote sources: quote server [%1], CSV service [%2], form [%3]")
           .arg(TSourceSettings::sBaseUrlF(pmOwn), TSourceSettings::sBaseUrlF(pmYahoo), sForm.isEmpty() ? QStringLiteral("none") : sForm));
  LogP(QStringLiteral("Quote sources: asked in order [%1]").arg(xOn.join(QStringLiteral(", "))));
  LogP(QStringLiteral("Quote sources: exchange rates [%1]").arg(TFxData::sUrlF()));
}

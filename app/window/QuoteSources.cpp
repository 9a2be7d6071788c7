#include "QuoteSources.h"
#include "DataMain.h"
#include "FxData.h"
#include "HttpData.h"
#include "KxConsole.h"
#include "KxLog.h"
#include <QCoreApplication>
#include <QThread>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPointer>
#include <QUrl>
#include <cmath>

namespace {
const QString& sKeyOwn = TSourceSettings::sKeyQuoteServer;
const QString& sKeyCsv = TSourceSettings::sKeyCsvService;
const QString& sKeyApi = TSourceSettings::sKeyCsvApi;
const QString& sKeyFx = TFxData::sKeyUrl;
constexpr int iTestDays = 30;

// One source asked for one rate: the answer in words.
QString sTestOneF(TPickMethod ePm, TCsvApi eApi, const QString& sBase, const QString& sPathQuery, const QString& sIsin,
                  THttpCancel* xCancel) {
  const THttpReply x = HttpGet(sBase, sPathQuery, TSourceSettings::xHttpOptions, xCancel);
  // a failure in the words the rate tree uses for it
  if (const QString s = sReplyFailureF(ePm, eApi, x); !s.isEmpty()) {
    TRateStatus xFailed;
    xFailed.eState = TDownloadState::Failed;
    xFailed.sReason = s;
    xFailed.sNoAnswerFrom = sBase;
    return QStringLiteral("failed: ") + THttpData::sReasonWordsF(xFailed, false);
  }
  int n = 0;
  TDateTime dtFirst = 0, dtLast = 0;
  try {
    ReplyRowsOfP(ePm, eApi, x.xBody, sIsin, [&](const TStockValue& v) {
      if (n == 0 || v.T_date < dtFirst) dtFirst = v.T_date;
      if (n == 0 || v.T_date > dtLast) dtLast = v.T_date;
      ++n;
    });
  } catch (const EQuoteSourceError& e) {
    return QStringLiteral("failed: ") + e.Message();
  } catch (const std::exception& e) {
    return QStringLiteral("failed: unreadable reply (") + sExceptionMessageF(e) + u')';
  }
  if (n == 0) return QStringLiteral("answered, no closes in the last %1 days").arg(iTestDays);
  return QStringLiteral("%1 rows, %2 to %3").arg(n).arg(DateToStr(dtFirst), DateToStr(dtLast));
}

// The reference rates at an address: what they hold, in words.
QString sTestFxF(const QString& sUrl, THttpCancel* xCancel) {
  const THttpReply x = TFxData::GetF(sUrl, TSourceSettings::xHttpOptions, xCancel);
  if (!x.fResponse) return QStringLiteral("failed: ") + sTransportReasonF(x.sError);
  if (x.iStatus != 200) return QStringLiteral("failed: HTTP %1").arg(x.iStatus);
  const TEcbFile f = EcbFileReadF(x.xBody, Date());
  if (!f.fOk()) return QStringLiteral("failed: ") + f.sError;
  TDateTime dtLast = 0;
  for (const TEcbRate& r : f.vRates) dtLast = std::max(dtLast, r.dt);
  QString s = QStringLiteral("%1 days of %2 currencies").arg(f.iDays).arg(f.xCurrencies.size());
  if (dtLast > 0) s += QStringLiteral(", the last %1").arg(DateToStr(dtLast));
  if (f.iUnreadable > 0) s += QStringLiteral("; %1 unreadable (%2)").arg(f.iUnreadable).arg(f.xProblems.value(0));
  return s;
}
}  // namespace

TfmQuoteSources::TfmQuoteSources(QWidget* xOwner, const QStringList& xTreeRates)
    : TfmKxDlg(xOwner), xCancel(std::make_shared<THttpCancel>()) {
  setObjectName(QStringLiteral("fmQuoteSources"));
  auto xForm = new QFormLayout;
  xForm->setContentsMargins(12, 12, 12, 4);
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
  edFxUrl->setPlaceholderText(QStringLiteral("the quote server's /eurofxref-hist.csv"));
  edFxUrl->setToolTip(QStringLiteral("The whole address of the euro reference rates, in the central bank's history CSV form"));
  cbxCsvApi = new QComboBox(this);
  cbxCsvApi->setObjectName(QStringLiteral("cbxCsvApi"));
  cbxCsvApi->setAccessibleName(QStringLiteral("CSV service form"));
  cbxCsvApi->addItem(QStringLiteral("table (/table.csv)"), QStringLiteral("table"));
  cbxCsvApi->addItem(QStringLiteral("chart API (/v8/finance/chart)"), QStringLiteral("chart"));
  cbxCsvApi->setCurrentIndex(TSourceSettings::eCsvApiF() == TCsvApi::Chart ? 1 : 0);
  xForm->addRow(QStringLiteral("Quote server:"), edQuoteServer);
  xForm->addRow(QStringLiteral("CSV service:"), edCsvService);
  xForm->addRow(QStringLiteral("CSV service form:"), cbxCsvApi);
  xForm->addRow(QStringLiteral("Exchange rates:"), edFxUrl);
  // what the settings file sets is shown, not edited: the file wins
  QStringList xInFile;
  for (const auto& [w, sKey] : {std::pair<QWidget*, QString>{edQuoteServer, sKeyOwn}, {edCsvService, sKeyCsv}, {cbxCsvApi, sKeyApi},
                                {edFxUrl, sKeyFx}})
    if (TSourceSettings::fSettingInFileF(sKey)) {
      w->setEnabled(false);
      w->setToolTip(QStringLiteral("Set by %1 in Quorvane.ini, which wins").arg(sKey));
      xInFile << sKey;
    }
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
  cbxTestRate->addItems(xTreeRates);
  btnTest = new QPushButton(QStringLiteral("Test"), this);
  btnTest->setObjectName(QStringLiteral("btnTest"));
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
  // OK keeps the dialog open while an address cannot be used
  disconnect(btnOk, &QPushButton::clicked, this, nullptr);
  connect(btnOk, &QPushButton::clicked, this, Guarded(this, [this] {
            if (const QString s = sInvalidF(); !s.isEmpty()) throw EOwnDialog(s);
            SetModalResult(mrOk);
          }));
  resize(560, 380);
}

TfmQuoteSources::~TfmQuoteSources() { xCancel->Cancel(); }

void TfmQuoteSources::FormCreate() {
  TfmKxDlg::FormCreate();
  setWindowTitle(QStringLiteral("Quote sources"));
}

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

void TfmQuoteSources::StoreP() const {
  AssertP(dmMain != nullptr, QStringLiteral("dmMain unassigned"));
  const TConnectScope xScope(*dmMain);
  const std::pair<QString, QString> xItems[] = {{sKeyOwn, edQuoteServer->text().trimmed()},
                                                {sKeyCsv, edCsvService->text().trimmed()},
                                                {sKeyApi, cbxCsvApi->currentData().toString()},
                                                {sKeyFx, edFxUrl->text().trimmed()}};
  for (const auto& [sKey, sValue] : xItems)
    if (!TSourceSettings::fSettingInFileF(sKey)) dmMain->ConfItemSetP(sKey, sValue);
}

void TfmQuoteSources::TestP() {
  if (const QString s = sInvalidF(); !s.isEmpty()) throw EOwnDialog(s);
  const QString sIsin = cbxTestRate->currentText().section(u' ', 0, 0).trimmed().toUpper();
  if (sIsin.isEmpty()) throw EOwnDialog(QStringLiteral("Give the ISIN of a rate to test with."));
  AssertP(dmMain != nullptr, QStringLiteral("dmMain unassigned"));
  QString sSymbol;
  {
    const TConnectScope xScope(*dmMain);
    TSqlStatement q(dmMain->dbConnection, QStringLiteral("select Symbol, Market from Rate where upper(ISIN) = :isin"));
    q.BindText(QStringLiteral("isin"), sIsin);
    if (!q.Step()) throw EOwnDialog(QStringLiteral("%1 is not in the catalogue.").arg(sIsin));
    const QString sMarket = q.Column(1).toString();
    sSymbol = q.Column(0).toString();
    if (!sSymbol.isEmpty() && !sMarket.isEmpty()) sSymbol += u'.' + sMarket;
  }
  const auto sBase = [](const QLineEdit* x) {
    return x->text().trimmed().isEmpty() ? TSourceSettings::sDefaultBaseUrl : x->text().trimmed();
  };
  const QString sOwnBase = sBase(edQuoteServer), sCsvBase = sBase(edCsvService);
  const QString sFxUrl = edFxUrl->text().trimmed().isEmpty() ? sOwnBase + QStringLiteral("/eurofxref-hist.csv") : edFxUrl->text().trimmed();
  const TCsvApi eApi = cbxCsvApi->currentData().toString() == u"chart" ? TCsvApi::Chart : TCsvApi::Table;
  const TDateTime dtNow = Now();
  const QString sOwnPath = TSourceSettings::sRequestPathF(pmOwn, eApi, sIsin, sSymbol, dtNow - iTestDays, dtNow);
  const QString sCsvPath = TSourceSettings::sRequestPathF(pmYahoo, eApi, sIsin, sSymbol, dtNow - iTestDays, dtNow);
  mmoTest->setPlainText(QStringLiteral("Asking both sources for %1\u2026").arg(sIsin));
  btnTest->setEnabled(false);
  QPointer<TfmQuoteSources> xSelf(this);
  std::shared_ptr<THttpCancel> xStop = xCancel;
  // the answers may take a while: the window stays usable meanwhile
  QThread* t = QThread::create([=] {
    const QString sOwn = QStringLiteral("Quote server %1: ").arg(sOwnBase) +
                         sTestOneF(pmOwn, eApi, sOwnBase, sOwnPath, sIsin, xStop.get());
    const QString sCsv = sSymbol.isEmpty() ? QStringLiteral("CSV service %1: %2 has no symbol there").arg(sCsvBase, sIsin)
                                           : QStringLiteral("CSV service %1 (%2): ").arg(sCsvBase, sSymbol) +
                                                 sTestOneF(pmYahoo, eApi, sCsvBase, sCsvPath, sIsin, xStop.get());
    const QString sFx = QStringLiteral("Exchange rates %1: ").arg(sFxUrl) + sTestFxF(sFxUrl, xStop.get());
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [xSelf, sOwn, sCsv, sFx] {
          if (!xSelf) return;
          xSelf->mmoTest->setPlainText(sOwn + u'\n' + sCsv + u'\n' + sFx);
          xSelf->btnTest->setEnabled(true);
        },
        Qt::QueuedConnection);
  });
  connect(t, &QThread::finished, t, &QObject::deleteLater);
  t->start();
}

void TfmQuoteSources::ExecP(QWidget* xOwner, const QStringList& xTreeRates) {
  auto xDlg = std::make_unique<TfmQuoteSources>(xOwner, xTreeRates);
  xDlg->FormCreate();
  const bool fGo = OnAsk ? OnAsk(xDlg.get()) : xDlg->ShowModal() == mrOk;
  if (!fGo) return;
  xDlg->StoreP();
  LogP(QStringLiteral("Quote sources: quote server [%1], CSV service [%2], form [%3]")
           .arg(TSourceSettings::sBaseUrlF(pmOwn), TSourceSettings::sBaseUrlF(pmYahoo),
                TSourceSettings::eCsvApiF() == TCsvApi::Chart ? QStringLiteral("chart") : QStringLiteral("table")));
  LogP(QStringLiteral("Quote sources: exchange rates [%1]").arg(TFxData::sUrlF()));
}

/*
 * Reads the settings of the quote sources and keeps the list of sources and the rates' ties to
 * them. Each setting comes from the settings file when it names the key, else from the database's
 * configuration item, and on other threads or without dmMain from the default. SourcesOfTextF
 * turns the kept JSON text into entries: bundled sources by name, at the addresses set now, and
 * the user's own in full. SourcesF wraps it with a fallback and with the CSV form set in the
 * settings file, and SourcesForRateF picks from its result. The ties live in the QvnRateSource
 * table, and TRequestPacer spaces the requests to each source.
 */
#include "SourceSettings.h"
#include "Currencies.h"
#include "DataMain.h"
#include "IniFile.h"
#include "KxConsole.h"
#include "KxLog.h"
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <mutex>
#include <utility>

// Built once at static start with a 20 s read time-out (20 * 1000 = 20000 ms); HttpOptionsF copies
// it and overrides only the read time-out.
THttpOptions TSourceSettings::xHttpOptions = [] {
  THttpOptions x;
  x.iReadTimeoutMs = TSourceSettings::iReadTimeoutDefaultS * 1000;
  return x;
}();
const QString TSourceSettings::sKeyQuoteServer = QStringLiteral("QuoteServerUrl");
const QString TSourceSettings::sKeyCsvService = QStringLiteral("CsvServiceUrl");
const QString TSourceSettings::sKeyCsvApi = QStringLiteral("CsvServiceApi");
const QString TSourceSettings::sKeyReadTimeout = QStringLiteral("ReadTimeoutSeconds");

// "45" gives 45000 ms; "0", "700" or "abc" keeps the time-out of xHttpOptions and logs a warning;
// an empty or absent key returns the copy at once.
THttpOptions TSourceSettings::HttpOptionsF() {
  THttpOptions x = xHttpOptions;
  const QString s = sSettingF(sKeyReadTimeout, QString());
  if (s.isEmpty()) return x;
  bool fOk = false;
  const int iSecs = s.toInt(&fOk);
  if (fOk && iSecs >= 1 && iSecs <= 600) {
    x.iReadTimeoutMs = iSecs * 1000;
  } else {
    static QString sWarned;  // said once per value, not at every download
    // std::exchange stores the new text and returns the last one warned about, so the same wrong
    // value is logged once, while a different wrong value is logged again.
    if (std::exchange(sWarned, s) != s)
      LogP(QStringLiteral("Settings: %1 [%2] is not a number of seconds from 1 to 600; %3 s are used")
               .arg(sKeyReadTimeout, s)
               .arg(x.iReadTimeoutMs / 1000));
  }
  return x;
}

const QString TSourceSettings::sDefaultBaseUrl = QStringLiteral("http://127.0.0.1:8087");

bool TSourceSettings::fSettingInFileF(const QString& sKey) {
  // A key set only to spaces counts as not in the file; without an ini file nothing is in the
  // file.
  return xIni && !sTrimF(xIni->ReadString(QStringLiteral("Config"), sKey)).isEmpty();
}

QString TSourceSettings::sSettingF(const QString& sKey, const QString& sDefault) {
  if (fSettingInFileF(sKey)) return sTrimF(xIni->ReadString(QStringLiteral("Config"), sKey));
  QString s;
  // The database's item is read only on the main thread, so other threads get the file's value or
  // the default even when the database holds one.
  if (dmMain && fMainThreadF()) {
    const TConnectScope xScope(*dmMain);
    if (dmMain->fConfItemFindF(sKey, &s) && !sTrimF(s).isEmpty()) return sTrimF(s);
  }
  return sDefault;
}

QString TSourceSettings::sBaseUrlF(TPickMethod ePm) {
  // pmOwn reads the quote server's key and every other pick method the CSV service's; both fall
  // back to the same default address.
  return sSettingF(ePm == pmOwn ? sKeyQuoteServer : sKeyCsvService, sDefaultBaseUrl);
}

TCsvApi TSourceSettings::eCsvApiF() {
  // Only "chart", in any case, picks the chart form; any other text, a typo included, gives the
  // table form.
  return sSettingF(sKeyCsvApi, QStringLiteral("table")).compare(u"chart", Qt::CaseInsensitive) == 0
             ? TCsvApi::Chart
             : TCsvApi::Table;
}


const QString TSourceSettings::sKeySources = QStringLiteral("QuoteSources");

namespace {
bool fCsvFormF(const QString& sName, TCsvApi e) {
  // Compares sName with the name of the bundled definition for form e, built with an empty base
  // address.
  return sName == (e == TCsvApi::Chart ? ChartApiDefF({}).sName : TableFormDefF({}).sName);
}
}  // namespace

std::vector<TSourceDef> TSourceSettings::BuiltInsF(const QString& sOwnBase, const QString& sCsvBase) {
  // This order is the default list's order and the order in which missing bundled sources are
  // appended.
  return {TableFormDefF(sCsvBase), ChartApiDefF(sCsvBase), QuoteServerDefF(sOwnBase)};
}

// Bundled sources are kept by name only, so their address comes from the settings at the time of
// reading; the user's own are kept as their full JSON definition, each with its on flag.
QString TSourceSettings::sSourcesTextF(const std::vector<TSourceEntry>& v) {
  QJsonArray a;
  for (const TSourceEntry& e : v)
    a.append(e.xDef.fBuiltIn ? QJsonObject{{QStringLiteral("builtin"), e.xDef.sName}, {QStringLiteral("on"), e.fOn}}
                             : QJsonObject{{QStringLiteral("source"), DefToJsonF(e.xDef)}, {QStringLiteral("on"), e.fOn}});
  return QString::fromUtf8(QJsonDocument(a).toJson(QJsonDocument::Compact));
}

std::vector<TSourceEntry> TSourceSettings::SourcesOfTextF(const QString& s) {
  std::vector<TSourceEntry> v;
  const std::vector<TSourceDef> vBuiltIn = BuiltInsF(sBaseUrlF(pmOwn), sBaseUrlF(pmYahoo));
  if (!s.trimmed().isEmpty()) {
    const QJsonDocument d = QJsonDocument::fromJson(s.toUtf8());
    // Raises EConvertError when the text is not a JSON array; DefFromJsonF raises it for a user
    // definition that does not read.
    if (!d.isArray()) throw EConvertError(QStringLiteral("no list of sources"));
    for (const QJsonValue& x : d.array()) {
      const QJsonObject o = x.toObject();
      TSourceEntry e;
      // An entry without "on" counts as on.
      e.fOn = o.value(QStringLiteral("on")).toBool(true);
      if (o.contains(QStringLiteral("builtin"))) {
        const QString sName = o.value(QStringLiteral("builtin")).toString();
        const auto it = std::find_if(vBuiltIn.begin(), vBuiltIn.end(), [&](const TSourceDef& b) { return b.sName == sName; });
        if (it == vBuiltIn.end()) continue;  // a bundled source this version no longer has
        e.xDef = *it;
      } else {
        e.xDef = DefFromJsonF(o.value(QStringLiteral("source")).toObject());
      }
      v.push_back(e);
    }
  } else {
    // the order the program always had: the CSV service, then the quote server
    for (const TSourceDef& b : vBuiltIn) v.push_back({b, b.eForm == TReplyForm::QuoteServer || fCsvFormF(b.sName, eCsvApiF())});
  }
  // a bundled source missing from what was kept stands at the end, off
  for (const TSourceDef& b : vBuiltIn)
    if (std::none_of(v.begin(), v.end(), [&](const TSourceEntry& e) { return e.xDef.fBuiltIn && e.xDef.sName == b.sName; }))
      v.push_back({b, false});
  // Each bundled source thus appears at least once; a name kept twice in the text stays twice.
  return v;
}

// Any Exception from the kept text falls back to the default list, warned once per message.
std::vector<TSourceEntry> TSourceSettings::SourcesF() {
  std::vector<TSourceEntry> v;
  try {
    v = SourcesOfTextF(sSettingF(sKeySources, QString()));
  } catch (const Exception& e) {
    static QString sWarned;  // said once, not at every download
    if (std::exchange(sWarned, e.Message()) != e.Message())
      LogP(QStringLiteral("Settings: %1 does not read (%2); the bundled sources are used").arg(sKeySources, e.Message()));
    v = SourcesOfTextF(QString());
  }
  // the form the settings file sets wins over what the list says
  if (fSettingInFileF(sKeyCsvApi))
    for (TSourceEntry& e : v)
      if (e.xDef.fBuiltIn && e.xDef.eForm != TReplyForm::QuoteServer) e.fOn = fCsvFormF(e.xDef.sName, eCsvApiF());
  return v;
}

void TSourceSettings::SourcesStoreP(const std::vector<TSourceEntry>& v) {
  // Writes only the database's item; when the settings file names QuoteSources, sSettingF keeps
  // returning the file's value instead.
  AssertP(dmMain != nullptr, QStringLiteral("dmMain unassigned"));
  const TConnectScope xScope(*dmMain);
  dmMain->ConfItemSetP(sKeySources, sSourcesTextF(v));
}

// The tied source is found whether it is on or off; when its name is gone or it cannot name the
// rate, the rate falls back to every source that is on. A tied source that is off but can name the
// rate returns just {it}.
std::vector<TSourceDef> TSourceSettings::SourcesForRateF(const TRateNames& xRate, const QString& sTied) {
  const std::vector<TSourceEntry> v = SourcesF();
  std::vector<TSourceDef> vFor;
  for (const TSourceEntry& e : v)
    if (!sTied.isEmpty() && e.xDef.sName == sTied && fCanNameF(e.xDef, xRate)) return {e.xDef};
  for (const TSourceEntry& e : v)
    if (e.fOn && fCanNameF(e.xDef, xRate)) vFor.push_back(e.xDef);
  return vFor;
}

// Pause 1000 ms: a call at 5000 gets slot 5000 and waits 0, next free 6000; a call at 5200 gets
// 6000 and waits 800, next free 7000; a call at 8000 waits 0. The slot is reserved at the call,
// and the mutex gives concurrent callers distinct slots.
qint64 TRequestPacer::iWaitMsF(const QString& sSource, int iPauseMs, qint64 iNowMs) {
  static std::mutex xMutex;
  static QHash<QString, qint64> xNextFree;  // the first moment the source may be asked again
  const std::lock_guard xLock(xMutex);
  const qint64 iAt = std::max(iNowMs, xNextFree.value(sSource, iNowMs));
  xNextFree[sSource] = iAt + iPauseMs;
  return iAt - iNowMs;
}

TRateNames RateNamesOfF(const QString& sIsin, const QString& sSymbol, const QString& sMarket, const QString& sCurrencyLetter) {
  // "SAP" with market "DE" gives "SAP.DE"; an empty symbol or market leaves the symbol as it is.
  return {sIsin, sMarket.isEmpty() || sSymbol.isEmpty() ? sSymbol : sSymbol + u'.' + sMarket, sMarket, sCurrencyOfLetterF(sCurrencyLetter)};
}

// Maps ISIN to tied source name through the Rate table; two rows with the same ISIN leave the
// later one in the hash.
QHash<QString, QString> TSourceSettings::RateSourcesF() {
  AssertP(dmMain != nullptr, QStringLiteral("dmMain unassigned"));
  const TConnectScope xScope(*dmMain);
  QHash<QString, QString> x;
  TSqlStatement q(dmMain->dbConnection, QStringLiteral("select r.ISIN, s.Source from QvnRateSource s join Rate r on r.Rate = s.Rate"));
  while (q.Step()) x.insert(q.Column(0).toString(), q.Column(1).toString());
  return x;
}

void TSourceSettings::RateSourceSetP(const QString& sIsin, const QString& sSource) {
  AssertP(dmMain != nullptr, QStringLiteral("dmMain unassigned"));
  const TConnectScope xScope(*dmMain);
  // Refused with a dialog message before anything is written while the schema waits.
  if (!dmMain->sSchemaWaitF().isEmpty()) throw EOwnDialog(dmMain->sSchemaWaitF());
  TSqlStatement q(dmMain->dbConnection,
                  sSource.isEmpty() ? QStringLiteral("delete from QvnRateSource where Rate in (select Rate from Rate where ISIN = :isin)")
                                    : QStringLiteral("insert or replace into QvnRateSource (Rate, Source) "
                                                     "select Rate, :source from Rate where ISIN = :isin"));
  q.BindText(QStringLiteral("isin"), sIsin);
  // Only the insert has a :source parameter, so it is bound only for a tie.
  if (!sSource.isEmpty()) q.BindText(QStringLiteral("source"), sSource);
  q.Execute();
  LogP(sSource.isEmpty() ? QStringLiteral("rate [%1] asks the sources in their order").arg(sIsin)
                         : QStringLiteral("rate [%1] tied to source [%2]").arg(sIsin, sSource));
}

#include "SourceSettings.h"
#include "DataMain.h"
#include "IniFile.h"
#include "KxConsole.h"
#include "KxLog.h"
#include "QuoteReplyChart.h"
#include "QuoteReplyOwn.h"
#include "QuoteReplyTable.h"
#include <utility>

THttpOptions TSourceSettings::xHttpOptions = [] {
  THttpOptions x;
  x.iReadTimeoutMs = TSourceSettings::iReadTimeoutDefaultS * 1000;
  return x;
}();
const QString TSourceSettings::sKeyQuoteServer = QStringLiteral("QuoteServerUrl");
const QString TSourceSettings::sKeyCsvService = QStringLiteral("CsvServiceUrl");
const QString TSourceSettings::sKeyCsvApi = QStringLiteral("CsvServiceApi");
const QString TSourceSettings::sKeyReadTimeout = QStringLiteral("ReadTimeoutSeconds");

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
    if (std::exchange(sWarned, s) != s)
      LogP(QStringLiteral("Settings: %1 [%2] is not a number of seconds from 1 to 600; %3 s are used")
               .arg(sKeyReadTimeout, s)
               .arg(x.iReadTimeoutMs / 1000));
  }
  return x;
}

const QString TSourceSettings::sDefaultBaseUrl = QStringLiteral("http://127.0.0.1:8087");

bool TSourceSettings::fSettingInFileF(const QString& sKey) {
  return xIni && !sTrimF(xIni->ReadString(QStringLiteral("Config"), sKey)).isEmpty();
}

QString TSourceSettings::sSettingF(const QString& sKey, const QString& sDefault) {
  if (fSettingInFileF(sKey)) return sTrimF(xIni->ReadString(QStringLiteral("Config"), sKey));
  QString s;
  if (dmMain && fMainThreadF()) {
    const TConnectScope xScope(*dmMain);
    if (dmMain->fConfItemFindF(sKey, &s) && !sTrimF(s).isEmpty()) return sTrimF(s);
  }
  return sDefault;
}

QString TSourceSettings::sBaseUrlF(TPickMethod ePm) {
  return sSettingF(ePm == pmOwn ? sKeyQuoteServer : sKeyCsvService, sDefaultBaseUrl);
}

TCsvApi TSourceSettings::eCsvApiF() {
  return sSettingF(sKeyCsvApi, QStringLiteral("table")).compare(u"chart", Qt::CaseInsensitive) == 0
             ? TCsvApi::Chart
             : TCsvApi::Table;
}

QString TSourceSettings::sRequestPathF(TPickMethod ePm, TCsvApi eApi, const QString& sIsin, const QString& sSymbol,
                                 TDateTime dtStart, TDateTime dtNow) {
  if (ePm == pmOwn) return QStringLiteral("/ratevalue?") + sOwnRequestF(sIsin, dtStart, dtNow);
  if (eApi == TCsvApi::Chart) return sChartRequestF(sSymbol, dtStart, dtNow);
  return QStringLiteral("/table.csv?") + sTableRequestF(sSymbol, dtStart, dtNow);
}

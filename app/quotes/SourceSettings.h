#pragma once
// Where quotes come from and how they are asked for: each source's base
// address and the CSV service's request form, read from the settings file
// or the database's configuration (the "Quote sources" dialog), the request
// texts, and the time-outs and size limit of every download.
#include "DateTime.h"
#include "HttpGet.h"
#include "HttpWorker.h"
#include <QString>

class TSourceSettings {
public:
  TSourceSettings() = delete;
  // Base address of a source and the CSV service's request form: the
  // settings file when it names the key, else the configuration item of the
  // database (the "Quote sources" dialog), else the built-in default.
  static QString sBaseUrlF(TPickMethod ePm);
  // The keys of the sources' settings, and the address both have by default.
  static const QString sKeyQuoteServer, sKeyCsvService, sKeyCsvApi, sDefaultBaseUrl;
  static TCsvApi eCsvApiF();
  static QString sSettingF(const QString& sKey, const QString& sDefault);
  static bool fSettingInFileF(const QString& sKey);
  // The request path and query of a source and form.
  static QString sRequestPathF(TPickMethod ePm, TCsvApi eApi, const QString& sIsin, const QString& sSymbol,
                               TDateTime dtStart, TDateTime dtNow);
  // Time-outs and size limit of every download (tests shorten them). The
  // read time-out is the settings' ReadTimeoutSeconds when given (1 to 600),
  // else 20 s: a source that takes the connection and never answers is
  // given up in that time and the other source is tried.
  static THttpOptions xHttpOptions;
  static const QString sKeyReadTimeout;
  static constexpr int iReadTimeoutDefaultS = 20;
  static THttpOptions HttpOptionsF();
};

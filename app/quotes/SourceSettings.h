#pragma once
// Where quotes come from and how they are asked for: each source's base
// address and the CSV service's request form, read from the settings file
// or the database's configuration (the "Quote sources" dialog), the request
// texts, and the time-outs and size limit of every download.
#include "DateTime.h"
#include "HttpGet.h"
#include "HttpWorker.h"
#include "SourceDef.h"
#include <QHash>
#include <QString>

// A source in the order the rates ask them, and whether it is asked at all.
struct TSourceEntry {
  TSourceDef xDef;
  bool fOn = true;
};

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
  // Time-outs and size limit of every download (tests shorten them). The
  // read time-out is the settings' ReadTimeoutSeconds when given (1 to 600),
  // else 20 s: a source that takes the connection and never answers is
  // given up in that time and the other source is tried.
  static THttpOptions xHttpOptions;
  static const QString sKeyReadTimeout;
  static constexpr int iReadTimeoutDefaultS = 20;
  static THttpOptions HttpOptionsF();

  // Every source in its order: the bundled ones at the addresses set above
  // and the user's own definitions, kept as the configuration item
  // QuoteSources. Where nothing is kept: the CSV service in its set form,
  // then the quote server. The CSV service's form set in the settings file
  // decides which of its two forms is asked.
  static const QString sKeySources;
  static std::vector<TSourceEntry> SourcesF();
  static void SourcesStoreP(const std::vector<TSourceEntry>& v);
  // The sources a rate asks, first to last: the one it is tied to (when
  // that still exists and can name it), else every source that is on and
  // can name it, in order.
  static std::vector<TSourceDef> SourcesForRateF(const TRateNames& xRate, const QString& sTied);
  // The one source a rate is tied to (it asks no other), by ISIN; empty
  // name: the rate asks the sources in their order again.
  static QHash<QString, QString> RateSourcesF();
  static void RateSourceSetP(const QString& sIsin, const QString& sSource);
  // The bundled sources at the addresses given.
  static std::vector<TSourceDef> BuiltInsF(const QString& sOwnBase, const QString& sCsvBase);
  // The sources as kept, and back (the bundled ones by name).
  static QString sSourcesTextF(const std::vector<TSourceEntry>& v);
  static std::vector<TSourceEntry> SourcesOfTextF(const QString& s);
};

// A rate's names as the catalogue holds them: the symbol with its market's
// suffix, the currency's code from the catalogue's letter.
TRateNames RateNamesOfF(const QString& sIsin, const QString& sSymbol, const QString& sMarket, const QString& sCurrencyLetter);

// Spaces the requests to one source by its pause: how long a request that
// wants to go out at iNowMs waits, its slot kept (one per source name).
class TRequestPacer {
public:
  static qint64 iWaitMsF(const QString& sSource, int iPauseMs, qint64 iNowMs);
};

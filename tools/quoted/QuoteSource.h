#pragma once
// Where the quote server's daily quotes come from: a store file of imported
// quotes (by ISIN or symbol) and, for demonstrations, a deterministic
// synthetic series for every ISIN and symbol of a catalogue.
#include "DateTime.h"
#include <QHash>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

struct TQuote {
  TDateTime dt = 0;
  double dOpen = 0, dHigh = 0, dLow = 0, dClose = 0, dAdjClose = 0;
  qint64 iVolume = 0;
};

class TQuoteSource {
public:
  // Imports a quote file (the historical service's CSV or what people have,
  // read as the program reads it) into the store under sKey, in one
  // transaction; rows whose day or close cannot be read are refused and each
  // is told to fnProblem ("line N: why"). Returns the rows stored. Keys are
  // found without regard to letter case.
  static int ImportCsvP(const QString& sStore, const QString& sKey, const QString& sCsvFile,
                        const std::function<void(const QString&)>& fnProblem);
  void SetStore(const QString& sStore) { sStoreFile = sStore; }
  // Reads ISIN, symbol and market of every rate of a catalogue database.
  void DemoLoadP(const QString& sCatalogue);

  // Quotes of a key between two days (inclusive), oldest first; no value
  // when the key is unknown.
  // pDemo: set when they are the made-up demo series.
  std::optional<std::vector<TQuote>> QuotesF(const QString& sKey, TDateTime dtFrom, TDateTime dtTo, bool* pDemo = nullptr) const;

  // The synthetic series: a seeded random walk on business days at a level
  // that fits the currency (the catalogue's letter: 'P' pence, 'K' Danish
  // kroner, ...; 'I' an index, in points and without payouts) with a yearly
  // payout in most, the same for the same key and
  // day whatever range is asked for (an adjusted close counts the payouts up
  // to today, as a real source's does).
  static std::vector<TQuote> DemoSeriesF(const QString& sSeed, TDateTime dtFrom, TDateTime dtTo, QChar cCurrency = u'E');
  // Synthetic euro reference rates near the real ones of each year, in the central bank's history form
  // (newest day first, a comma after every line, "N/A" for a currency that
  // has no rate that day), business days from 2000 up to dtTo.
  static QString DemoReferenceRatesF(TDateTime dtTo);

private:
  QString sStoreFile;
  QHash<QString, QString> xDemoKeys;  // ISIN or symbol -> seed (the ISIN)
  QHash<QString, QChar> xDemoCurrency;  // seed -> the catalogue's currency letter, 'I' for an index
};

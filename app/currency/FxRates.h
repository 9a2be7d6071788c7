#pragma once
// Exchange rates: the euro reference rates in the central bank's CSV form
// (a day per line, a column per currency, units of it per euro), and closes
// turned into another currency.
#include "Currencies.h"
#include "DateTime.h"
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>
#include <vector>

struct TEcbRate {
  TDateTime dt = 0;
  int iCurrency = 0;  // into TEcbFile::xCurrencies
  double dPerEuro = 0;
};

struct TEcbFile {
  QStringList xCurrencies;       // the header's currency codes, in its order
  std::vector<TEcbRate> vRates;  // every cell read for certain
  int iDays = 0;                 // lines whose day was read
  int iUnreadable = 0;           // lines or cells refused (an unreadable day, a cell that is no rate)
  QStringList xProblems;         // the first of them, "line N: why"
  QString sError;                // the bytes are not in this form at all; nothing else counts
  bool fOk() const { return sError.isEmpty(); }
};

// Reads the reference-rate file: a header "Date" followed by currency codes,
// then one line per day, the day as 2026-12-11 (or "11 December 2026", as
// the daily file writes it), each rate with a "." decimal point; or the same
// saved by a spreadsheet program (";" with decimal commas, or tabs; days as
// 11.12.2026). "N/A" ("#N/A") or an empty cell is a currency without a rate that
// day, no fault; a day or rate that cannot be read for certain, a day after
// dtToday, and a day given twice with other rates are counted and named,
// never stored.
TEcbFile EcbFileReadF(const QByteArray& xBytes, TDateTime dtToday);

// The currencies the charts can show every rate in, EUR first.
const QStringList& ShowInCodesF();

// One currency's units per euro by day, ascending. The euro itself has no
// rows and is 1 on every day.
struct TFxSeries {
  bool fEuro = false;
  std::vector<std::pair<TDateTime, double>> v;
};

// A reference rate older than this many business days before a close is
// not used for it (a fetch that keeps failing, a currency no longer quoted).
inline constexpr int iFxAgeMax = 5;

// Turns closes (days vX ascending, NaN: none) quoted in a unit into the
// currency of xTo, each with the rates of its day or the last day before
// it: close × scale × to-per-euro / from-per-euro. A day before the first
// rate of either currency has no value (NaN), and so has a close whose last
// rate lies more than iFxAgeMax business days before it (its day goes to
// pStale). Returns the first day that has both rates (−inf when every day
// has them, +inf when none has).
double CurrencyConvertP(const QVector<double>& vX, QVector<double>& vY, double dScale, const TFxSeries& xFrom,
                        const TFxSeries& xTo, std::vector<double>* pStale = nullptr);

#pragma once
// Currencies as the catalogue and the sources name them: codes, prices quoted
// in hundredths (pence), the catalogue's one-letter codes, and which of them
// a rate is quoted in.
#include <QString>
#include <QStringView>

// Three capital letters, the form of an ISO 4217 code.
bool fCurrencyCodeF(QStringView s);

// A currency as a price unit: the code it converts with, and what a price
// quoted in it is worth in that code (prices in pence, "GBp" or "GBX", are
// hundredths of GBP, as "ZAc" of ZAR and "ILA" of ILS). The code is empty
// when the text names no currency.
struct TCurrencyUnit {
  QString sCode;
  double dScale = 1;
  bool fKnown() const { return !sCode.isEmpty(); }
};
TCurrencyUnit CurrencyUnitF(const QString& sCurrency);
// The unit the historical CSV service quotes a market's listings in when
// its table names no currency: London (L) in pence, Johannesburg (JO) and
// Tel Aviv (TA) in hundredths as well; empty for any other market.
QString sHundredthsOfMarketF(const QString& sMarket);
// The currency of the catalogue's one-letter code (E EUR, U USD, P GBP,
// F CHF, K DKK, S SEK); empty for any other.
QString sCurrencyOfLetterF(const QString& sLetter);
// The same for the database: an SQL expression of a column of letters that
// gives the code (the letter itself where none is known).
QString sCurrencyOfLetterSqlF(const QString& sColumn);
// A rate's currency as the program shows it: what its source said when it
// said something (the chart API names it), else the catalogue's letter.
QString sRateCurrencyF(const QString& sLetter, const QString& sFromSource);

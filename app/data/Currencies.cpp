/*
 * Maps the texts that name currencies to ISO-form codes and price scales. Hundredths units such as
 * "GBp" become their base code with scale 0.01, and three markets map to those units. The
 * catalogue's one-letter codes are looked up in one static table, which serves both the C++ lookup
 * and the SQL case expression built from it. A rate's currency prefers a known source text over
 * the letter.
 */
#include "Currencies.h"
#include <QHash>

bool fCurrencyCodeF(QStringView s) {
  if (s.size() != 3) return false;
  for (QChar c : s)
    if (c < u'A' || c > u'Z') return false;
  return true;
}

TCurrencyUnit CurrencyUnitF(const QString& sCurrency) {
  const QString s = sCurrency.trimmed();
  // prices in hundredths: pence, South African cents, Israeli agorot
  if (s == u"GBp" || s == u"GBX") return {QStringLiteral("GBP"), 0.01};
  if (s == u"ZAc") return {QStringLiteral("ZAR"), 0.01};
  if (s == u"ILA") return {QStringLiteral("ILS"), 0.01};
  if (fCurrencyCodeF(s)) return {s, 1};
  return {};
}

QString sHundredthsOfMarketF(const QString& sMarket) {
  const QString s = sMarket.trimmed().toUpper();
  if (s == u"L") return QStringLiteral("GBp");
  if (s == u"JO") return QStringLiteral("ZAc");
  if (s == u"TA") return QStringLiteral("ILA");
  return {};
}

namespace {
const QHash<QString, QString>& CurrencyLettersF() {
  static const QHash<QString, QString> xOf = {{QStringLiteral("E"), QStringLiteral("EUR")}, {QStringLiteral("U"), QStringLiteral("USD")},
                                             {QStringLiteral("P"), QStringLiteral("GBP")}, {QStringLiteral("F"), QStringLiteral("CHF")},
                                             {QStringLiteral("K"), QStringLiteral("DKK")}, {QStringLiteral("S"), QStringLiteral("SEK")}};
  return xOf;
}
}  // namespace

QString sCurrencyOfLetterF(const QString& sLetter) { return CurrencyLettersF().value(sLetter.trimmed()); }

QString sCurrencyOfLetterSqlF(const QString& sColumn) {
  // The column name is pasted in unquoted, so it must be a plain column name; for example 'U'
  // gives 'USD', while an unknown 'X' falls to the else branch and yields the column's own
  // untrimmed value.
  QString s = QStringLiteral("case trim(%1)").arg(sColumn);
  for (auto it = CurrencyLettersF().cbegin(); it != CurrencyLettersF().cend(); ++it)
    s += QStringLiteral(" when '%1' then '%2'").arg(it.key(), it.value());
  return s + QStringLiteral(" else %1 end").arg(sColumn);
}

QString sRateCurrencyF(const QString& sLetter, const QString& sFromSource) {
  // The source text wins only when CurrencyUnitF accepts it, and it is returned trimmed but not
  // converted: "GBp" stays "GBp".
  return CurrencyUnitF(sFromSource).fKnown() ? sFromSource.trimmed() : sCurrencyOfLetterF(sLetter);
}

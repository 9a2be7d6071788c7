#include "FormatSettings.h"

namespace {

// Qt date/time patterns use M for months and m for minutes; ours use m/mm for
// both (minutes right after an hour token) and n/nn as explicit minutes.
// Separators become the placeholder '/' or ':' so that the settings' separator
// fields decide them, as in the fixed record.
QString sQtPatternToOwnF(const QString& sQt, QChar& cDateSep, QChar& cTimeSep, bool fDate, bool fTakeSep) {
  QString sOut;
  bool fSepSet = !fTakeSep;
  for (int i = 0; i < sQt.size(); ++i) {
    QChar c = sQt[i];
    if (c == u'\'') {  // quoted literal, kept quoted
      int j = sQt.indexOf(u'\'', i + 1);
      if (j < 0) j = sQt.size();
      sOut += u'"' + sQt.mid(i + 1, j - i - 1) + u'"';
      i = j;
    } else if (c == u'M') {
      sOut += u'm';
    } else if (c == u'm') {
      sOut += u'n';
    } else if (c == u'H') {
      sOut += u'h';
    } else if (c == u'A' || c == u'a' || c == u't') {
      // AM/PM markers and time zones are not part of our short forms
    } else if (c.isLetter()) {
      sOut += c;
    } else if (!c.isSpace() && !fSepSet) {
      (fDate ? cDateSep : cTimeSep) = c;
      fSepSet = true;
      sOut += fDate ? u'/' : u':';
    } else if (!c.isSpace() && ((fDate && c == cDateSep) || (!fDate && c == cTimeSep))) {
      sOut += fDate ? u'/' : u':';
    } else {
      sOut += c;
    }
  }
  return sOut.trimmed();
}

}  // namespace

TFormatSettings FormatSettingsFromLocale(const QLocale& xLocale) {
  TFormatSettings fs;
  fs.CurrencyString = xLocale.currencySymbol();
  fs.DecimalSeparator = xLocale.decimalPoint().isEmpty() ? QChar(u'.') : xLocale.decimalPoint()[0];
  fs.ThousandSeparator = xLocale.groupSeparator().isEmpty() ? QChar(u',') : xLocale.groupSeparator()[0];
  fs.ListSeparator = fs.DecimalSeparator == u',' ? QChar(u';') : QChar(u',');
  for (int i = 0; i < 12; ++i) {
    fs.ShortMonthNames[i] = xLocale.monthName(i + 1, QLocale::ShortFormat);
    fs.LongMonthNames[i] = xLocale.monthName(i + 1, QLocale::LongFormat);
  }
  for (int i = 0; i < 7; ++i) {
    int iQtDay = i == 0 ? 7 : i;  // Qt counts Monday = 1 ... Sunday = 7
    fs.ShortDayNames[i] = xLocale.dayName(iQtDay, QLocale::ShortFormat);
    fs.LongDayNames[i] = xLocale.dayName(iQtDay, QLocale::LongFormat);
  }
  fs.TimeAMString = xLocale.amText();
  fs.TimePMString = xLocale.pmText();
  QChar cDateSep = u'/', cTimeSep = u':';
  // the short patterns decide the separators; the long ones keep theirs as text
  fs.ShortDateFormat = sQtPatternToOwnF(xLocale.dateFormat(QLocale::ShortFormat), cDateSep, cTimeSep, true, true);
  fs.LongDateFormat = sQtPatternToOwnF(xLocale.dateFormat(QLocale::LongFormat), cDateSep, cTimeSep, true, false);
  fs.DateSeparator = cDateSep;
  fs.ShortTimeFormat = sQtPatternToOwnF(xLocale.timeFormat(QLocale::ShortFormat), cDateSep, cTimeSep, false, true);
  fs.LongTimeFormat = sQtPatternToOwnF(xLocale.timeFormat(QLocale::LongFormat), cDateSep, cTimeSep, false, false);
  fs.TimeSeparator = cTimeSep;
  return fs;
}

const TFormatSettings& FormatSettings() {
  static const TFormatSettings xFs = FormatSettingsFromLocale(QLocale::system());
  return xFs;
}

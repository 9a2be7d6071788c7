#pragma once
// The record of number and date conventions used by the text conversions.
// One process-wide instance follows the user's locale; callers may pass a
// fixed one instead (the quote sources use a fixed record).
#include <QLocale>
#include <QString>
#include <array>

struct TFormatSettings {
  QString CurrencyString;
  int CurrencyFormat = 0;
  int CurrencyDecimals = 2;
  QChar ListSeparator = u';';
  QString ShortDateFormat;
  QString LongDateFormat;
  QString TimeAMString;
  QString TimePMString;
  QString ShortTimeFormat;
  QString LongTimeFormat;
  std::array<QString, 12> ShortMonthNames;
  std::array<QString, 12> LongMonthNames;
  std::array<QString, 7> ShortDayNames;  // Sunday first
  std::array<QString, 7> LongDayNames;   // Sunday first
  int TwoDigitYearCenturyWindow = 50;
  int NegCurrFormat = 0;
  QChar DateSeparator = u'/';
  QChar TimeSeparator = u':';
  QChar ThousandSeparator = u',';
  QChar DecimalSeparator = u'.';
};

// Conventions of the given locale, with its date and time patterns rewritten
// into the token language of FormatDateTime.
TFormatSettings FormatSettingsFromLocale(const QLocale& xLocale);

// The process-wide settings, taken once from the user's locale.
const TFormatSettings& FormatSettings();

#pragma once
// Date-time values as a double: whole days since 30 December 1899, the
// fraction being the time of day (local time). The conversion to and from
// QDateTime lives here and nowhere else.
#include "FormatSettings.h"
#include <QDateTime>
#include <QString>
#include <functional>

using TDateTime = double;

constexpr TDateTime dtZero = 0.0;  // 30 December 1899
constexpr double dMsPerDay = 86400000.0;

bool TryEncodeDate(int iYear, int iMonth, int iDay, TDateTime& dt);
// Throws EConvertError for an impossible date (month 13, 31 April, ...).
TDateTime EncodeDate(int iYear, int iMonth, int iDay);
TDateTime EncodeTime(int iHour, int iMin, int iSec, int iMSec);
void DecodeDate(TDateTime dt, int& iYear, int& iMonth, int& iDay);
void DecodeTime(TDateTime dt, int& iHour, int& iMin, int& iSec, int& iMSec);
int DaysInMonth(int iYear, int iMonth);
int DayOfWeek(TDateTime dt);  // 1 = Sunday ... 7 = Saturday

TDateTime Now();
TDateTime Date();
TDateTime TimeOf(TDateTime dt);  // fraction of the day, always >= 0
// Tests replace the clock; an empty function restores the system clock.
void SetClock(std::function<TDateTime()> fnClock);

// Moves by whole calendar months; the day is clamped to the target month's
// length and the time of day is kept.
TDateTime IncMonth(TDateTime dt, int iMonths);

TDateTime DateTimeFromQ(const QDateTime& xDt);
QDateTime DateTimeToQ(TDateTime dt);

// Tokens: d dd ddd dddd m mm mmm mmmm (minutes right after h) yy yyyy h hh
// n nn s ss z zzz, '/' date separator, ':' time separator, quoted literals.
QString FormatDateTime(const QString& sFmt, TDateTime dt, const TFormatSettings& fs = FormatSettings());
QString DateToStr(TDateTime dt, const TFormatSettings& fs = FormatSettings());
QString DateTimeToStr(TDateTime dt, const TFormatSettings& fs = FormatSettings());

// ISO-8601 storage forms: YYYY-MM-DD and YYYY-MM-DD HH:MM:SS.
QString sDateToIsoF(TDateTime dt);
QString sDateTimeToIsoF(TDateTime dt);
bool TryIsoToDateTime(const QString& s, TDateTime& dt);

/*
 * Converts between the double date-time value and calendar parts, QDateTime, display text and ISO
 * storage text. Day numbers pass through QDate's Julian days shifted by iJulianDayZero, and the
 * time of day is the fraction times dMsPerDay, rounded to whole milliseconds. SplitF keeps the
 * time positive for negative days. DecodeDate and DecodeTime round the same way, so a time that
 * rounds up to 24:00 becomes 00:00 of the next day. Now consults a replaceable clock first,
 * swapped by SetClock under a mutex, and FormatDateTime reads its format one run of equal letters
 * at a time.
 */
#include "DateTime.h"
#include "Exceptions.h"
#include <QDate>
#include <QMutex>
#include <atomic>
#include <cmath>

namespace {

// Subtracting it makes 30 December 1899 day 0, so 31 December 1899 becomes 1.0 and 29 December
// 1899 becomes -1.0.
constexpr qint64 iJulianDayZero = 2415019;  // QDate(1899, 12, 30).toJulianDay()

// A function-local static, so it exists on first use whatever the order of static initialization;
// while it is empty, Now reads the system clock.
std::function<TDateTime()>& ClockRef() {
  static std::function<TDateTime()> fn;
  return fn;
}

QMutex& ClockMutex() {
  static QMutex x;
  return x;
}

// Whole day and time of day, the sign applying to the day only (as the
// date-time convention wants for dates before 1899).
void SplitF(TDateTime dt, qint64& iDay, double& dFrac) {
  // Example: -1.25 gives iDay -1 and dFrac 0.25, that is 29 December 1899 at 06:00, not -2 plus
  // 0.75.
  double dDay = std::trunc(dt);
  iDay = static_cast<qint64>(dDay);
  dFrac = std::fabs(dt - dDay);
}

}  // namespace

bool TryEncodeDate(int iYear, int iMonth, int iDay, TDateTime& dt) {
  // The day is checked against DaysInMonth before QDate is built, so 2023-02-29 (28 days) is
  // rejected and dt is left untouched.
  if (iYear < 1 || iYear > 9999 || iMonth < 1 || iMonth > 12 || iDay < 1 || iDay > DaysInMonth(iYear, iMonth))
    return false;
  dt = static_cast<double>(QDate(iYear, iMonth, iDay).toJulianDay() - iJulianDayZero);
  return true;
}

TDateTime EncodeDate(int iYear, int iMonth, int iDay) {
  TDateTime dt = 0;
  if (!TryEncodeDate(iYear, iMonth, iDay, dt))
    throw EConvertError(QStringLiteral("Invalid argument to date encode: %1-%2-%3").arg(iYear).arg(iMonth).arg(iDay));
  return dt;
}

TDateTime EncodeTime(int iHour, int iMin, int iSec, int iMSec) {
  if (iHour < 0 || iHour > 23 || iMin < 0 || iMin > 59 || iSec < 0 || iSec > 59 || iMSec < 0 || iMSec > 999)
    throw EConvertError(QStringLiteral("Invalid argument to time encode"));
  // Example: 12:00:00.000 is 43,200,000 ms, divided by 86,400,000 gives 0.5.
  return (((iHour * 60.0 + iMin) * 60.0 + iSec) * 1000.0 + iMSec) / dMsPerDay;
}

void DecodeDate(TDateTime dt, int& iYear, int& iMonth, int& iDay) {
  qint64 iDays;
  double dFrac;
  // Example: 0.99999999999 has a fraction of about 86,399,999.999 ms, which rounds to 86,400,000,
  // so the next day is taken; DecodeTime's modulo turns the same value into 00:00:00.000, keeping
  // the two consistent.
  SplitF(dt, iDays, dFrac);
  // A time of day that rounds up to midnight belongs to the next day.
  if (std::llround(dFrac * dMsPerDay) >= static_cast<qint64>(dMsPerDay)) ++iDays;
  QDate::fromJulianDay(iDays + iJulianDayZero).getDate(&iYear, &iMonth, &iDay);
}

void DecodeTime(TDateTime dt, int& iHour, int& iMin, int& iSec, int& iMSec) {
  qint64 iDays;
  double dFrac;
  SplitF(dt, iDays, dFrac);
  // The modulo pairs with the day carry in DecodeDate; the remainder is then split into ms,
  // seconds, minutes and hours.
  qint64 iMs = std::llround(dFrac * dMsPerDay) % static_cast<qint64>(dMsPerDay);
  iMSec = static_cast<int>(iMs % 1000);
  iMs /= 1000;
  iSec = static_cast<int>(iMs % 60);
  iMs /= 60;
  iMin = static_cast<int>(iMs % 60);
  iHour = static_cast<int>(iMs / 60);
}

int DaysInMonth(int iYear, int iMonth) {
  static const int aiDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (iMonth < 1 || iMonth > 12) return 0;
  if (iMonth == 2 && QDate::isLeapYear(iYear)) return 29;
  return aiDays[iMonth - 1];
}

int DayOfWeek(TDateTime dt) {
  int y, m, d;
  DecodeDate(dt, y, m, d);
  // QDate numbers Monday 1 to Sunday 7; the % 7 + 1 shifts this so Sunday (7) becomes 1, Monday
  // (1) becomes 2 and Saturday (6) becomes 7.
  return QDate(y, m, d).dayOfWeek() % 7 + 1;
}

TDateTime Now() {
  {
    QMutexLocker xLock(&ClockMutex());
    // The replacement clock is called while the mutex is held, so it must not call SetClock or Now
    // itself.
    if (ClockRef()) return ClockRef()();
  }
  // Local time from the UTC clock and an offset looked up at most once a
  // second: the time-zone lookup costs far more than the log line it stamps.
  static std::atomic<qint64> iOffsetMs{0}, iOffsetUntil{0};
  const qint64 iUtcMs = QDateTime::currentMSecsSinceEpoch();
  // The offset is recomputed once the cached one is 1000 ms old, so a daylight-saving change
  // appears within about a second.
  if (iUtcMs >= iOffsetUntil.load(std::memory_order_relaxed)) {
    iOffsetMs = static_cast<qint64>(QDateTime::fromMSecsSinceEpoch(iUtcMs).offsetFromUtc()) * 1000;
    iOffsetUntil = iUtcMs + 1000;
  }
  constexpr qint64 iMsUnixEpochDays = 25569;  // 1 January 1970 as a date-time value
  // Example: at the Unix epoch with an offset of 3,600,000 ms the result is 25569 + 1/24, 1
  // January 1970 at 01:00.
  return iMsUnixEpochDays + static_cast<double>(iUtcMs + iOffsetMs.load()) / dMsPerDay;
}

// trunc drops the time toward zero, which matches the sign convention: -1.25 gives -1, the same
// day.
TDateTime Date() { return std::trunc(Now()); }

// For -1.25 this gives 0.25, the time of day, never a negative value.
TDateTime TimeOf(TDateTime dt) { return std::fabs(dt - std::trunc(dt)); }

void SetClock(std::function<TDateTime()> fnClock) {
  QMutexLocker xLock(&ClockMutex());
  ClockRef() = std::move(fnClock);
}

TDateTime IncMonth(TDateTime dt, int iMonths) {
  int y, m, d;
  DecodeDate(dt, y, m, d);
  // Months are counted from year 0 so that carries fall out of division: 2024-01 plus 1 gives
  // 2024*12+1, which is 2024 February; 2024-01 minus 1 gives 2023*12+11, which is 2023 December.
  int iTotal = y * 12 + (m - 1) + iMonths;
  int iYear = iTotal / 12, iMonth = iTotal % 12 + 1;
  // Example: 31 January 2024 plus one month clamps to 29, since February 2024 has 29 days.
  int iDay = std::min(d, DaysInMonth(iYear, iMonth));
  TDateTime dtNew = EncodeDate(iYear, iMonth, iDay);
  // Negative values carry the time as a subtracted fraction (see SplitF), so the time is added or
  // subtracted by the sign of the new day.
  return dtNew >= 0 ? dtNew + TimeOf(dt) : dtNew - TimeOf(dt);
}

TDateTime DateTimeFromQ(const QDateTime& xDt) {
  QDate xD = xDt.date();
  QTime xT = xDt.time();
  double dDays = static_cast<double>(xD.toJulianDay() - iJulianDayZero);
  double dFrac = xT.msecsSinceStartOfDay() / dMsPerDay;
  // Same sign rule as IncMonth: for a day before 1899 the time makes the value more negative.
  return dDays >= 0 ? dDays + dFrac : dDays - dFrac;
}

QDateTime DateTimeToQ(TDateTime dt) {
  int y, m, d, h, n, s, z;
  DecodeDate(dt, y, m, d);
  DecodeTime(dt, h, n, s, z);
  return QDateTime(QDate(y, m, d), QTime(h, n, s, z));
}

QString FormatDateTime(const QString& sFmt, TDateTime dt, const TFormatSettings& fs) {
  int y, mo, d, h, n, s, z;
  DecodeDate(dt, y, mo, d);
  DecodeTime(dt, h, n, s, z);
  auto pad = [](int v, int w) { return QString::number(v).rightJustified(w, u'0'); };
  QString sOut;
  bool fAfterHour = false;
  const int iLen = static_cast<int>(sFmt.size());
  int i = 0;
  // Counts the run of the letter at i, ignoring case, so "MM" and "mm" are both two.
  auto run = [&](QChar c) {
    int j = i;
    while (j < iLen && sFmt[j].toLower() == c) ++j;
    return j - i;
  };
  while (i < iLen) {
    QChar c = sFmt[i];
    QChar cl = c.toLower();
    // Text between matching quotes is copied as it stands; a quote never closed takes the rest of
    // the format.
    if (c == u'"' || c == u'\'') {
      int j = sFmt.indexOf(c, i + 1);
      if (j < 0) j = iLen;
      sOut += sFmt.mid(i + 1, j - i - 1);
      i = j + 1;
      continue;
    }
    if (cl == u'y') {
      int k = run(u'y');
      // One or two letters give the year modulo 100 in two digits; three or more give four digits.
      sOut += k <= 2 ? pad(y % 100, 2) : pad(y, 4);
      i += k;
    } else if (cl == u'm') {
      int k = run(u'm');
      // Only m or mm right after an hour token means minutes; mmm and mmmm still give month names,
      // and any other token clears fAfterHour at the end of the loop.
      if (fAfterHour && k <= 2)
        sOut += k == 1 ? QString::number(n) : pad(n, 2);
      else if (k == 1)
        sOut += QString::number(mo);
      else if (k == 2)
        sOut += pad(mo, 2);
      else if (k == 3)
        sOut += fs.ShortMonthNames[mo - 1];
      else
        sOut += fs.LongMonthNames[mo - 1];
      fAfterHour = false;
      i += k;
    } else if (cl == u'd') {
      int k = run(u'd');
      // Minus one because the day-name lists are indexed from 0 with Sunday first.
      int iDow = DayOfWeek(dt) - 1;
      if (k == 1)
        sOut += QString::number(d);
      else if (k == 2)
        sOut += pad(d, 2);
      else if (k == 3)
        sOut += fs.ShortDayNames[iDow];
      else if (k == 4)
        sOut += fs.LongDayNames[iDow];
      else
        sOut += FormatDateTime(k == 5 ? fs.ShortDateFormat : fs.LongDateFormat, dt, fs);
      i += k;
    } else if (cl == u'h') {
      int k = run(u'h');
      sOut += k == 1 ? QString::number(h) : pad(h, 2);
      fAfterHour = true;
      i += k;
      // Skips the reset at the loop's end so that an m run that follows still reads as minutes.
      continue;
    } else if (cl == u'n') {
      int k = run(u'n');
      sOut += k == 1 ? QString::number(n) : pad(n, 2);
      i += k;
    } else if (cl == u's') {
      int k = run(u's');
      sOut += k == 1 ? QString::number(s) : pad(s, 2);
      i += k;
    } else if (cl == u'z') {
      int k = run(u'z');
      // z and zz give the milliseconds unpadded; zzz or longer pads to three digits.
      sOut += k < 3 ? QString::number(z) : pad(z, 3);
      i += k;
    } else if (c == u'/') {
      sOut += fs.DateSeparator;
      ++i;
    } else if (c == u':') {
      sOut += fs.TimeSeparator;
      ++i;
      continue;  // "hh:mm" keeps the minute meaning across the separator
    } else {
      sOut += c;
      ++i;
    }
    fAfterHour = false;
  }
  return sOut;
}

QString DateToStr(TDateTime dt, const TFormatSettings& fs) { return FormatDateTime(fs.ShortDateFormat, dt, fs); }

QString DateTimeToStr(TDateTime dt, const TFormatSettings& fs) {
  QString s = DateToStr(dt, fs);
  // Midnight shows the date alone; any other time appends LongTimeFormat after a blank.
  if (TimeOf(dt) != 0) s += u' ' + FormatDateTime(fs.LongTimeFormat, dt, fs);
  return s;
}

QString sDateToIsoF(TDateTime dt) {
  int y, m, d;
  DecodeDate(dt, y, m, d);
  // The digit-by-digit branch below assumes a year from 0 to 9999 so each division yields one
  // digit; other years take the padded arg route.
  if (y < 0 || y > 9999)
    return QStringLiteral("%1-%2-%3").arg(y, 4, 10, QChar(u'0')).arg(m, 2, 10, QChar(u'0')).arg(d, 2, 10, QChar(u'0'));
  // written digit by digit: every stored row is keyed by this text
  const char16_t a[10] = {char16_t(u'0' + y / 1000),      char16_t(u'0' + y / 100 % 10), char16_t(u'0' + y / 10 % 10),
                          char16_t(u'0' + y % 10),        u'-',
                          char16_t(u'0' + m / 10),        char16_t(u'0' + m % 10),       u'-',
                          char16_t(u'0' + d / 10),        char16_t(u'0' + d % 10)};
  return QString(reinterpret_cast<const QChar*>(a), 10);
}

QString sDateTimeToIsoF(TDateTime dt) {
  int h, n, s, z;
  DecodeTime(dt, h, n, s, z);
  // Milliseconds are dropped, not rounded: 12:00:00.999 is stored as "12:00:00".
  return sDateToIsoF(dt) + QStringLiteral(" %1:%2:%3")
                               .arg(h, 2, 10, QChar(u'0'))
                               .arg(n, 2, 10, QChar(u'0'))
                               .arg(s, 2, 10, QChar(u'0'));
}

namespace {
// The number written by exactly iCount ASCII digits at iFrom, or -1.
int iDigitsF(const QString& s, qsizetype iFrom, qsizetype iCount) {
  // Text too short or any non-digit gives -1, so "2024-1-05" fails because "-0" is read at the
  // month's place.
  if (iFrom + iCount > s.size()) return -1;
  int i = 0;
  for (qsizetype k = iFrom; k < iFrom + iCount; ++k) {
    const char16_t c = s[k].unicode();
    if (c < u'0' || c > u'9') return -1;
    i = i * 10 + (c - u'0');
  }
  return i;
}
}  // namespace

bool TryIsoToDateTime(const QString& s, TDateTime& dt) {
  // YYYY-MM-DD, optionally followed by T or blank and HH:MM[:SS[.fraction]],
  // optionally ending in Z. Every part is plain digits: a sign, a blank or a
  // part out of range makes the text unreadable, never an exception.
  if (s.size() < 10 || s[4] != u'-' || s[7] != u'-') return false;
  // Date parts sit at fixed positions; a valid layout with an impossible day such as "2024-02-30"
  // is rejected by TryEncodeDate.
  const int y = iDigitsF(s, 0, 4), m = iDigitsF(s, 5, 2), d = iDigitsF(s, 8, 2);
  TDateTime dtDay = 0;
  if (y < 0 || m < 0 || d < 0 || !TryEncodeDate(y, m, d, dtDay)) return false;
  qsizetype i = 10;
  int h = 0, n = 0, sec = 0, ms = 0;
  if (i < s.size() && (s[i] == u' ' || s[i] == u'T')) {
    h = iDigitsF(s, 11, 2);
    // Minutes are required once a time starts: "2024-01-05 12" fails because n stays -1.
    n = s.size() > 13 && s[13] == u':' ? iDigitsF(s, 14, 2) : -1;
    if (h < 0 || n < 0 || h > 23 || n > 59) return false;
    i = 16;
    if (i < s.size() && s[i] == u':') {
      sec = iDigitsF(s, 17, 2);
      if (sec < 0 || sec > 59) return false;
      i = 19;
      if (i < s.size() && s[i] == u'.') {
        const qsizetype iStart = ++i;
        while (i < s.size() && s[i] >= u'0' && s[i] <= u'9') ++i;
        if (i == iStart) return false;
        // Only the first three fraction digits count, padded with zeros: ".5" is 500 ms and
        // ".12345" is 123 ms, truncated.
        for (qsizetype k = iStart; k < iStart + 3; ++k) ms = ms * 10 + (k < i ? s[k].unicode() - u'0' : 0);
      }
    }
    if (i < s.size() && s[i] == u'Z') ++i;
  }
  // Anything left unread, such as a "+01:00" offset or trailing blanks, makes the whole text
  // unreadable.
  if (i != s.size()) return false;
  dt = dtDay + EncodeTime(h, n, sec, ms);
  return true;
}

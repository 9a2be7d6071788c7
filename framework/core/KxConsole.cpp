/*
 * Holds the process-wide start-up state and the small helpers the rest of the program shares.
 * KxConsoleInitP stores the argument list that fSwitchF searches later, seeds the shared generator
 * and sets fDebugMode, so a switch read before it sees an empty list. The fixed format record is
 * built once during static initialisation and drives sDateToYmdF and dStrToFloatF whatever the
 * locale. Error constructors and AssertP pass their texts through sTranslateF, which logs the text
 * and returns it untranslated when there is no language object.
 */
#include "KxConsole.h"
#include "KxLang.h"
#include "KxLog.h"
#include <chrono>
#include <cmath>

namespace {

// A function-local static, so the list exists even when another static's initialiser asks for a
// switch.
QStringList& ArgsRef() {
  static QStringList x;
  return x;
}

TFormatSettings FixedSettingsF() {
  TFormatSettings fs;
  fs.CurrencyString = QStringLiteral("€");
  fs.CurrencyFormat = 3;
  fs.CurrencyDecimals = 2;
  fs.ListSeparator = u';';
  fs.TimeAMString.clear();
  fs.TimePMString.clear();
  const char* aMonS[12] = {"Jan", "Feb", "Mrz", "Apr", "Mai", "Jun", "Jul", "Aug", "Sep", "Okt", "Nov", "Dez"};
  const char* aMonL[12] = {"Januar", "Februar", "März",      "April",   "Mai",      "Juni",
                           "Juli",   "August",  "September", "Oktober", "November", "Dezember"};
  const char* aDayS[7] = {"So", "Mo", "Di", "Mi", "Do", "Fr", "Sa"};
  const char* aDayL[7] = {"Sonntag", "Montag", "Dienstag", "Mittwoch", "Donnerstag", "Freitag", "Samstag"};
  for (int i = 0; i < 12; ++i) {
    fs.ShortMonthNames[i] = QString::fromUtf8(aMonS[i]);
    fs.LongMonthNames[i] = QString::fromUtf8(aMonL[i]);
  }
  for (int i = 0; i < 7; ++i) {
    fs.ShortDayNames[i] = QString::fromUtf8(aDayS[i]);
    fs.LongDayNames[i] = QString::fromUtf8(aDayL[i]);
  }
  fs.TwoDigitYearCenturyWindow = 50;
  fs.NegCurrFormat = 8;
  fs.DateSeparator = u'.';
  fs.TimeSeparator = u':';
  fs.ThousandSeparator = u',';
  fs.DecimalSeparator = u'.';
  // Both date formats are eight digits with no separator, so 15 April 2026 formats as 20260415
  // with this record.
  fs.ShortDateFormat = QStringLiteral("yyyymmdd");
  fs.LongDateFormat = QStringLiteral("yyyymmdd");
  return fs;
}

}  // namespace

const TFormatSettings xFsFixed = FixedSettingsF();
bool fDebugMode = false;
const QString sResUnexpectedState = QStringLiteral("Unerwarteter Programmzustand");

std::mt19937& xRandomF() {
  static std::mt19937 x;
  return x;
}

void KxConsoleInitP(const QStringList& xArgs) {
  ArgsRef() = xArgs;
  // The seed is the XOR of the monotonic and wall clock tick counts, cut to the generator's result
  // type.
  xRandomF().seed(static_cast<std::mt19937::result_type>(
      std::chrono::steady_clock::now().time_since_epoch().count() ^
      std::chrono::system_clock::now().time_since_epoch().count()));
  // This has to run after ArgsRef is filled, because fSwitchF reads from it.
  fDebugMode = fSwitchF(QStringLiteral("debug5"));
}

bool fSwitchInF(const QStringList& xArgs, const QString& sName) {
  // Only a to z are raised to capitals, so case is ignored for ASCII letters and other letters
  // must match exactly.
  auto upAscii = [](QString s) {
    for (QChar& c : s)
      if (c >= u'a' && c <= u'z') c = QChar(c.unicode() - 32);
    return s;
  };
  const QString sNeedle = u'/' + upAscii(sName);
  // Starts at 1 to skip the program path, and tests containment rather than equality: "/debug5"
  // matches an argument "x/Debug5=1".
  for (qsizetype i = 1; i < xArgs.size(); ++i)
    if (upAscii(xArgs[i]).contains(sNeedle)) return true;
  return false;
}

bool fSwitchF(const QString& sName) { return fSwitchInF(ArgsRef(), sName); }

// ---- errors ----

EOwnGeneral::EOwnGeneral(const QString& sMsg) : Exception(sTranslateF(sMsg)) {}

EOwnGeneral::EOwnGeneral(const QString& sFmt, const TFmtArgs& xArgs)
    : Exception(sFormatF(sTranslateF(sFmt), xArgs)) {}

QString sTranslateF(const QString& sTxt) {
  if (ILang* x = xLangF()) return x->sTxtF(sTxt);
  // With no language object the text is logged and returned unchanged, so messages still appear,
  // just untranslated.
  LogP(QStringLiteral("Translate skiped for [") + sTxt + u']', 0, 2);
  return sTxt;
}

QString sFormatF(const QString& sFmt, const TFmtArgs& xArgs) {
  try {
    return Format(sFmt, xArgs);
  } catch (const Exception& e) {
    // A bad format never escapes from here, so building an error message cannot itself throw.
    return sFmt + QStringLiteral(" (") + e.Message() + u')';
  }
}

void AssertP(bool fOk, const QString& sMsg) {
  if (fOk) return;
  // The fixed prefix and the caller's message are translated separately and then joined.
  throw EOwnUnexpected(sTranslateF(sResUnexpectedState) + QStringLiteral(": ") + sTranslateF(sMsg));
}

namespace {
std::function<void(TNotifyData*)>& NotifyHook() {
  static std::function<void(TNotifyData*)> fn;
  return fn;
}
}  // namespace

void NotifyAllHookSetP(std::function<void(TNotifyData*)> fn) { NotifyHook() = std::move(fn); }

void NotifyAllP(TNotifyData* xNd) {
  // With no hook installed, NotifyAllP deletes xNd itself; with a hook it passes the pointer on
  // and does not free it.
  if (NotifyHook())
    NotifyHook()(xNd);
  else
    delete xNd;
}

QString sComponentNameTailF(const QObject* x) {
  if (!x) return {};
  const QString s = x->objectName();
  // The loop starts at 1 so a capital first letter is not taken. The first later character at or
  // below 'Z' (a capital, a digit or punctuation) starts the tail. An empty name returns empty.
  for (qsizetype i = 1; i < s.size(); ++i)
    if (s[i].unicode() <= u'Z') return s.mid(i);
  return s;
}

// ---- text and date routines ----

QString sIntPadF(int iWidth, qint64 iValue) {
  // The magnitude comes from an unsigned negation, so the most negative qint64 does not overflow.
  QString sDigits = QString::number(iValue < 0 ? -static_cast<quint64>(iValue) : static_cast<quint64>(iValue));
  // The sign takes one place of the width: sIntPadF(4, -7) pads to 3 digits, giving "-007". Digits
  // longer than the width are never cut.
  int iRoom = iWidth - (iValue < 0 ? 1 : 0);
  if (sDigits.size() < iRoom) sDigits = sDigits.rightJustified(iRoom, u'0');
  return iValue < 0 ? u'-' + sDigits : sDigits;
}

QString sOneLineF(const QString& s) {
  QString r = s;
  // "a\r\nb" becomes "a b": a CR turns into a blank and an LF is dropped.
  r.replace(u'\r', u' ');
  r.remove(u'\n');
  return r;
}

QString sTrimF(const QString& s) {
  qsizetype b = 0, e = s.size();
  while (b < e && s[b].unicode() <= 32) ++b;
  while (e > b && s[e - 1].unicode() <= 32) --e;
  return s.mid(b, e - b);
}

void TokenCutP(QString& sText, QChar cDelim, QString& sHead) {
  qsizetype i = sText.indexOf(cDelim);
  if (i < 0) {
    sHead = sText;
    sText.clear();
  } else {
    sHead = sText.left(i);
    sText = sText.mid(i + 1);
  }
}

bool fTokenCutF(QString& sText, QString& sHead, const QString& sDelim) {
  // An empty delimiter counts as not found. The result is false only once both the rest and the
  // trimmed head are empty, so "a;" gives "a" and then false.
  qsizetype i = sDelim.isEmpty() ? -1 : sText.indexOf(sDelim);
  if (i < 0) {
    sHead = sText;
    sText.clear();
  } else {
    sHead = sText.left(i);
    sText = sText.mid(i + sDelim.size());
  }
  sHead = sTrimF(sHead);
  return !sText.isEmpty() || !sHead.isEmpty();
}

QString sDateToYmdF(TDateTime dt) { return FormatDateTime(QStringLiteral("yyyymmdd"), dt, xFsFixed); }

namespace {
[[noreturn]] void NoDateP(const QString& s) { throw EConvertError(QStringLiteral("'") + s + QStringLiteral("' is no date")); }
// The digits from iPos on, iLen of them; a sign, blank or letter among them raises.
int iPartF(const QString& s, qsizetype iPos, qsizetype iLen) {
  int v = 0;
  for (qsizetype i = iPos; i < iPos + iLen; ++i) {
    const char16_t c = s[i].unicode();
    if (c < u'0' || c > u'9') NoDateP(s);
    v = v * 10 + (c - u'0');
  }
  return v;
}
}  // namespace

TDateTime dYmdToDateF(const QString& s) {
  // The length is checked first, so iPartF reads only inside the string.
  if (s.size() != 8) NoDateP(s);
  return EncodeDate(iPartF(s, 0, 4), iPartF(s, 4, 2), iPartF(s, 6, 2));
}

TDateTime dIsoToDateF(const QString& s) {
  // The two separators must be non-digits and equal: "2026-04-15" passes, "2026-04/15" raises.
  if (s.size() != 10 || s[4].isDigit() || s[7].isDigit() || s[4] != s[7]) NoDateP(s);
  return EncodeDate(iPartF(s, 0, 4), iPartF(s, 5, 2), iPartF(s, 8, 2));
}

double dStrToFloatF(const QString& s) { return dStrToFloatF(s, xFsFixed); }

double dStrToFloatF(const QString& s, const TFormatSettings& fs) {
  QString r = s;
  // Thousands separators are removed first, so "1,234.5" reaches StrToFloat as "1234.5".
  r.remove(fs.ThousandSeparator);
  return StrToFloat(r, fs);
}

bool fDurationTextF(QString& sText, TDateTime dtDuration) {
  if (dtDuration < 0) {
    bool f = fDurationTextF(sText, -dtDuration);
    sText.prepend(u'-');
    return f;
  }
  // The duration is rounded to whole milliseconds first, so 59999.6 ms becomes 0:01:00. Hours do
  // not wrap at 24.
  const qint64 iMsTotal = std::llround(dtDuration * dMsPerDay);
  const qint64 iHours = iMsTotal / 3600000;
  const int iMin = static_cast<int>(iMsTotal / 60000 % 60);
  const int iSec = static_cast<int>(iMsTotal / 1000 % 60);
  const int iMs = static_cast<int>(iMsTotal % 1000);
  if (iHours != 0 || iMin != 0) {
    sText = QString::number(iHours) + u':' + sIntPadF(2, iMin) + u':' + sIntPadF(2, iSec);
    return false;
  }
  sText = QString::number(iSec) + u'.' + sIntPadF(3, iMs);
  return true;
}

QString sDurationF(TDateTime dtDuration) {
  QString s;
  // The long form is bracketed: 90 s gives "[0:01:30]", while 2.5 s gives "2.500".
  if (!fDurationTextF(s, dtDuration)) s = u'[' + s + u']';
  return s;
}

#pragma once
// Process-wide settings established before the entry runs (switches, the
// fixed format record, the debug flag), the program's error kinds, the
// message routines and the small text and date routines everyone shares.
#include "DateTime.h"
#include "Exceptions.h"
#include "Format.h"
#include "FormatSettings.h"
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <random>

// ---- start-up state ----
// Seeds the generator, fills xFsFixed and reads the switch "debug5".
void KxConsoleInitP(const QStringList& xArgs);
// True when some argument after the program path contains "/" + sName,
// ignoring the case of ASCII letters.
bool fSwitchF(const QString& sName);
bool fSwitchInF(const QStringList& xArgs, const QString& sName);

extern const TFormatSettings xFsFixed;  // "." decimal, "," thousands, whatever the locale
extern bool fDebugMode;
std::mt19937& xRandomF();  // the program's pseudo-random generator

// ---- errors ----
class EOwnGeneral : public Exception {
public:
  explicit EOwnGeneral(const QString& sMsg);                  // message translated
  EOwnGeneral(const QString& sFmt, const TFmtArgs& xArgs);    // format translated, then filled
};
class EOwnNonFatal : public EOwnGeneral {
public:
  using EOwnGeneral::EOwnGeneral;
};
class EOwnUnexpected : public EOwnGeneral {
public:
  using EOwnGeneral::EOwnGeneral;
};
class EOwnDialog : public EOwnGeneral {
public:
  using EOwnGeneral::EOwnGeneral;
};
class EOwnProgramHalt : public EOwnGeneral {
public:
  using EOwnGeneral::EOwnGeneral;
};

extern const QString sResUnexpectedState;  // "Unerwarteter Programmzustand"

QString sTranslateF(const QString& sTxt);
// Never raises for a bad format: the result is then the format text followed
// by " (" + the conversion message + ")".
QString sFormatF(const QString& sFmt, const TFmtArgs& xArgs);
void AssertP(bool fOk, const QString& sMsg);

// ---- notifications ----
class TNotifyData {
public:
  virtual ~TNotifyData() = default;
};

// Hands a notification to every framework window (the start-up form
// installs the fan-out); without one the notification is just freed.
void NotifyAllP(TNotifyData* xNd);
void NotifyAllHookSetP(std::function<void(TNotifyData*)> fn);

// The name from its first character at or below 'Z' after the first one:
// frConfRate -> ConfRate.
QString sComponentNameTailF(const QObject* x);

// ---- text and date routines ----
inline QString sChooseF(bool f, const QString& sTrue, const QString& sFalse) { return f ? sTrue : sFalse; }
inline int iChooseF(bool f, int iTrue, int iFalse) { return f ? iTrue : iFalse; }
inline double dChooseF(bool f, double dTrue, double dFalse) { return f ? dTrue : dFalse; }
QString sIntPadF(int iWidth, qint64 iValue);
QString sOneLineF(const QString& s);
// Blanks and control characters (everything up to U+0020) removed at both ends.
QString sTrimF(const QString& s);
void TokenCutP(QString& sText, QChar cDelim, QString& sHead);
bool fTokenCutF(QString& sText, QString& sHead, const QString& sDelim);
QString sDateToYmdF(TDateTime dt);
// A day from the sources' fixed forms: eight digits (20260415), or year,
// month and day with one sign between them (2026-04-15). Anything else, a
// part that is not all digits or an impossible day raises EConvertError: a
// day that cannot be read for certain is never guessed.
TDateTime dYmdToDateF(const QString& s);
TDateTime dIsoToDateF(const QString& s);
double dStrToFloatF(const QString& s);
double dStrToFloatF(const QString& s, const TFormatSettings& fs);
bool fDurationTextF(QString& sText, TDateTime dtDuration);
QString sDurationF(TDateTime dtDuration);

#pragma once
// A quote source described by data: the address it is asked at (a template
// with the rate's names and the days), the headers it wants, and where the
// days and closes stand in its reply. The bundled sources are described the
// same way, so every reply (but the quote server's own form) goes through
// one reader. A definition travels as a small JSON file.
#include "DateTime.h"
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>
#include <vector>

enum class TReplyForm : quint8 { QuoteServer, Json, Csv };

struct TSourceDef {
  QString sName;
  bool fBuiltIn = false;  // shipped with the program: shown, copied, never edited
  // The address: {SYMBOL}, {ISIN}, {MARKET}, {CURRENCY}, {FROM:format},
  // {TO:format}; a format is unix, unixms, month0 (the month counted from 0)
  // or a date pattern such as yyyy-MM-dd.
  QString sUrl;
  std::vector<std::pair<QString, QString>> vHeaders;  // sent with every request
  TReplyForm eForm = TReplyForm::Json;
  // JSON: parallel lists of days and closes, or a list of rows (an object
  // keyed by day is a list of rows too) with the fields of day and close.
  QString sDates, sCloses, sAdjCloses;
  QString sRows, sDateField, sCloseField, sAdjField;
  QString sCurrencyPath;  // a text naming the currency of the closes
  QString sErrorPath;     // where the service says what went wrong
  QString sOffsetPath;    // seconds east of UTC of the exchange, named by the reply
  QString sSplitsPath;    // splits: each with date, numerator, denominator
  bool fNumbersAsText = false;  // closes given as texts ("12.5") are read too
  // CSV: separator, decimal mark, whether the first line names the columns;
  // the columns by name, or by number (1 = the first).
  QChar cSeparator = u',';
  QChar cDecimal = u'.';
  bool fHeader = true;
  QString sDateColumn, sCloseColumn, sAdjColumn;
  // Both: how a day is written (unix, unixms or a pattern), a factor for
  // the closes (0.01 for prices in hundredths), the currency ("USD", "GBp",
  // "by market": the unit the symbol's market implies), the time zone of the
  // exchange's days (UTC, +09:00, Asia/Tokyo) and a pause between requests.
  QString sDateForm = QStringLiteral("yyyy-MM-dd");
  double dFactor = 1;
  QString sCurrency;
  QString sTimeZone;
  int iPauseMs = 0;

  bool operator==(const TSourceDef&) const = default;
};

// The names of one rate as a request gives them.
struct TRateNames {
  QString sIsin;
  QString sSymbol;  // with the market suffix where the catalogue has one ("SAP.DE")
  QString sMarket;
  QString sCurrency;  // ISO code
};

// The request's address for a rate and span (placeholders filled in,
// percent-encoded). Raises EConvertError for an unknown placeholder.
QString sRequestUrlF(const TSourceDef& x, const TRateNames& xRate, TDateTime dtStart, TDateTime dtNow);
// Whether the source can ask for the rate: every name its address needs is known.
bool fCanNameF(const TSourceDef& x, const TRateNames& xRate);
// What a definition lacks or holds wrongly, in words; empty when it can be used.
QString sDefProblemF(const TSourceDef& x);

// Seconds east of UTC of a time zone ("UTC", "+09:00", "Asia/Tokyo") at a
// moment; nothing for a zone that is none.
std::optional<qint64> ZoneOffsetF(const QString& sZone, qint64 iUtcSecs);

// The definition as a JSON object (the file form) and back. Reading is
// strict: an unknown key, a value of the wrong kind or a definition that
// cannot be used raises EConvertError naming it.
QJsonObject DefToJsonF(const TSourceDef& x);
TSourceDef DefFromJsonF(const QJsonObject& o);
QByteArray DefFileF(const TSourceDef& x);
TSourceDef DefOfFileF(const QByteArray& xBytes);

// A source in log lines and messages: "the quote server", "the CSV
// service", "source \"Name\"".
QString sSourceNamedF(const TSourceDef& x);

// The bundled sources at the addresses given.
TSourceDef QuoteServerDefF(const QString& sBase);
TSourceDef TableFormDefF(const QString& sBase);
TSourceDef ChartApiDefF(const QString& sBase);

#pragma once
// Reading a file of daily quotes as people have them: the historical
// service's own CSV, or what an exchange site, a market portal or a
// spreadsheet program writes. The form (separator, decimal mark, date order,
// which column is the close) is found from the file itself; what the file
// does not settle is left open for the user to choose, never guessed. A row
// whose day or close cannot be read for certain is counted and named, never
// stored.
#include "DateTime.h"
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <limits>
#include <optional>
#include <vector>

enum class TDateOrder : quint8 { Open, DayMonthYear, MonthDayYear };

struct TQuoteFileRow {
  int iLine = 0;  // 1-based line in the file
  TDateTime dt = 0;
  double dClose = 0;
  double dAdjClose = std::numeric_limits<double>::quiet_NaN();  // NaN: the file has none
};

struct TQuoteFileForm {
  QChar cSeparator = u',';
  QChar cDecimal = u'.';  // null: open (no number settles it, and some read otherwise by it)
  bool fDecimalNeeded = false;   // no number settles the mark, and some read otherwise with the other
  bool fDecimalSettled = false;  // a number of the file settles it
  QChar cThousands;  // null when the file shows no grouping
  QStringList xColumns;  // the header's names as written
  int iDateCol = -1;
  int iCloseCol = -1;
  int iAdjCloseCol = -1;
  // Day-first or month-first for dates like 1/2/2020; Open when the file
  // holds such dates and nothing in it settles the order.
  TDateOrder eDateOrder = TDateOrder::Open;
  bool fDateOrderNeeded = false;  // the file has dates whose order matters
  bool fDateOrderSettled = false;  // ... and the file itself settles it
};

// What the user chose in the preview; the defaults keep what the file says.
struct TQuoteFileChoice {
  TDateOrder eDateOrder = TDateOrder::Open;
  int iCloseCol = -1;
  QChar cDecimal;  // the decimal mark where the file leaves it open; null: not chosen
};

struct TQuoteFile {
  TQuoteFileForm xForm;
  std::vector<TQuoteFileRow> vRows;  // ascending by day, one row per day
  int iUnreadable = 0;               // rows refused (day or close not read for certain)
  int iWithoutClose = 0;             // rows with an empty close, null, N/A or "-" (holidays)
  QStringList xProblems;             // the first refused rows, "line N: why"
  QString sError;                    // the file as a whole cannot be read; then nothing else counts
  bool fOk() const { return sError.isEmpty(); }
};

// A file's text: UTF-8 with or without byte-order mark, UTF-16 with one, or
// (not UTF-8) a legacy code page read as Latin-1.
QString sFileTextF(const QByteArray& xBytes);

// Reads the file's bytes (UTF-8 with or without byte-order mark, UTF-16 with
// one; lines end in LF, CR LF or CR). Days after dtToday are refused.
TQuoteFile QuoteFileReadF(const QByteArray& xBytes, TDateTime dtToday, const TQuoteFileChoice& xChoice = {});

// Words for the form, as the preview shows it ("separator ';', decimal
// mark ',', thousands '.', dates day.month.year, close column \"Schluss\"").
QString sQuoteFileFormF(const TQuoteFileForm& x);
QString sDateOrderNameF(TDateOrder e);

// The pieces every reader of delimited text shares. One line's fields: the
// separator outside double quotes ends a field; a quoted field may hold
// separators and doubled quotes; blanks around a field are no part of it.
QStringList FieldsOfLineF(QStringView sLine, QChar cSep);
// A cell that says there is no value: empty, null, N/A, NA, "-".
bool fNoValueF(QStringView s);
// A number with the decimal mark cDec (currency signs and codes around it
// left out); the other of '.' and ',' (and blanks or apostrophes) may group
// thousands, in groups of three only. Nothing where it does not read for certain.
std::optional<double> NumberOfTextF(QStringView sIn, QChar cDec);

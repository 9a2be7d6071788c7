#pragma once
// A check of every rate's stored quotes, one row per rate: where they come
// from and in which currency, their first and last day, business days
// without a close in the last year (weekdays on which other rates of its
// market have one), the largest day-to-day moves beyond ±35 % with the split
// ratio they look like, closes of 0 or below, a last close too old, and what
// downloads restated when.
#include "DateTime.h"
#include "Sqlite.h"
#include <QString>
#include <QStringList>
#include <vector>

struct TQuoteCheckRow {
  int iRate = 0;
  QString sIsin;
  QString sName;
  QString sSource;    // the last download or import: "download http://… on 2026-12-13"
  QString sCurrency;  // as the charts take it ("?" when not known)
  TDateTime dtFirst = 0;  // 0: no close stored
  TDateTime dtLast = 0;
  int iCloses = 0;
  int iMissing = 0;          // business days of the last year without a close that its market has
  QStringList xMissingDays;  // the first of them, ISO
  QStringList xMoves;        // "2026-10-12: -90.0 % (like a 10-for-1 split)", the largest first
  int iNonPositive = 0;      // closes of 0 or below
  bool fStale = false;       // the last close more than 3 business days before today
  QStringList xRestated;     // "2026-12-13: 10-for-1 split on … — 1240 stored closes restated"
};

// A day-to-day move counts from this size on (35 %, up or down).
inline constexpr double dQuoteCheckMove = 0.35;

// The check of the rates given (by ISIN, in that order), on one connection.
std::vector<TQuoteCheckRow> QuoteCheckF(TSqlConnection& xConn, const QStringList& xIsins, TDateTime dtToday);
// The check as CSV (UTF-8, comma, ISO days), a line per rate under a header.
QString sQuoteCheckCsvF(const std::vector<TQuoteCheckRow>& v);
// The column names, as the window's table and the CSV have them.
const QStringList& QuoteCheckColumnsF();
// A row's cells in the columns' order.
QStringList QuoteCheckCellsF(const TQuoteCheckRow& x);

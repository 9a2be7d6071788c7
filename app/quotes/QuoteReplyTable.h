#pragma once
// The historical service's table form: GET /table.csv?s=SYMBOL&a=…&f=…&g=d,
// answered by a CSV header and lines of seven fields (Date, Open, High, Low,
// Close, Volume, Adj Close; the later form swaps the last two).
#include "QuoteReply.h"
#include <QStringList>

QString sTableRequestF(const QString& sSymbol, TDateTime dtStart, TDateTime dtNow);
// A reply of the wrong form raises; fnStop ends the walk early.
void ReplyRowsCsvP(const QString& sBody, const TRowSink& fnRow, const TStopAsk& fnStop = {});

// A line split into fields the way delimited text lists split it: quoted
// fields may hold the delimiter, and outside quotes blanks and control
// characters end a field as well.
QStringList SplitDelimitedF(QStringView sLine, QChar cDelim = u',', QChar cQuote = u'"');

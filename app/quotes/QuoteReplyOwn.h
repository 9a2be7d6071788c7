#pragma once
// The quote server's own form: GET /ratevalue?mo=1&dmin=YYYYMMDD&dmax=YYYYMMDD&isin=…,
// answered by the ISIN, then groups of date, high, low, close and volume,
// all separated by ';'.
#include "QuoteReply.h"

// A reply of the wrong form raises; fnStop ends the walk early.
void ReplyRowsOwnP(QString sBody, const QString& sIsin, const TRowSink& fnRow, const TStopAsk& fnStop = {});

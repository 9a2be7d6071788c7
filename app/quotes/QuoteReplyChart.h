#pragma once
// The historical service's chart API: GET /v8/finance/chart/SYMBOL?period1=…
// &period2=…&interval=1d&events=div,splits, answered in JSON. A close belongs to
// the exchange's local day of its timestamp (timestamp + meta.gmtoffset),
// never to the UTC day: a Sydney close is stamped 23:00 UTC the day before.
#include "QuoteReply.h"

// Path and query, from the first "/" on (the symbol percent-encoded).
QString sChartRequestF(const QString& sSymbol, TDateTime dtStart, TDateTime dtNow);
// Rows of chart.result[0] (null closes skipped). A reply carrying
// chart.error raises EQuoteSourceError with its description; any other
// reply of the wrong form raises Exception. What the reply says beside the
// rows (meta.currency, meta.gmtoffset, the splits in events.splits) goes to
// pMeta when given.
void ReplyRowsChartP(const QByteArray& xBody, const TRowSink& fnRow, const TStopAsk& fnStop = {},
                     TReplyMeta* pMeta = nullptr);
// The description of chart.error in a reply, or empty (for error statuses).
QString sChartErrorF(const QByteArray& xBody);

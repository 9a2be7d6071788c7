#pragma once
// Reads a reply through a source's definition: the days and closes where
// the definition says they stand, as strictly as every reader here (a day or
// close that does not read for certain makes the reply unreadable, with
// words for where it failed: "no list at chart.result[0].timestamp").
#include "QuoteReply.h"
#include "SourceDef.h"

// Raises EQuoteSourceError where the reply carries the service's own words
// for a failure, Exception for a reply that does not match the definition.
// What the reply says beside its rows (currency, the exchange's offset,
// splits) goes to pMeta when given.
void ReplyRowsMappedP(const TSourceDef& x, const QByteArray& xBody, const TRowSink& fnRow, const TStopAsk& fnStop = {},
                      TReplyMeta* pMeta = nullptr);
// The service's own words for a failure in a reply (an error status), or empty.
QString sMappedErrorF(const TSourceDef& x, const QByteArray& xBody);

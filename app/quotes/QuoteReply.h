#pragma once
// One row of quotes on its way from a source's reply reader to the store,
// and what every reader is given: a place for each row and a question
// whether to stop.
#include "DateTime.h"
#include "Exceptions.h"
#include <QUrl>
#include <QString>
#include <functional>
#include <limits>
#include <vector>

struct TStockValue {
  QString S_isin;
  TDateTime T_date = 0;
  double d_Open = 0;
  double d_High = 0;
  double d_Low = 0;
  double d_Close = 0;
  double d_CloseAdj = std::numeric_limits<double>::quiet_NaN();  // NaN: the source gave none
  double d_Volume = 0;
};

// A split the source names: on day dtDay, iNew shares for every iOld (a
// reverse split has iNew below iOld).
struct TSplitEvent {
  TDateTime dtDay = 0;
  int iNew = 1;
  int iOld = 1;
};

// What a reply says beside its rows.
struct TReplyMeta {
  QString sCurrency;            // the currency it names ("USD", "GBp"), or empty
  bool fGmtOffset = false;      // the exchange's offset from UTC is known:
  qint64 iGmtOffsetS = 0;       //   so is the exchange's own day
  std::vector<TSplitEvent> vSplits;  // oldest first
};

using TRowSink = std::function<void(const TStockValue&)>;

// The earliest day a close can be stored for (1 January 1900): a day before
// it is a misread, never a quote.
inline constexpr TDateTime dtFirstCloseDay = 2;
// The exchange's own day of a moment (Unix seconds) at its offset from UTC.
inline TDateTime dtExchangeDayF(qint64 iUtcSecs, qint64 iOffsetS) {
  const qint64 iLocal = iUtcSecs + iOffsetS;
  const qint64 iDay = iLocal >= 0 ? iLocal / 86400 : -((-iLocal + 86399) / 86400);
  return 25569.0 + static_cast<double>(iDay);  // 1 January 1970 as a date-time value
}
using TStopAsk = std::function<bool()>;

// A source that answered with its own word for what went wrong ("No data
// found, symbol may be delisted"): a failure with that reason, not an
// unreadable reply.
class EQuoteSourceError : public Exception {
public:
  using Exception::Exception;
};

// A query value percent-encoded.
inline QString sQueryEncF(const QString& s) { return QString::fromLatin1(QUrl::toPercentEncoding(s)); }

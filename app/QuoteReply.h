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

using TRowSink = std::function<void(const TStockValue&)>;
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

// libFuzzer target: every reader of outside data on any bytes — the quote
// server's replies, replies read through source definitions (the bundled
// ones and mappings of every kind), definition files, quote files,
// reference-rate files, the settings file and the quote server's request heads.
#include "FxRates.h"
#include "IniFile.h"
#include "HttpData.h"
#include "KxConsole.h"
#include "QuoteFile.h"
#include "QuoteReplyMapped.h"
#include "QuoteReplyOwn.h"
#include "RequestHead.h"
#include <cstdint>

namespace {
const std::vector<TSourceDef>& FuzzDefsF() {
  static const std::vector<TSourceDef> v = [] {
    std::vector<TSourceDef> x{TableFormDefF({}), ChartApiDefF({})};
    TSourceDef r;
    r.eForm = TReplyForm::Json;
    r.sRows = QStringLiteral("data.rows");
    r.sDateField = QStringLiteral("d");
    r.sCloseField = QStringLiteral("c.v");
    r.sDateForm = QStringLiteral("unixms");
    r.fNumbersAsText = true;
    r.sTimeZone = QStringLiteral("+09:00");
    x.push_back(r);
    r.sRows = QStringLiteral("Time Series (Daily)");
    r.sDateField.clear();
    r.sCloseField = QStringLiteral("4. close");
    r.sDateForm = QStringLiteral("yyyy-MM-dd");
    x.push_back(r);
    TSourceDef c;
    c.eForm = TReplyForm::Csv;
    c.cSeparator = u';';
    c.cDecimal = u',';
    c.sDateColumn = QStringLiteral("Datum");
    c.sCloseColumn = QStringLiteral("Schluss");
    c.sDateForm = QStringLiteral("dd.MM.yyyy");
    x.push_back(c);
    c.fHeader = false;
    c.sDateColumn = QStringLiteral("1");
    c.sCloseColumn = QStringLiteral("3");
    x.push_back(c);
    return x;
  }();
  return v;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t n) {
  const QByteArray xBytes(reinterpret_cast<const char*>(pData), static_cast<qsizetype>(n));
  const QString sBody = QString::fromUtf8(xBytes);
  int iRows = 0;
  auto fnRow = [&](const TStockValue& x) {
    iRows += x.T_date != 0 ? 1 : 0;
  };
  try {
    ReplyRowsOwnP(sBody, QStringLiteral("DE0007164600"), fnRow);
  } catch (const Exception&) {
  }
  // the bundled definitions, and mappings of every kind: parallel lists,
  // rows of objects (keyed by day too), CSV with ';' and decimal commas
  TReplyMeta xMeta;
  for (const TSourceDef& x : FuzzDefsF()) {
    (void)sMappedErrorF(x, xBytes);
    try {
      ReplyRowsMappedP(x, xBytes, fnRow, {}, &xMeta);
    } catch (const Exception&) {
    }
  }
  (void)CurrencyUnitF(xMeta.sCurrency);
  // a definition file as another user may have written it
  try {
    (void)DefOfFileF(xBytes);
  } catch (const Exception&) {
  }
  (void)EcbFileReadF(xBytes, 46370);
  // the settings file, as another program or system may have saved it
  (void)TIniFile(QString(), xBytes).ReadString(QStringLiteral("Config"), QStringLiteral("DB"));
  for (TDateOrder e : {TDateOrder::Open, TDateOrder::DayMonthYear})
    (void)QuoteFileReadF(xBytes, EncodeDate(2026, 12, 13), {e, n % 3 == 0 ? 1 : -1});
  (void)RequestHeadReadF(std::string_view(reinterpret_cast<const char*>(pData), n), {64, 512, 8});
  TDateTime dt = 0;
  (void)TryIsoToDateTime(sBody.left(40), dt);
  return 0;
}

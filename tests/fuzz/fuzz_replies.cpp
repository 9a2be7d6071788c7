// libFuzzer target: every reader of outside data on any bytes — both reply
// forms of the CSV and quote server, the chart API's JSON, quote files,
// reference-rate files, the settings file and the quote server's request heads.
#include "FxRates.h"
#include "IniFile.h"
#include "HttpData.h"
#include "KxConsole.h"
#include "QuoteFile.h"
#include "QuoteReplyChart.h"
#include "QuoteReplyOwn.h"
#include "QuoteReplyTable.h"
#include "RequestHead.h"
#include <cstdint>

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
  try {
    ReplyRowsCsvP(sBody, fnRow);
  } catch (const Exception&) {
  }
  (void)sChartErrorF(xBytes);
  TReplyMeta xMeta;
  try {
    ReplyRowsChartP(xBytes, fnRow, {}, &xMeta);
  } catch (const Exception&) {
  }
  (void)CurrencyUnitF(xMeta.sCurrency);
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

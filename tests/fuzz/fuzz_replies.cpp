// libFuzzer target: both reply parsers on any bytes.
#include "HttpData.h"
#include "QuoteReplyOwn.h"
#include "QuoteReplyTable.h"
#include "KxConsole.h"
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t n) {
  const QString sBody = QString::fromUtf8(reinterpret_cast<const char*>(pData), static_cast<qsizetype>(n));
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
  return 0;
}

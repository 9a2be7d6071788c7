#include "QuoteReplyOwn.h"
#include "KxConsole.h"

// Walks the reply once: a field is a view between two ';', so a long reply
// costs time in proportion to its length (cutting the text field by field
// copied the rest of it each time).
void ReplyRowsOwnP(QString sBody, const QString& sIsin, const TRowSink& fnRow, const TStopAsk& fnStop) {
  const QStringView v(sBody);
  const qsizetype n = v.size();
  qsizetype iPos = 0;
  auto fnNext = [&]() -> QStringView {  // up to the next ';', or the rest
    if (iPos >= n) return {};
    const qsizetype j = v.indexOf(u';', iPos);
    const qsizetype e = j < 0 ? n : j;
    const QStringView f = v.sliced(iPos, e - iPos);
    iPos = j < 0 ? n : j + 1;
    return f;
  };
  auto fnTrim = [](QStringView f) {  // blanks and control characters at both ends
    while (!f.isEmpty() && f.front().unicode() <= 32) f = f.sliced(1);
    while (!f.isEmpty() && f.back().unicode() <= 32) f.chop(1);
    return f;
  };
  TStockValue xSv;
  QString sAccepted;
  for (;;) {
    const QString sField = fnTrim(fnNext()).toString();
    if (iPos >= n && sField.isEmpty()) break;  // nothing left
    if (fnStop && fnStop()) return;
    if (sAccepted.isEmpty()) {
      if (sField.compare(sIsin, Qt::CaseInsensitive) != 0)
        throw EOwnUnexpected(QStringLiteral("Rcv: Expect [%s], got [%s]"), {sIsin, sField});
      sAccepted = sIsin;
      continue;
    }
    if (sField.size() != 8) throw EOwnUnexpected(QStringLiteral("Rcv: Expect len 8, got len [%d]"), {sField.size()});
    xSv.T_date = dYmdToDateF(sField);
    xSv.d_Open = 0;
    xSv.d_High = dStrToFloatF(fnNext().toString());
    xSv.d_Low = dStrToFloatF(fnNext().toString());
    xSv.d_Close = dStrToFloatF(fnNext().toString());
    xSv.d_Volume = dStrToFloatF(fnNext().toString());
    fnRow(xSv);
  }
}


/*
 * Keeps each message twice, as QString for Message and as UTF-8 bytes so what() can return a
 * pointer living as long as the exception.
 */
#include "Exceptions.h"

Exception::Exception(const QString& sMsg) { SetMessage(sMsg); }

void Exception::SetMessage(const QString& sMsg) {
  sMessage = sMsg;
  xWhat = sMsg.toUtf8();
}

void Abort() { throw EAbort(); }

QString sExceptionMessageF(const std::exception& e) {
  if (auto pOwn = dynamic_cast<const Exception*>(&e)) return pOwn->Message();
  return QString::fromUtf8(e.what());
}

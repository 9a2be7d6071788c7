#include "KxFileWrite.h"
#include "KxConsole.h"

QString sCsvFieldF(const QString& s, QChar cSeparator) {
  if (!s.contains(cSeparator) && !s.contains(u'"') && !s.contains(u'\n') && !s.contains(u'\r')) return s;
  return u'"' + QString(s).replace(u'"', QStringLiteral("\"\"")) + u'"';
}

void FileWriteP(const QString& sFile, const std::function<void(QSaveFile&)>& fnWrite) {
  QSaveFile xFile(sFile);
  if (!xFile.open(QIODevice::WriteOnly)) throw EOwnDialog(sFile + QStringLiteral(" could not be written: ") + xFile.errorString());
  fnWrite(xFile);
  if (!xFile.commit()) throw EOwnDialog(sFile + QStringLiteral(" could not be written: ") + xFile.errorString());
}

void CsvFileWriteP(const QString& sFile, const QString& sText) {
  // with a byte-order mark, as every file the program writes: spreadsheet
  // programs read non-ASCII names right only with it
  const QByteArray x = QByteArray("\xEF\xBB\xBF") + sText.toUtf8();
  FileWriteP(sFile, [&](QSaveFile& xFile) { xFile.write(x); });
}

#include "IniFile.h"
#include <QFile>
#include <QStringDecoder>

namespace {
QString sKeyF(QStringView sSection, QStringView sKey) {
  return sSection.trimmed().toString().toLower() + u'\n' + sKey.trimmed().toString().toLower();
}

bool fBlankF(QChar c) { return c == u' ' || c == u'\t'; }

QStringView sTrimBlanksF(QStringView s) {
  while (!s.isEmpty() && fBlankF(s.front())) s = s.sliced(1);
  while (!s.isEmpty() && fBlankF(s.back())) s.chop(1);
  return s;
}

// The file's bytes as text, or an error: a byte-order mark chooses UTF-8 or
// UTF-16; without one the file must be valid UTF-8 (no guessing of a legacy
// code page, which would turn a path into another path).
bool fDecodeF(const QByteArray& xBytes, QString& sText, QString& sError) {
  QStringConverter::Encoding e = QStringConverter::Utf8;
  qsizetype iSkip = 0;
  if (xBytes.startsWith("\xEF\xBB\xBF")) {
    iSkip = 3;
  } else if (xBytes.startsWith("\xFF\xFE")) {
    e = QStringConverter::Utf16LE;
    iSkip = 2;
  } else if (xBytes.startsWith("\xFE\xFF")) {
    e = QStringConverter::Utf16BE;
    iSkip = 2;
  } else if (xBytes.contains('\0')) {
    // no text of UTF-8 holds a NUL: UTF-16 saved without a byte-order mark,
    // whose ASCII letters have their zero byte after (LE) or before (BE)
    if (xBytes.size() % 2 != 0) {
      sError = QStringLiteral("not text (a NUL byte, and no UTF-16)");
      return false;
    }
    qsizetype iEven = 0, iOdd = 0;
    for (qsizetype i = 0; i < xBytes.size(); ++i) (i % 2 ? iOdd : iEven) += xBytes[i] == '\0';
    e = iOdd > iEven ? QStringConverter::Utf16LE : QStringConverter::Utf16BE;
  }
  QStringDecoder xDec(e, QStringConverter::Flag::Stateless);
  sText = xDec.decode(QByteArrayView(xBytes).sliced(iSkip));
  if (xDec.hasError()) {
    sError = e == QStringConverter::Utf8 ? QStringLiteral("not UTF-8 text") : QStringLiteral("not UTF-16 text");
    sText.clear();
    return false;
  }
  return true;
}
}  // namespace

TIniFile::TIniFile(const QString& sFileName_) : sFileName(sFileName_) {
  QFile f(sFileName);
  if (!f.exists()) return;
  if (!f.open(QIODevice::ReadOnly)) {
    sError = f.errorString();
    return;
  }
  const QByteArray xBytes = f.readAll();
  if (f.error() != QFileDevice::NoError) {
    sError = f.errorString();
    return;
  }
  QString sText;
  if (fDecodeF(xBytes, sText, sError)) ParseP(sText);
}

TIniFile::TIniFile(const QString& sFileName_, const QByteArray& xBytes) : sFileName(sFileName_) {
  QString sText;
  if (fDecodeF(xBytes, sText, sError)) ParseP(sText);
}

void TIniFile::ParseP(const QString& sText) {
  QString sSection;
  bool fInSection = false;
  // lines end in LF, CR LF, or CR alone (as older Mac programs write them)
  QString sLines = sText;
  sLines.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
  for (QStringView sLine : QStringView(sLines).split(u'\n')) {
    sLine = sTrimBlanksF(sLine);
    if (sLine.isEmpty() || sLine.front() == u';' || sLine.front() == u'#') continue;
    if (sLine.front() == u'[') {
      const qsizetype iEnd = sLine.indexOf(u']');
      fInSection = iEnd > 0;
      if (fInSection) sSection = sLine.sliced(1, iEnd - 1).toString();
      continue;
    }
    const qsizetype iEq = sLine.indexOf(u'=');
    if (!fInSection || iEq <= 0) continue;
    QStringView sValue = sTrimBlanksF(sLine.sliced(iEq + 1));
    // A value written in double quotes means the text between them.
    if (sValue.size() >= 2 && sValue.front() == u'"' && sValue.back() == u'"') sValue = sValue.sliced(1, sValue.size() - 2);
    // The first line of a key counts, as in the settings files of other desktops.
    const QString sKey = sKeyF(sSection, sLine.first(iEq));
    if (!xValues.contains(sKey)) xValues.insert(sKey, sValue.toString());
  }
}

QString TIniFile::ReadString(const QString& sSection, const QString& sKey, const QString& sDefault) const {
  const auto it = xValues.constFind(sKeyF(sSection, sKey));
  return it == xValues.cend() ? sDefault : *it;
}

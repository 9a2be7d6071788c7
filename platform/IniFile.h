#pragma once
// A settings file read only: [Section] and Key=Value lines. Section and key
// names are matched without regard to letter case; a value is the text after
// the first "=" to the end of the line, with blanks trimmed at both ends and
// nothing else changed (";", "," and "\" are part of it, so a path reads as
// written). UTF-8 with or without a byte-order mark, or UTF-16 with or
// without one (a file with NUL bytes is no UTF-8); lines end in LF, CR LF or CR.
// A missing file, section or key reads as the default; a file that exists
// but cannot be read reads as the default too, and Error() says why.
#include <QHash>
#include <QString>

class TIniFile {
public:
  explicit TIniFile(const QString& sFileName);
  // The same of bytes already read (as the file sFileName holds them).
  TIniFile(const QString& sFileName, const QByteArray& xBytes);
  QString ReadString(const QString& sSection, const QString& sKey, const QString& sDefault = {}) const;
  const QString& FileName() const { return sFileName; }
  // Empty when the file was read or does not exist.
  const QString& Error() const { return sError; }

private:
  void ParseP(const QString& sText);

  QString sFileName;
  QString sError;
  QHash<QString, QString> xValues;  // "section\nkey" in lower case -> value
};

#include "IniFile.h"
#include <QStringList>

TIniFile::TIniFile(const QString& sFileName_) : sFileName(sFileName_), xSettings(sFileName_, QSettings::IniFormat) {}

QString TIniFile::ReadString(const QString& sSection, const QString& sKey, const QString& sDefault) const {
  const QVariant v = xSettings.value(sSection + u'/' + sKey);
  if (!v.isValid()) return sDefault;
  // An unquoted value with commas comes back as a list; the file meant one text.
  if (v.typeId() == QMetaType::QStringList) return v.toStringList().join(u',');
  return v.toString();
}

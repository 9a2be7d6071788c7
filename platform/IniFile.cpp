#include "IniFile.h"
#include <QStringList>

TIniFile::TIniFile(const QString& sFileName_) : sFileName(sFileName_), xSettings(sFileName_, QSettings::IniFormat) {}

QString TIniFile::ReadString(const QString& sSection, const QString& sKey, const QString& sDefault) const {
  // section and key names are read without regard to letter case, as the
  // settings files of this format are everywhere else
  QString sPath = sSection + u'/' + sKey;
  if (!xSettings.contains(sPath))
    for (const QString& s : xSettings.allKeys())
      if (s.compare(sPath, Qt::CaseInsensitive) == 0) {
        sPath = s;
        break;
      }
  const QVariant v = xSettings.value(sPath);
  if (!v.isValid()) return sDefault;
  // An unquoted value with commas comes back as a list; the file meant one text.
  if (v.typeId() == QMetaType::QStringList) return v.toStringList().join(u',');
  return v.toString();
}

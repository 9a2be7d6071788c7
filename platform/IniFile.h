#pragma once
// A settings file read only: [Section] and Key=Value lines. A missing file,
// section or key reads as the default.
#include <QSettings>
#include <QString>

class TIniFile {
public:
  explicit TIniFile(const QString& sFileName);
  QString ReadString(const QString& sSection, const QString& sKey, const QString& sDefault = {}) const;
  const QString& FileName() const { return sFileName; }

private:
  QString sFileName;
  QSettings xSettings;
};

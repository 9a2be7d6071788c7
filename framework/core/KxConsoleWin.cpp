/*
 * Turns the four version numbers from ExecutableVersion, always called with an empty path, into a
 * short or a worded version text. It also supplies the user name with a fallback and the shared
 * application folder path.
 */
#include "KxConsoleWin.h"
#include "SysServices.h"
#include <QStringList>

bool fFileVersionF(const QString& sPath, std::array<quint16, 4>& aVersion) { return ExecutableVersion(sPath, aVersion); }

QString sVersionTextF(bool fHasVersion, const std::array<quint16, 4>& aVersion) {
  if (!fHasVersion) return QStringLiteral("V????");
  bool fShort = true;
  QStringList xParts;
  for (quint16 w : aVersion) {
    fShort = fShort && w <= 9;
    xParts << QString::number(w);
  }
  return u'V' + xParts.join(fShort ? QString() : QStringLiteral("."));
}

QString sVersionWordsF() {
  std::array<quint16, 4> a{};
  if (!fFileVersionF(QString(), a)) return QStringLiteral("Version not known");
  // Only the first three numbers are shown; the fourth is dropped.
  return QStringLiteral("Version %1.%2.%3").arg(a[0]).arg(a[1]).arg(a[2]);
}

QString sVersionF() {
  std::array<quint16, 4> a{};
  bool f = fFileVersionF(QString(), a);
  return sVersionTextF(f, a);
}

QString sUserNameF() {
  QString s = CurrentUserName();
  return s.isEmpty() ? QStringLiteral("?") : s;
}

QString sSharedAppDirF(const QString& sApp) { return SharedDocumentsDir() + QStringLiteral("/Brellwick/") + sApp; }

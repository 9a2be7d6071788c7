/*
 * Answers questions about the system through Qt's standard paths, the passwd database and the
 * running executable.
 */
#include "SysServices.h"
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <pwd.h>
#include <unistd.h>

QString SharedDocumentsDir() { return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation); }

QString UserDocumentsDir() { return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation); }

QString CurrentUserName() {
  // Uses the effective user's entry, cut to 255 characters.
  if (const passwd* pw = getpwuid(geteuid()); pw && pw->pw_name) return QString::fromLocal8Bit(pw->pw_name).left(255);
  return {};
}

QString ExecutablePath() {
  if (QCoreApplication::instance()) return QCoreApplication::applicationFilePath();
  // Used before the application object exists.
  return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

bool ExecutableVersion(const QString& sPath, std::array<quint16, 4>& aVersion) {
  // An empty path means this executable; any other file gives false.
  if (!sPath.isEmpty() && QFileInfo(sPath).canonicalFilePath() != QFileInfo(ExecutablePath()).canonicalFilePath())
    return false;
  aVersion = {QVN_VERSION_MAJOR, QVN_VERSION_MINOR, QVN_VERSION_PATCH, QVN_VERSION_TWEAK};
  return true;
}

// An empty name gives false; a folder that already exists counts as success.
bool ForceDirectories(const QString& sDir) { return !sDir.isEmpty() && QDir().mkpath(sDir); }

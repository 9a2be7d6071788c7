#pragma once
// Operating-system services: known folders, the user's name, the running
// executable and its version.
#include <QString>
#include <array>

QString SharedDocumentsDir();  // $XDG_DATA_HOME (usually ~/.local/share)
QString UserDocumentsDir();
QString CurrentUserName();  // empty when it cannot be read
QString ExecutablePath();
// The version compiled into the running executable; other files carry none.
bool ExecutableVersion(const QString& sPath, std::array<quint16, 4>& aVersion);
// Creates the folder with all missing parents; false when that fails.
bool ForceDirectories(const QString& sDir);

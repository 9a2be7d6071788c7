#pragma once
// Version text of the running executable and the operating-system user name.
#include <QString>
#include <array>

bool fFileVersionF(const QString& sPath, std::array<quint16, 4>& aVersion);
// "V" + the four numbers: run together when all are single digits (V1000),
// dotted otherwise (V1.0.12.3); "V????" without a version.
QString sVersionTextF(bool fHasVersion, const std::array<quint16, 4>& aVersion);
QString sVersionF();
// The version as people read it: "Version 1.0.0".
QString sVersionWordsF();
QString sUserNameF();  // "?" when it cannot be read
// The shared documents folder + "/Brellwick/" + sApp: where the settings
// file, the database and the log file live by default.
QString sSharedAppDirF(const QString& sApp = QStringLiteral("Quorvane"));

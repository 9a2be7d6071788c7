#pragma once
// Files the program writes for the user: whole or not at all, and CSV as
// spreadsheet programs read it.
#include <QSaveFile>
#include <QString>
#include <functional>

// A CSV field, quoted where it holds a comma, a quote or a line end.
QString sCsvFieldF(const QString& s, QChar cSeparator = u',');
// Writes a file whole or not at all (the old one stays until the new one is
// complete); a failure is an EOwnDialog naming the file and the reason.
void FileWriteP(const QString& sFile, const std::function<void(QSaveFile&)>& fnWrite);
// A CSV text as UTF-8 with a byte-order mark.
void CsvFileWriteP(const QString& sFile, const QString& sText);

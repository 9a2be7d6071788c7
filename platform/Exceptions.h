#pragma once
// Root of every exception the program raises itself, plus the few kinds the
// platform layer raises (conversion, database, the silent abort).
#include <QByteArray>
#include <QString>
#include <exception>

class Exception : public std::exception {
public:
  explicit Exception(const QString& sMsg = {});
  const QString& Message() const noexcept { return sMessage; }
  const char* what() const noexcept override { return xWhat.constData(); }

protected:
  void SetMessage(const QString& sMsg);

private:
  QString sMessage;
  QByteArray xWhat;
};

// A text that cannot be turned into a number or date, or a format whose
// placeholders do not fit its arguments.
class EConvertError : public Exception {
public:
  using Exception::Exception;
};

// A file or folder that cannot be created, opened, locked or written.
class EFileError : public Exception {
public:
  using Exception::Exception;
};

// Ends the current handler without any report; the guard drops it silently.
class EAbort : public Exception {
public:
  EAbort() : Exception(QStringLiteral("Operation aborted")) {}
};

[[noreturn]] void Abort();

// The message of any std::exception as text (our own kinds keep theirs as QString).
QString sExceptionMessageF(const std::exception& e);

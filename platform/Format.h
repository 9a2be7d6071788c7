#pragma once
// Formatting with typed arguments: "%s %d %u %x %g %f %e %n %.2f %-8s %5d %%".
// The format text is never handed to the C library, so untrusted format
// texts are safe; a placeholder whose argument is missing or of another type
// raises EConvertError.
#include "FormatSettings.h"
#include <QList>
#include <QString>
#include <initializer_list>
#include <variant>

class TFmtArg {
public:
  TFmtArg(int i) : v(static_cast<qint64>(i)) {}
  TFmtArg(unsigned u) : v(static_cast<qint64>(u)) {}
  TFmtArg(long i) : v(static_cast<qint64>(i)) {}
  TFmtArg(long long i) : v(static_cast<qint64>(i)) {}
  TFmtArg(double d) : v(d) {}
  TFmtArg(const QString& s) : v(s) {}
  TFmtArg(const char* s) : v(QString::fromUtf8(s)) {}
  TFmtArg(QStringView s) : v(s.toString()) {}

  bool IsInt() const { return std::holds_alternative<qint64>(v); }
  bool IsFloat() const { return std::holds_alternative<double>(v); }
  bool IsText() const { return std::holds_alternative<QString>(v); }
  qint64 Int() const { return std::get<qint64>(v); }
  double Float() const { return std::get<double>(v); }
  const QString& Text() const { return std::get<QString>(v); }

private:
  std::variant<qint64, double, QString> v;
};

using TFmtArgs = QList<TFmtArg>;

QString Format(const QString& sFmt, const TFmtArgs& xArgs, const TFormatSettings& fs = FormatSettings());

// Shortest general form with up to 15 significant digits ("123.45", "1E20").
QString FloatToStr(double d, const TFormatSettings& fs = FormatSettings());

// Picture formats: '0' digit, '#' optional digit, '.' decimal point, ','
// thousands grouping, up to three sections "pos;neg;zero", quoted literals.
QString FormatFloat(const QString& sFmt, double d, const TFormatSettings& fs = FormatSettings());

// Text to number under the given settings (decimal separator of the record);
// raises EConvertError for anything that is not a complete number.
double StrToFloat(const QString& s, const TFormatSettings& fs = FormatSettings());

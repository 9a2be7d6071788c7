// Formatting with typed arguments, its never-failing wrapper, exception
// messages built from formats, and picture formats for numbers.
#include "TestBase.h"
#include <QDir>

// fs is a copy of xFsFixed, so the results do not depend on the machine's locale. numbersInFormat
// copies it again to change the decimal separator.
class TestFormat : public QObject {
  Q_OBJECT
  TFormatSettings fs = xFsFixed;
private slots:
  void format_data() {
    QTest::addColumn<QString>("fmt");
    QTest::addColumn<QString>("text");
    QTest::newRow("s") << "rate [%s] not found (get)" << "rate [DE0001] not found (get)";
    QTest::newRow("d") << "rate [%s]: %d values" << "rate [DE0001]: 12 values";
    QTest::newRow("percent") << "100%% %s" << "100% DE0001";
    QTest::newRow("width") << "[%5d|%-5d]" << "[   12|12   ]";
    // The number before ':' picks an argument by position: 1 is 12 and 0 is "DE0001".
    QTest::newRow("index") << "%1:d-%0:s" << "12-DE0001";
  }
  void format() {
    QFETCH(QString, fmt);
    QFETCH(QString, text);
    TFmtArgs xArgs{QString("DE0001"), 12};
    // The rows that start with '[' need two numbers, so their arguments are replaced by {12, 12}.
    if (fmt.startsWith("[")) xArgs = {12, 12};
    QCOMPARE(Format(fmt, xArgs, fs), text);
  }

  // '*' takes a width, precision or index from the arguments, in order
  void starForms_data() {
    QTest::addColumn<QString>("fmt");
    QTest::addColumn<QVariantList>("args");
    QTest::addColumn<QString>("text");
    QTest::newRow("width") << "%*d" << QVariantList{5, 42} << "   42";
    QTest::newRow("width, then the next argument") << "%*d|%d" << QVariantList{5, 42, 7} << "   42|7";
    QTest::newRow("left aligned") << "%-*d|" << QVariantList{4, 7} << "7   |";
    QTest::newRow("precision") << "%.*f" << QVariantList{1, 2.25} << "2.3";
    QTest::newRow("width and precision") << "%*.*f" << QVariantList{8, 2, 3.14159} << "    3.14";
    QTest::newRow("text width") << "[%*s]" << QVariantList{4, "ab"} << "[  ab]";
    // The index is taken from the arguments: 2 selects 42.
    QTest::newRow("index from the arguments") << "%*:d" << QVariantList{2, 9, 42} << "42";
    // Index 1 selects the argument 3 as the width, and the value is the next argument, 8, giving "
    // 8".
    QTest::newRow("index, then width") << "%1:*d" << QVariantList{0, 3, 8} << "  8";
    // A plain "%d" continues after the last index used. After %0 that is argument 1, so 6 is
    // printed twice.
    QTest::newRow("numbered indexes") << "%1:d %0:d %d" << QVariantList{5, 6} << "6 5 6";
  }
  void starForms() {
    QFETCH(QString, fmt);
    QFETCH(QVariantList, args);
    QFETCH(QString, text);
    TFmtArgs xArgs;
    // Each argument is passed on by its QVariant type: ints, doubles, and anything else as text.
    for (const QVariant& v : args)
      if (v.typeId() == QMetaType::Int)
        xArgs.push_back(v.toInt());
      else if (v.typeId() == QMetaType::Double)
        xArgs.push_back(v.toDouble());
      else
        xArgs.push_back(v.toString());
    QCOMPARE(Format(fmt, xArgs, fs), text);
  }

  void numbersInFormat() {
    QCOMPARE(Format("%g", {123.45}, fs), QString("123.45"));
    // %g prints the nearest short decimal, 0.3, not the binary value of 0.1 + 0.2.
    QCOMPARE(Format("%g", {0.1 + 0.2}, fs), QString("0.3"));
    QCOMPARE(Format("%g", {1e20}, fs), QString("1E20"));
    QCOMPARE(Format("%f", {2.5}, fs), QString("2.50"));
    QCOMPARE(Format("%.3f", {-1.0005}, fs), QString("-1.001"));
    // -0.2 rounded to no places prints "0", with no minus sign.
    QCOMPARE(Format("%.0f", {-0.2}, fs), QString("0"));
    QCOMPARE(Format("%x", {255}, fs), QString("FF"));
    // A precision on %d pads the digits after the sign to four places.
    QCOMPARE(Format("%.4d", {-7}, fs), QString("-0007"));
    QCOMPARE(Format("%.2s", {QString("abc")}, fs), QString("ab"));
    QCOMPARE(Format("%n", {1234567.891}, fs), QString("1,234,567.89"));
    TFormatSettings fsComma = fs;
    fsComma.DecimalSeparator = u',';
    QCOMPARE(Format("%g", {1.5}, fsComma), QString("1,5"));
  }

  // Every row must make Format raise EConvertError, while sFormatF returns the format text
  // followed by " (" … ")" instead. Arguments: 0 is "x", 1 is 5.
  void mismatches_data() {
    QTest::addColumn<QString>("fmt");
    QTest::newRow("d with text") << "%d";
    QTest::newRow("s with number") << "%1:s";
    QTest::newRow("too few") << "%d %d %d";
    QTest::newRow("unknown type") << "%q";
    QTest::newRow("dangling") << "abc %";
    QTest::newRow("dangling width") << "%5";
    QTest::newRow("f with int") << "%1:f";
    QTest::newRow("huge width") << "%99999999999d";
  }
  void mismatches() {
    QFETCH(QString, fmt);
    const TFmtArgs xArgs{QString("x"), 5};
    // The width is applied to the integer argument 1, so only the width can fail. The output stays
    // under 100000 characters.
    if (fmt == "%99999999999d") {
      // width is capped: never an allocation of billions of blanks
      QVERIFY(Format("%1:99999999999d", xArgs, fs).size() <= 100000);
      return;
    }
    QVERIFY_THROWS_EXCEPTION(EConvertError, Format(fmt, xArgs, fs));
    const QString s = sFormatF(fmt, xArgs);
    QVERIFY2(s.startsWith(fmt + " ("), qPrintable(s));
    QVERIFY(s.endsWith(")"));
  }

  void fuzzRegressions() {
    // format texts the fuzzer once crashed the formatter with
    const QDir xDir(QStringLiteral(QVN_SOURCE_DIR "/tests/fuzz/regressions-format"));
    const QStringList xFiles = xDir.entryList(QDir::Files);
    QVERIFY(!xFiles.isEmpty());
    for (const QString& sFile : xFiles) {
      QFile f(xDir.filePath(sFile));
      QVERIFY(f.open(QIODevice::ReadOnly));
      const QString sFmt = QString::fromUtf8(f.readAll());
      // sFormatF must return a non-null text for each saved format, against a mix of text, integer
      // and float arguments.
      QVERIFY(!sFormatF(sFmt, {QStringLiteral("text"), 42, 0.5, -7, 1e300}).isNull());
    }
    // A negative index taken from the arguments gives the error form, not a crash.
    QVERIFY(sFormatF("%*:d", {-7, 1}).startsWith("%*:d ("));  // a negative index from the arguments
  }

  void ownExceptions() {
    TLogScope xLog;
    // With no language set, a message is kept as given and each text that is not translated is
    // logged once, with subject 0 and level 2.
    LangSetP(nullptr);
    EOwnNonFatal e1("Datei fehlt");
    QCOMPARE(e1.Message(), QString("Datei fehlt"));
    QCOMPARE(xLog.xCapture.Texts(), QStringList{"Translate skiped for [Datei fehlt]"});
    QCOMPARE(xLog.xCapture.xLines[0].iSubject, 0);
    QCOMPARE(xLog.xCapture.xLines[0].iLevel, 2);

    LangSetP(std::make_shared<TLangDummy>());
    xLog.xCapture.xLines.clear();
    // "%d" with a text argument does not raise here. The message becomes the format followed by "
    // (", and nothing is logged.
    EOwnDialog e2("Wert %d ist falsch", {QString("abc")});
    QVERIFY(e2.Message().startsWith("Wert %d ist falsch ("));
    QVERIFY(xLog.xCapture.xLines.empty());
    EOwnUnexpected e3("rate %s: %d", {QString("X"), 3});
    QCOMPARE(e3.Message(), QString("rate X: 3"));
    // TLangDummy returns its text unchanged.
    QCOMPARE(TLangDummy().sTxtF(sResUnexpectedState), sResUnexpectedState);
  }

  void assertions() {
    TLogScope xLog;
    LangSetP(nullptr);
    // A true condition neither raises nor logs anything.
    AssertP(true, "Design connection");
    QVERIFY(xLog.xCapture.xLines.empty());
    try {
      AssertP(false, "Design connection");
      QFAIL("no exception");
    } catch (const EOwnUnexpected& e) {
      QCOMPARE(e.Message(), QString("Unerwarteter Programmzustand: Design connection"));
    }
    // With no language set, building the message logs three "Translate skiped" lines. The dummy
    // language is restored afterwards for the tests that follow.
    QCOMPARE(xLog.xCapture.xLines.size(), size_t(3));
    for (const auto& l : xLog.xCapture.xLines) QVERIFY(l.sText.startsWith("Translate skiped for ["));
    LangSetP(std::make_shared<TLangDummy>());
  }

  void formatFloat_data() {
    QTest::addColumn<QString>("fmt");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("0.## whole") << "0.##" << 12.5 << "12.5";
    QTest::newRow("0.## round") << "0.##" << 12.3456 << "12.35";
    QTest::newRow("0.## int") << "0.##" << 7.0 << "7";
    QTest::newRow("0.## neg") << "0.##" << -3.1 << "-3.1";
    QTest::newRow("0.## small") << "0.##" << 0.004 << "0";
    // "+0;-0" has a section for positive values and one for negative values. 12.6 rounds to 13 and
    // is written with a plus sign.
    QTest::newRow("sign up") << "+0;-0" << 12.6 << "+13";
    QTest::newRow("sign down") << "+0;-0" << 12.4 << "+12";
    // 0.4 is positive and takes the "+0" section even though it rounds to 0.
    QTest::newRow("sign zero from above") << "+0;-0" << 0.4 << "+0";
    QTest::newRow("sign negative") << "+0;-0" << -25.0 << "-25";
    QTest::newRow("grouping") << "#,##0.00" << 1234567.891 << "1,234,567.89";
    QTest::newRow("literal") << "0.0 \"EUR\"" << 2.25 << "2.3 EUR";
    // 9.995 rounds up to 10.00, one whole digit more than the value had.
    QTest::newRow("carry into a new digit") << "0.00" << 9.995 << "10.00";
    // -0.001 rounds to zero and is printed without a sign.
    QTest::newRow("tiny negative has no sign") << "0.##" << -0.001 << "0";
    // A '#' whole place leaves out the leading zero.
    QTest::newRow("no whole places") << "#.##" << 0.5 << ".5";
    QTest::newRow("whole places") << "000" << 7.0 << "007";
    QTest::newRow("large, grouped") << "#,##0" << 1e15 << "1,000,000,000,000,000";
    QTest::newRow("negative section") << "0.0;(0.0)" << -2.5 << "(2.5)";
    // The third section is used only for exactly zero.
    QTest::newRow("zero section") << "+0;-0;'flat'" << 0.0 << "flat";
    QTest::newRow("zero section, places") << "0.00;-0.00;0" << 0.0 << "0";
    // A semicolon inside quotes is literal text, not a section separator.
    QTest::newRow("quoted semicolon") << "0 'a;b'" << 5.0 << "5 a;b";
  }
  void formatFloat() {
    QFETCH(QString, fmt);
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(FormatFloat(fmt, value, fs), text);
  }
};

QVN_TEST_MAIN(TestFormat)
#include "tst_format.moc"

// The shipped catalogue: real ISINs with valid check digits, descriptions
// that fit the column, and a database built from it.
#include "DbTestUtil.h"
#include "TestBase.h"
#include <QSet>

namespace {
// Applies the ISIN check-digit rule: each of the first 11 characters becomes digits (a digit
// stays, a letter becomes its alphabet index plus 10, so 'U' gives 30 and 'S' gives 28), a Luhn
// sum runs over that digit string, and the result must equal the twelfth character. Lower-case
// letters fail the upper-case test on the first two characters.
bool fIsinValidF(const QString& s) {
  if (s.size() != 12 || !s[0].isUpper() || !s[1].isUpper() || !s[11].isDigit()) return false;
  QString sDigits;
  for (int i = 0; i < 11; ++i) {
    const QChar c = s[i];
    if (c.isDigit())
      sDigits += c;
    else if (c >= u'A' && c <= u'Z')
      sDigits += QString::number(c.unicode() - u'A' + 10);
    else
      return false;
  }
  int iSum = 0;
  for (int i = 0; i < sDigits.size(); ++i) {
    int d = sDigits[sDigits.size() - 1 - i].digitValue();
    // Doubling starts at the rightmost expanded digit, the one just left of the check digit, and
    // then takes every second digit; a doubled value above 9 loses 9, so 7 becomes 14 and then 5.
    if (i % 2 == 0) d = d * 2 > 9 ? d * 2 - 9 : d * 2;
    iSum += d;
  }
  // The outer modulo maps a sum that is already a multiple of 10 to check digit 0 instead of 10; a
  // sum of 43 needs 7.
  return (10 - iSum % 10) % 10 == s[11].digitValue();
}
}  // namespace

class TestCatalogue : public QObject {
  Q_OBJECT
private slots:
  void isinCheck() {
    QVERIFY(fIsinValidF("US0378331005"));
    QVERIFY(!fIsinValidF("US0378331006"));
    QVERIFY(!fIsinValidF("us0378331005"));
  }

  void sourceData() {
    QFile f(sResourceF("catalogue.csv"));
    QVERIFY(f.open(QIODevice::ReadOnly | QIODevice::Text));
    // SkipEmptyParts drops the empty piece after a trailing newline, so every remaining line must
    // have six fields.
    const QStringList xLines = QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(xLines[0], QString("ISIN;Description;Symbol;Market;Currency;Sector"));
    QSet<QString> xSeen;
    int iNoSymbol = 0;
    for (const QString& l : xLines.mid(1)) {
      const QStringList x = l.split(';');
      QCOMPARE(x.size(), 6);
      QVERIFY2(fIsinValidF(x[0]), qPrintable(l));
      QVERIFY2(!xSeen.contains(x[0]), qPrintable(l));
      xSeen << x[0];
      QVERIFY2(!x[1].isEmpty() && x[1].size() <= 45, qPrintable(l));
      // Symbol may be empty (counted below) but the currency column always holds exactly one
      // character.
      QVERIFY(x[2].size() <= 12 && x[3].size() <= 5 && x[4].size() == 1);
      if (x[2].isEmpty()) ++iNoSymbol;
    }
    QVERIFY(xSeen.size() >= 150);
    QVERIFY(iNoSymbol >= 30);
  }

  void builtDatabase() {
    const QString sPath = QStringLiteral(QVN_BUILD_DIR "/Quorvane.db3");
    QVERIFY(QFile::exists(sPath));
    QVERIFY(ScalarOnF(sPath, "select count(*) from Rate").toInt() >= 150);
    QCOMPARE(ScalarOnF(sPath, "select Rate from Rate where ISIN = 'DE0007164600'").isNull(), false);
    // The built database ships the catalogue only, with no closes.
    QCOMPARE(ScalarOnF(sPath, "select count(*) from RateValue").toInt(), 0);
    QCOMPARE(ScalarOnF(sPath, "pragma integrity_check").toString(), QString("ok"));
  }
};

QVN_TEST_MAIN(TestCatalogue)
#include "tst_catalogue.moc"

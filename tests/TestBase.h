/*
 * Builds each suite's main around a throwaway data folder, and records log lines and error boxes
 * so that tests can check them.
 */
#pragma once
// Shared by every suite: a temporary XDG_DATA_HOME, the application object,
// a log sink that records what it receives, and recorded error boxes.
#include "Application.h"
#include "KxConsole.h"
#include "KxLang.h"
#include "KxLog.h"
#include <QStringList>
#include <QTemporaryDir>
#include <QtTest>

struct TLogLine {
  QString sText;
  int iSubject;
  int iLevel;
  TLogOptionSet seLos;
};

class TLogCapture : public IKxLog {
public:
  // Every line is kept, whatever its subject or level; ShowP does nothing.
  void DoLogP(const QString& sIn, int iIdxLs, int iLogLevel, TLogOptionSet seLos, QObject*) override {
    xLines.push_back({sIn, iIdxLs, iLogLevel, seLos});
  }
  void ShowP() override {}
  QStringList Texts() const {
    QStringList x;
    for (const auto& l : xLines) x << l.sText;
    return x;
  }
  bool Contains(const QString& s) const { return Texts().contains(s); }
  // Returns the first line whose text starts with sStart, or -1 when none does.
  int IndexOf(const QString& sStart) const {
    for (int i = 0; i < static_cast<int>(xLines.size()); ++i)
      if (xLines[i].sText.startsWith(sStart)) return i;
    return -1;
  }
  std::vector<TLogLine> xLines;
};

// Installs a capture sink for the lifetime of the object.
class TLogScope {
public:
  TLogScope() { LogSinkSetP(&xCapture); }
  // Clears the sink so that nothing logs into the capture once it is destroyed.
  ~TLogScope() { LogSinkSetP(nullptr); }
  TLogCapture xCapture;
};

inline QStringList& ErrorBoxes() {
  // A function-local static, so the error-box hook and the tests share one list.
  static QStringList x;
  return x;
}

inline QString sTestDataHomeF() { return qEnvironmentVariable("XDG_DATA_HOME"); }

// XDG_DATA_HOME is set before the application object is made, so standard paths point into the
// temporary folder. The folder is declared first, so it outlives everything else. The sink,
// language and components are released before the application object goes.
#define QVN_TEST_MAIN(TestObject)                                                          \
  int main(int argc, char** argv) {                                                        \
    QTemporaryDir xDataHome;                                                               \
    qputenv("XDG_DATA_HOME", xDataHome.path().toUtf8());                                   \
    KxConsoleInitP({QStringLiteral("test")});                                              \
    TApplication xApp(argc, argv);                                                         \
    xApp.SetTitle(QStringLiteral("Quorvane"));                                             \
    TApplication::SetErrorBoxHook([](const QString& s) { ErrorBoxes() << s; });            \
    TestObject xTest;                                                                      \
    QTEST_SET_MAIN_SOURCE_PATH                                                             \
    int iRc = QTest::qExec(&xTest, argc, argv);                                            \
    LogSinkSetP(nullptr);                                                                  \
    LangSetP(nullptr);                                                                     \
    xApp.FreeComponents();                                                                 \
    return iRc;                                                                            \
  }

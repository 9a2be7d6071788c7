#pragma once
// Staged start-up: a 1 ms timer raises a level from 1 to 20 and runs the
// hook of each level; then the essential objects are checked and the main
// loop runs. Also the application's exception policy and the fan-out of
// notifications to all framework windows.
#include "KxDlg.h"
#include "KxFm.h"
#include <QPointer>

enum TKxInitState : quint8 { isPre, isInit, isRunning, isShutdown, isDown };

class TfmKxInitGui : public TfmKxFm {
  Q_OBJECT
public:
  explicit TfmKxInitGui(QWidget* xOwner = nullptr);
  ~TfmKxInitGui() override;

  void FormCreate() override;
  void RunP();
  void NotifyP(TNotifyData* xNd);  // takes ownership
  void ApplicationOnException(QObject* xSender, const std::exception& e);

  // Requests a window of class T into pRef (created with the other requested
  // windows at level 17) and describes the step.
  template <class T>
  void FormCreateDescP(T*& pRef) {
    if (auto xApp = TApplication::Instance())
      xApp->RequestForm([&pRef]() -> QWidget* {
        pRef = TfmKxFm::Create<T>(nullptr);
        return pRef;
      });
    SetDesc(QStringLiteral("Init ") + sComponentNameTailF(pRef));
  }

  int Level() const { return iLevel; }
  const QString& Desc() const { return sDesc; }
  TKxInitState State() const { return xState; }
  bool ShowAllExceptions() const { return fShowAllExceptions; }

  QTimer* tmShutdown;
  TfmKxDlgAboutClass xAboutClass;  // set at level 13

protected:
  virtual void GlobalsCheckP();
  virtual void ResourcesInitP();
  virtual void LogInitP() {}
  virtual void StartInitP();
  virtual void LoggingInitP();
  virtual void LangInitP();
  virtual void AboutInitP();
  virtual void MainFormInitP() {}
  virtual void FormsCreateP();
  virtual void DbInitP() {}
  virtual void MainShowP();
  virtual void LevelStepP();
  virtual void SetLevel(int i) { iLevel = i; }
  virtual void SetDesc(const QString& s);
  virtual void ShutdownP();
  void tmInitTimer() override;

  // The references checked before the main loop, and the one main window.
  virtual QWidget* xMainF() const { return nullptr; }
  virtual QObject* xResF() const;

  bool fShowAllExceptions = false;
  int iLevel = 0;
  int iLevelMax = 20;
  QString sDesc;
  TKxInitState xState = isPre;

private:
  void LevelHookP(int iLvl);
};

// The staged-initialization form of the run (the boot form), or null.
TfmKxInitGui* xInitGuiF();

// Ends the process at once; the log file has already been written line by line.
[[noreturn]] void ProgramHaltP(int iExitCode);

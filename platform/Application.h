#pragma once
// The application object: owner of the process-wide windows in creation
// order, the message loop, deferred window creation and the exception event.
// Every call from Qt into program code runs inside Guard(), and notify() is
// the last net, so no exception ever crosses a Qt frame.
#include "Exceptions.h"
#include <QApplication>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <type_traits>
#include <vector>

class TApplication : public QApplication {
  Q_OBJECT
public:
  using TExceptionHandler = std::function<void(QObject* xSender, const std::exception& e)>;
  using TErrorBoxHook = std::function<void(const QString& sMsg)>;

  TApplication(int& argc, char** argv);
  ~TApplication() override;
  static TApplication* Instance();

  bool notify(QObject* xReceiver, QEvent* xEvent) override;

  // Components owned by the application, freed in reverse order at the end.
  void AddComponent(QObject* x);
  QList<QObject*> Components() const;
  void FreeComponents();

  void ProcessMessages();
  // Handles what is pending, waiting for at least one event when none is.
  void HandleMessage();
  void Terminate();
  bool Terminated() const { return fTerminated; }
  bool MainLoopRunning() const { return fMainLoopRunning; }
  int Run();

  QWidget* MainForm() const { return xMainForm; }
  void SetMainForm(QWidget* x) { xMainForm = x; }
  const QString& Title() const { return sTitle; }
  void SetTitle(const QString& s) { sTitle = s; }

  // Windows requested before the start-up has finished are created together
  // by CreateRequestedForms; the first becomes the main form and is shown.
  void RequestForm(std::function<QWidget*()> fnCreate);
  void CreateRequestedForms();

  // SIGTERM, SIGINT and SIGHUP close the main form, as if the user closed
  // it: the run ends normally and nothing is left half-written.
  void CloseMainFormOnSignals();

  void SetOnException(TExceptionHandler fn) { tOnException = std::move(fn); }
  // The exception event: the installed handler, or the default report.
  void HandleException(QObject* xSender, const std::exception& e);

  // A modal error box; tests and headless runs replace it.
  static void ShowErrorBox(const QString& sMsg);
  static void SetErrorBoxHook(TErrorBoxHook fn);
  // A question with two answers, as buttons sYes and sNo: true for sYes. An
  // error shows as such (a failure to retry or to quit on). Where nobody
  // could answer (offscreen) the message goes to standard error and the
  // answer is sNo; tests answer through the hook.
  static bool fAskF(const QString& sMsg, const QString& sYes, const QString& sNo, bool fError = false);
  static void SetAskHook(std::function<bool(const QString&)> fn);

  // The process's exit status once the run has ended (0 unless set).
  int ExitCode() const { return iExitCode; }
  void SetExitCode(int i) { iExitCode = i; }

signals:
  // At the first pass of the main loop: work that waits for the loop can
  // start then instead of at its next timer tick.
  void MainLoopStarted();

private:
  std::vector<QPointer<QObject>> xComponents;
  std::vector<std::function<QWidget*()>> xRequested;
  QPointer<QWidget> xMainForm;
  QString sTitle;
  TExceptionHandler tOnException;
  bool fTerminated = false;
  bool fMainLoopRunning = false;
  int iExitCode = 0;
};

// Reports an exception that reached a boundary to Qt: the application's
// exception event when there is one, standard error otherwise. Never throws.
void ReportException(QObject* xSender, const std::exception& e) noexcept;

template <class F>
void Guard(QObject* xSender, F&& fn) noexcept {
  try {
    fn();
  } catch (const EAbort&) {
  } catch (const std::exception& e) {
    ReportException(xSender, e);
  } catch (...) {
    ReportException(xSender, Exception(QStringLiteral("Unknown exception")));
  }
}

// Calls a handler that takes nothing from a slot that received arguments.
template <class F, class... A>
void CallWithoutArgsP(const F& fn, A&&...) {
  fn();
}

// Wraps a handler for connect(): the slot runs inside Guard(). A handler
// that takes no arguments may be connected to a signal that has some.
template <class F>
auto Guarded(QObject* xSender, F fn) {
  return [xSender, fn](auto&&... args)
             requires(std::is_invocable_v<const F&, decltype(args)...> || std::is_invocable_v<const F&>)
  {
    if constexpr (std::is_invocable_v<const F&, decltype(args)...>)
      Guard(xSender, [&] { fn(std::forward<decltype(args)>(args)...); });
    else
      Guard(xSender, [&] { CallWithoutArgsP(fn, args...); });
  };
}

/*
 * Implements the application object around QApplication. notify catches any exception that escapes
 * event delivery and routes it through ReportException and HandleException, which uses the
 * installed handler or falls back to an error box. Components are freed newest first, and Run
 * drives the event loop while tracking whether the application has ended. Forms can be queued and
 * created together, and a socket pair turns termination signals into closing the main form on the
 * main thread. The error box and the yes/no question can each be replaced by a hook.
 */
#include "Application.h"
#include <QTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QSocketNotifier>
#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// Socket pair ends: [0] is read by the notifier in the event loop and [1] is written by the signal
// handler. -1 means not yet created, which also stops CloseMainFormOnSignals from installing
// twice.
int aiSignalPipe[2] = {-1, -1};

// Runs in signal context, so it only writes one byte and makes no Qt call; the notifier does the
// work later on the main thread.
void SignalToPipe(int) {
  const char c = 1;
  [[maybe_unused]] ssize_t n = ::write(aiSignalPipe[1], &c, 1);  // async-signal-safe
}

// A function-local static shared by ShowErrorBox and SetErrorBoxHook; it is empty until a hook is
// set.
TApplication::TErrorBoxHook& ErrorBoxHook() {
  static TApplication::TErrorBoxHook fn;
  return fn;
}
}  // namespace

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
  setQuitOnLastWindowClosed(false);  // closing the main form ends the run, nothing else
}

TApplication::~TApplication() { FreeComponents(); }

TApplication* TApplication::Instance() { return qobject_cast<TApplication*>(QCoreApplication::instance()); }

bool TApplication::notify(QObject* xReceiver, QEvent* xEvent) {
  try {
    return QApplication::notify(xReceiver, xEvent);
  } catch (const EAbort&) {
  } catch (const std::exception& e) {
    ReportException(xReceiver, e);
  } catch (...) {
    ReportException(xReceiver, Exception(QStringLiteral("Unknown exception")));
  }
  // After any caught exception the event counts as not handled.
  return false;
}

void TApplication::AddComponent(QObject* x) { xComponents.emplace_back(x); }

QList<QObject*> TApplication::Components() const {
  QList<QObject*> xOut;
  for (const auto& p : xComponents)
    if (p) xOut << p.data();
  return xOut;
}

// Components are freed in reverse order of AddComponent, and each entry leaves the vector before
// its object is deleted. QPointer yields null for a component already deleted elsewhere, and
// deleting null does nothing.
void TApplication::FreeComponents() {
  while (!xComponents.empty()) {
    QPointer<QObject> p = xComponents.back();
    xComponents.pop_back();
    delete p.data();
  }
}

void TApplication::ProcessMessages() { processEvents(QEventLoop::AllEvents); }

void TApplication::HandleMessage() { processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents); }

void TApplication::Terminate() {
  fTerminated = true;
  quit();
}

int TApplication::Run() {
  // Calling Terminate before Run makes Run return 0 without entering the loop.
  if (fTerminated) return 0;
  fMainLoopRunning = true;
  // A zero-delay timer fires only once exec() processes events, so MainLoopStarted is emitted from
  // inside the running loop.
  QTimer::singleShot(0, this, [this] { emit MainLoopStarted(); });
  int iRc = exec();
  fMainLoopRunning = false;
  fTerminated = true;  // whatever ended the loop, the application is done
  return iRc;
}

void TApplication::CloseMainFormOnSignals() {
  // Returns when the pair already exists or when socketpair fails; in the second case the signals
  // keep their default action.
  if (aiSignalPipe[0] >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, aiSignalPipe) != 0) return;
  auto xNotifier = new QSocketNotifier(aiSignalPipe[0], QSocketNotifier::Read, this);
  connect(xNotifier, &QSocketNotifier::activated, this, [this] {
    char c;
    // Reads one byte per activation; several pending signals leave bytes behind and give further
    // activations.
    [[maybe_unused]] ssize_t n = ::read(aiSignalPipe[0], &c, 1);
    // With no main form the application terminates directly; otherwise closing the form ends the
    // run.
    Guard(this, [this] {
      if (xMainForm)
        xMainForm->close();
      else
        Terminate();
    });
  });
  struct sigaction xSa {};
  xSa.sa_handler = SignalToPipe;
  sigemptyset(&xSa.sa_mask);
  // SA_RESTART makes system calls interrupted by these signals resume instead of failing with
  // EINTR.
  xSa.sa_flags = SA_RESTART;
  for (int iSig : {SIGTERM, SIGINT, SIGHUP}) sigaction(iSig, &xSa, nullptr);
}

void TApplication::RequestForm(std::function<QWidget*()> fnCreate) { xRequested.push_back(std::move(fnCreate)); }

void TApplication::CreateRequestedForms() {
  // The queue is moved out first, so a factory that calls RequestForm adds to a fresh queue for a
  // later call instead of to the vector being iterated.
  auto xPending = std::move(xRequested);
  xRequested.clear();
  for (auto& fn : xPending) {
    QWidget* w = fn();
    // Only the first non-null form becomes the main form and is shown, and only when none exists
    // yet; other created forms are left to their factories.
    if (w && !xMainForm) {
      xMainForm = w;
      w->show();
    }
  }
}

void TApplication::HandleException(QObject* xSender, const std::exception& e) {
  if (tOnException)
    tOnException(xSender, e);
  else
    ShowErrorBox(sExceptionMessageF(e));
}

void TApplication::ShowErrorBox(const QString& sMsg) {
  if (ErrorBoxHook()) {
    ErrorBoxHook()(sMsg);
    return;
  }
  if (QGuiApplication::platformName() == u"offscreen") {
    // nobody could ever answer a modal box here: the message goes to standard error
    std::fprintf(stderr, "Error: %s\n", sMsg.toUtf8().constData());
    return;
  }
  // A main form that exists but is hidden, or is missing, gives an unparented box.
  QWidget* xParent = Instance() ? Instance()->MainForm() : nullptr;
  QMessageBox::critical(xParent && xParent->isVisible() ? xParent : nullptr, Instance() ? Instance()->Title() : QString(),
                        sMsg, QMessageBox::Ok);
}

void TApplication::SetErrorBoxHook(TErrorBoxHook fn) { ErrorBoxHook() = std::move(fn); }

namespace {
std::function<bool(const QString&)>& AskHook() {
  static std::function<bool(const QString&)> fn;
  return fn;
}
}  // namespace

bool TApplication::fAskF(const QString& sMsg, const QString& sYes, const QString& sNo, bool fError) {
  if (AskHook()) return AskHook()(sMsg);
  if (QGuiApplication::platformName() == u"offscreen") {
    std::fprintf(stderr, "Error: %s\n", sMsg.toUtf8().constData());
    return false;
  }
  // activeWindow may be null, and the box is then top-level.
  QWidget* xParent = QApplication::activeWindow();
  QMessageBox xBox(fError ? QMessageBox::Critical : QMessageBox::Question, Instance() ? Instance()->Title() : QString(),
                   sMsg, QMessageBox::NoButton, xParent);
  QPushButton* btnYes = xBox.addButton(sYes, QMessageBox::AcceptRole);
  xBox.addButton(sNo, QMessageBox::RejectRole);
  xBox.setDefaultButton(btnYes);
  xBox.exec();
  // Any outcome other than clicking btnYes, including closing the box, answers false.
  return xBox.clickedButton() == btnYes;
}

void TApplication::SetAskHook(std::function<bool(const QString&)> fn) { AskHook() = std::move(fn); }

// The catch keeps the noexcept promise: a throwing exception handler still leaves the original
// message on standard error.
void ReportException(QObject* xSender, const std::exception& e) noexcept {
  try {
    if (auto xApp = TApplication::Instance()) {
      xApp->HandleException(xSender, e);
      return;
    }
    std::fprintf(stderr, "Exception: %s\n", e.what());
  } catch (...) {
    // the handler itself failed: the message still reaches standard error
    std::fprintf(stderr, "Exception in exception handler; original: %s\n", e.what());
  }
}

/*
 * Drives staged start-up. Each tick of the init timer steps iLevel by one and runs the hook bound
 * to that level, restarting the timer until iLevelMax is reached, when the state becomes
 * isRunning. RunP pumps events until that state (or isDown, or termination), checks the four
 * globals, closes the form and enters the application's main loop; ShutdownP then pumps events
 * again until the state or the application ends the loop. The form registers itself as the current
 * boot form and the notification hook in FormCreate, and its destructor undoes both only if it is
 * still that form.
 */
#include "KxInitGui.h"
#include "KxConsoleWin.h"
#include "KxLang.h"
#include "KxLog.h"
#include "KxRes.h"
#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {
// The one registered boot form: set in FormCreate, cleared only by the destructor of that same
// form.
TfmKxInitGui* xInitGuiCurrent = nullptr;
}

TfmKxInitGui* xInitGuiF() { return xInitGuiCurrent; }

void ProgramHaltP(int iExitCode) {
  // All open C output streams are flushed first, since _Exit runs no destructors or atexit
  // handlers.
  std::fflush(nullptr);
  std::_Exit(iExitCode);
}

TfmKxInitGui::TfmKxInitGui(QWidget* xOwner) : TfmKxFm(xOwner) {
  resize(235, 145);
  tmShutdown = new QTimer(this);
  tmShutdown->setObjectName(QStringLiteral("tmShutdown"));
  tmShutdown->setInterval(1);
  // one level per pass of the event loop, without waiting a millisecond
  // between them: the messages between levels are handled all the same
  tmInit->setInterval(0);
}

TfmKxInitGui::~TfmKxInitGui() {
  // A form that never became current must not clear the pointer or hook of the one that did.
  if (xInitGuiCurrent != this) return;
  xInitGuiCurrent = nullptr;
  NotifyAllHookSetP(nullptr);
}

void TfmKxInitGui::FormCreate() {
  xInitGuiCurrent = this;
  NotifyAllHookSetP([this](TNotifyData* xNd) { NotifyP(xNd); });
  TfmKxFm::FormCreate();
  // From here LevelStepP counts up; in any other state it counts down.
  xState = isInit;
  iLevelMax = 20;
  fShowAllExceptions = true;
}

QObject* TfmKxInitGui::xResF() const { return xKxResF(); }

void TfmKxInitGui::tmInitTimer() {
  tmInit->stop();
  // The timer stays stopped while a level runs and is restarted below only while iLevel is under
  // iLevelMax, even after an exception, so a failing level does not stop the later ones; EAbort is
  // dropped silently.
  try {
    LevelStepP();
    LevelHookP(iLevel);
  } catch (const EAbort&) {
  } catch (const std::exception& e) {
    // from level 4 on the installed handler, before it the default report
    if (auto xApp = TApplication::Instance())
      xApp->HandleException(this, e);
    else
      ReportException(this, e);
  }
  if (iLevel < iLevelMax)
    tmInit->start();
  else
    xState = isRunning;
}

void TfmKxInitGui::LevelHookP(int iLvl) {
  // Levels with no case (1, 2, 5, 6, 8, 11, 14, 15, 18, 19) do nothing; subclasses change a
  // level's work by overriding its virtual hook.
  switch (iLvl) {
    case 3: LogInitP(); break;
    case 4: StartInitP(); break;
    case 7: ResourcesInitP(); break;
    case 9: DbInitP(); break;
    case 10: LangInitP(); break;
    case 12: LoggingInitP(); break;
    case 13: AboutInitP(); break;
    case 16: MainFormInitP(); break;
    case 17: FormsCreateP(); break;
    case 20: MainShowP(); break;
    default: break;
  }
}

// For example, in isInit level 5 becomes 6; in any other state it becomes 4.
void TfmKxInitGui::LevelStepP() { SetLevel(xState == isInit ? iLevel + 1 : iLevel - 1); }

void TfmKxInitGui::SetDesc(const QString& s) {
  sDesc = s;
  LogP(sFormatF(QStringLiteral("Init %s"), {sDesc}), 0, 3);
}

void TfmKxInitGui::StartInitP() {
  LogP(QStringLiteral("Start [") + QCoreApplication::applicationFilePath() + QStringLiteral("] ") + sVersionF());
  if (auto xApp = TApplication::Instance())
    xApp->SetOnException([this](QObject* xSender, const std::exception& e) { ApplicationOnException(xSender, e); });
}

void TfmKxInitGui::ResourcesInitP() {
  SetDesc(QStringLiteral("Load resources"));
  // Created only when none exists, so a resource form made earlier is kept.
  if (!xKxResF()) TfmKxRes::Create<TfmKxRes>(TApplication::Instance());
}

void TfmKxInitGui::LoggingInitP() { SetDesc(QStringLiteral("Init logging")); }

void TfmKxInitGui::AboutInitP() {
  // Stores a factory only; the About dialog is made when it is called.
  xAboutClass = [](QWidget* xOwner) { return TfmKxFm::Create<TfmKxDlgAbout>(xOwner); };
}

void TfmKxInitGui::LangInitP() { LangSetP(std::make_shared<TLangDummy>()); }

void TfmKxInitGui::FormsCreateP() {
  if (auto xApp = TApplication::Instance()) xApp->CreateRequestedForms();
}

void TfmKxInitGui::MainShowP() {
  auto xApp = TApplication::Instance();
  QWidget* xMain = xMainF();
  // Without a main window the application is told to terminate, so RunP leaves its loop without
  // entering Run; once shown, only EOwnUnexpected and EOwnDialog get a box.
  if (xMain && xApp) {
    xApp->SetMainForm(xMain);
    xMain->setWindowTitle(QStringLiteral("Quorvane"));
    xMain->show();
    fShowAllExceptions = false;
  } else if (xApp) {
    xApp->Terminate();
  }
}

void TfmKxInitGui::GlobalsCheckP() {
  const std::pair<bool, const char*> aChecks[] = {
      {xMainF() != nullptr, "Main"}, {xResF() != nullptr, "Res"}, {xLogF() != nullptr, "Log"}, {xLangF() != nullptr, "Lang"}};
  // Checked in the order Main, Res, Log, Lang; the first unset one throws, naming it.
  for (const auto& [fSet, sName] : aChecks)
    if (!fSet)
      throw EOwnNonFatal(sTranslateF(sResUnexpectedState) + QStringLiteral(": ") + QString::fromLatin1(sName) +
                         QStringLiteral(" unassigned"));
}

void TfmKxInitGui::RunP() {
  auto xApp = TApplication::Instance();
  try {
    do {
      xApp->HandleMessage();
    } while (!(xState == isRunning || xState == isDown || xApp->Terminated()));
  } catch (const std::exception& e) {
    xApp->HandleException(this, e);
  }
  if (xState == isRunning) {
    GlobalsCheckP();
    hide();
    close();
    xApp->Run();
  }
  ShutdownP();
}

void TfmKxInitGui::ShutdownP() {
  auto xApp = TApplication::Instance();
  xState = isShutdown;
  tmInit->stop();
  tmShutdown->start();
  do {
    xApp->HandleMessage();
  } while (!(xState == isRunning || xState == isDown || xApp->Terminated()));
  tmShutdown->stop();
}

// Every exception is logged; an EOwnProgramHalt ends the process with code 1 after any box is
// shown.
void TfmKxInitGui::ApplicationOnException(QObject*, const std::exception& e) {
  const QString sMsg = sExceptionMessageF(e);
  LogP(sMsg, 3, 3);
  const bool fAlwaysShown = dynamic_cast<const EOwnUnexpected*>(&e) || dynamic_cast<const EOwnDialog*>(&e);
  if (fAlwaysShown || fShowAllExceptions) TApplication::ShowErrorBox(sMsg);
  if (dynamic_cast<const EOwnProgramHalt*>(&e)) ProgramHaltP(1);
}

void TfmKxInitGui::NotifyP(TNotifyData* xNd) {
  // Each component that is a TfmKxFm receives the same pointer, in the order Components returns
  // them.
  std::unique_ptr<TNotifyData> xOwned(xNd);  // freed also when a receiver raises
  if (auto xApp = TApplication::Instance())
    for (QObject* x : xApp->Components())
      if (auto xFm = qobject_cast<TfmKxFm*>(x)) xFm->NotificationP(xOwned.get());
}

#include "ZelMain.h"
#include "DataMain.h"
#include "KxLog.h"
#include "KxConsoleWin.h"
#include "KxLogSimple.h"
#include "MainQuorvane.h"
#include "Resource.h"
#include <QFileInfo>

TfmZelMain* fmZelMain = nullptr;

TfmZelMain::TfmZelMain(QWidget* xOwner) : TfmKxInitGui(xOwner) {
  setObjectName(QStringLiteral("fmZelMain"));
  setWindowTitle(QStringLiteral("fmKxInitGui1"));
  pbr = new QProgressBar(this);
  pbr->setObjectName(QStringLiteral("pbr"));
  pbr->setGeometry(8, 8, 100, 20);
  lbProgress = new QLabel(QStringLiteral("lbProgress"), this);
  lbProgress->setObjectName(QStringLiteral("lbProgress"));
  lbProgress->setGeometry(8, 36, 120, 15);
}

TfmZelMain::~TfmZelMain() {
  delete xIni;
  xIni = nullptr;
  if (fmZelMain == this) fmZelMain = nullptr;
}

void TfmZelMain::FormCreate() {
  TfmKxInitGui::FormCreate();
  pbr->setMaximum(iLevelMax);
  delete xIni;
  xIni = new TIniFile(sIniFileNameF());
}

void TfmZelMain::LogInitP() { LogSinkSetP(TfmKxFm::Create<TfmKxLogSimple>(nullptr)); }

void TfmZelMain::ResourcesInitP() {
  SetDesc(QStringLiteral("Load resources"));
  if (!fmRes) {
    fmRes = TfmKxRes::Create<TfmRes>(nullptr);
    if (auto xApp = TApplication::Instance()) xApp->AddComponent(fmRes);
  }
}

// The database must be readable before any window is built from it: a file
// that is locked too long, is no database or lies where no folder can be
// made is said once, with its name and the reason, and the user may try
// again or end the program (exit status 2); no window is half built.
void TfmZelMain::DbInitP() {
  auto xApp = TApplication::Instance();
  for (bool fFirst = true;; fFirst = false) {
    try {
      if (fFirst) {
        dmMain = new TdmMain(nullptr);
        if (xApp) xApp->AddComponent(dmMain);
        dmMain->DataModuleCreate();
      } else {
        dmMain->ReloadDbP(TdmMain::sDbSettingF());
      }
      {
        const TConnectScope xScope(*dmMain);
        dmMain->dbConnection.ScalarF(QStringLiteral("select count(*) from QvnTree"));
      }
      if (!fSingleRunF() && xApp) xApp->Terminate();
      return;
    } catch (const EOwnProgramHalt&) {
      throw;  // a file that holds no catalogue: nothing to try again
    } catch (const std::exception& e) {
      const QString sMsg = QStringLiteral("The database %1 cannot be read: %2")
                               .arg(dmMain->DbFull().isEmpty() ? TdmMain::sDbSettingF() : dmMain->DbFull(), sExceptionMessageF(e));
      LogP(sMsg, 3, 3);
      if (TApplication::fAskF(sMsg + QStringLiteral("\n\nRetry, or quit the program?"), QStringLiteral("Retry"),
                                QStringLiteral("Quit"), true)) continue;
      if (xApp) {
        xApp->SetExitCode(2);
        xApp->Terminate();
      }
      return;
    }
  }
}

bool TfmZelMain::fSingleRunF() {
  const QString sDb = QFileInfo(dmMain->DbFull()).canonicalFilePath();
  xSingleRun = std::make_unique<TSingleRun>(sDb.isEmpty() ? dmMain->DbFull() : sDb);
  xSingleRun->OnRaiseAsked = [] {
    if (!fmMain) return;
    LogP(QStringLiteral("a second start asked this window to the front"));
    if (fmMain->isMinimized()) fmMain->showNormal();
    fmMain->raise();
    fmMain->activateWindow();
  };
  if (xSingleRun->fFirstF()) return true;
  const QString sMsg = QStringLiteral("Another copy of Quorvane is running with the database %1.\n\n"
                                      "Downloads and edits of both copies would reach the same file. "
                                      "Bring the running copy to the front instead?")
                           .arg(dmMain->DbFull());
  LogP(QStringLiteral("second start: another copy runs with the database ") + dmMain->DbFull());
  if (!TApplication::fAskF(sMsg, QStringLiteral("Bring it to the front"), QStringLiteral("Start anyway"))) return true;
  // the first copy may have ended while the question stood: then this one starts
  return !xSingleRun->fRaiseOtherF();
}

void TfmZelMain::MainFormInitP() { FormCreateDescP(fmMain); }

QWidget* TfmZelMain::xMainF() const { return fmMain; }

void TfmZelMain::SetLevel(int i) {
  TfmKxInitGui::SetLevel(i);
  pbr->setValue(iLevel);
}

void TfmZelMain::SetDesc(const QString& s) {
  TfmKxInitGui::SetDesc(s);
  lbProgress->setText(s);
}

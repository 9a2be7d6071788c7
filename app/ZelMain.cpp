/*
 * Runs the program's own start-up steps (log sink, resource holder, data module, main form) for
 * the boot form, and shows each level and its description on a progress bar and label. FormCreate
 * opens the settings file after the base setup; the destructor frees it and clears fmZelMain only
 * if it points here.
 */
#include "ZelMain.h"
#include "DataMain.h"
#include "KxConsoleWin.h"
#include "KxLogSimple.h"
#include "MainQuorvane.h"
#include "Resource.h"

TfmZelMain* fmZelMain = nullptr;
TIniFile* xIni = nullptr;

QString sIniFileNameF() { return sSharedAppDirF() + QStringLiteral("/Quorvane.ini"); }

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
  // Another boot form may have taken the global since; only our own reference is cleared.
  if (fmZelMain == this) fmZelMain = nullptr;
}

void TfmZelMain::FormCreate() {
  TfmKxInitGui::FormCreate();
  pbr->setMaximum(iLevelMax);
  // Deleting first lets a repeated FormCreate replace the settings object rather than leak it.
  delete xIni;
  xIni = new TIniFile(sIniFileNameF());
}

void TfmZelMain::LogInitP() { LogSinkSetP(TfmKxFm::Create<TfmKxLogSimple>(nullptr)); }

void TfmZelMain::ResourcesInitP() {
  SetDesc(QStringLiteral("Load resources"));
  // Only the first call creates the resource holder; later calls just set the description.
  if (!fmRes) {
    fmRes = TfmKxRes::Create<TfmRes>(nullptr);
    if (auto xApp = TApplication::Instance()) xApp->AddComponent(fmRes);
  }
}

void TfmZelMain::DbInitP() { TdmBase::Create<TdmMain>(nullptr, &dmMain); }

void TfmZelMain::MainFormInitP() { FormCreateDescP(fmMain); }

QWidget* TfmZelMain::xMainF() const { return fmMain; }

void TfmZelMain::SetLevel(int i) {
  TfmKxInitGui::SetLevel(i);
  // Shows iLevel as the base class kept it, not i itself.
  pbr->setValue(iLevel);
}

void TfmZelMain::SetDesc(const QString& s) {
  TfmKxInitGui::SetDesc(s);
  lbProgress->setText(s);
}

#pragma once
// The boot form: never shown; runs the start-up levels with the program's
// own objects and holds the process-wide references.
#include "IniFile.h"
#include "KxInitGui.h"
#include <QLabel>
#include <QProgressBar>

class TfmZelMain : public TfmKxInitGui {
  Q_OBJECT
public:
  explicit TfmZelMain(QWidget* xOwner = nullptr);
  ~TfmZelMain() override;
  void FormCreate() override;

  QProgressBar* pbr;
  QLabel* lbProgress;

protected:
  void LogInitP() override;
  void ResourcesInitP() override;
  void DbInitP() override;
  void MainFormInitP() override;
  QWidget* xMainF() const override;
  void SetLevel(int i) override;
  void SetDesc(const QString& s) override;
};

extern TfmZelMain* fmZelMain;
extern TIniFile* xIni;

// Where the settings file is looked for.
QString sIniFileNameF();

#pragma once
// The boot form: never shown; runs the start-up levels with the program's
// own objects and holds the process-wide references.
#include "IniFile.h"
#include "KxInitGui.h"
#include "SingleRun.h"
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

private:
  // A second copy on the same database is told so, and may bring the first
  // to the front instead of starting; false when this copy is to end.
  bool fSingleRunF();
  std::unique_ptr<TSingleRun> xSingleRun;
};

extern TfmZelMain* fmZelMain;


#pragma once
// Base of a main window: a top panel that takes the tool bar of the active
// frame, the main menu, the log, about and language actions, the active-frame
// switch, window cycling with Ctrl+Tab, and the debug additions at start.
#include "KxDlg.h"
#include "KxFm.h"
#include "KxFr.h"
#include <QHBoxLayout>
#include <QMenuBar>

class TfmKxFmMain : public TfmKxFm {
  Q_OBJECT
public:
  explicit TfmKxFmMain(QWidget* xOwner = nullptr);
  void FormCreate() override;

  TfrKx* FrameActive() const { return xFrFrameActive; }
  virtual void SetFrameActive(TfrKx* xFr);
  // Creates the frame of class T into pFr on first use, then makes it active.
  template <class T>
  void InsertFrameP(T*& pFr) {
    if (!pFr) pFr = TfrKx::Create<T>(this);
    SetFrameActive(pFr);
  }

  // A menu entry for an action: its text (or sLabel) with the action's
  // shortcut shown beside it; enabled, checked and visible as the action is.
  // Choosing it runs fnBefore (which may throw EAbort to stop), then the
  // action as its own button would. The entry carries no shortcut of its own,
  // so each key keeps working only where its action already listens.
  static QAction* MenuItemAddP(QMenu* xMenu, TAction* xAction, const QString& sLabel = {},
                               std::function<void()> fnBefore = {});

  // Ctrl+Tab shows the next visible framework window.
  void FormKeyDown(int iKey, Qt::KeyboardModifiers eShift);

  TAction* acLog;
  TAction* acLangDe;
  TAction* acLangEn;
  TAction* acAbout;
  QMenuBar* mmn;
  QWidget* pnlTopFr;
  bool fNoLogOnDebug = false;
  TfmKxDlgAbout* fmAbout = nullptr;

protected:
  void tmInitTimer() override;
  void acLogExecute();
  void acAboutExecute();
  // Derived windows put their own tool bars left and right of the slot that
  // takes the active frame's anchor strip.
  QHBoxLayout* xTopLayout;
  int iAnchorSlot = 0;

private:
  TfrKx* xFrFrameActive = nullptr;
  QVBoxLayout* xClientLayout;
};

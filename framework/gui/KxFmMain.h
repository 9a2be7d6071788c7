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
  // action as its own button would. While the action's own key does not
  // listen (its frame or tool bar is hidden), the entry takes the key, so
  // that every key of the menus works from every view.
  QAction* MenuItemAddP(QMenu* xMenu, TAction* xAction, const QString& sLabel = {}, std::function<void()> fnBefore = {});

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

  // Gives each menu entry the action's key while the action's own key does
  // not listen, and takes it back when it does (two actions with one key
  // would block each other); again after anything is shown or hidden.
  void MenuKeysP();

private:
  QList<std::pair<QAction*, TAction*>> xMenuEntries;
  TfrKx* xFrFrameActive = nullptr;
  QVBoxLayout* xClientLayout;
};

/*
 * Main window base: a menu bar, a fixed 73 px top panel and a client layout. SetFrameActive swaps
 * frames: it hands the old frame's anchor strip back to it and hides the frame, then places the
 * new frame in the client layout and its anchor strip into the top panel at iAnchorSlot.
 * MenuItemAddP builds menu entries that mirror TActions. MenuKeysP moves each shortcut between an
 * entry and its action, depending on whether the action's own widget is shown. Ctrl+Tab cycles
 * through the application's visible framework windows.
 */
#include "KxFmMain.h"
#include "KxInitGui.h"
#include "KxLang.h"
#include "KxLog.h"
#include "KxRes.h"
#include <QShortcut>

TfmKxFmMain::TfmKxFmMain(QWidget* xOwner) : TfmKxFm(xOwner) {
  setWindowTitle(QStringLiteral("fmKxFm1"));
  acLog = new TAction(al, QStringLiteral("acLog"), QStringLiteral("Log file"), QStringLiteral("show log file"),
                      QStringLiteral("KxMain"));
  acLangDe = new TAction(al, QStringLiteral("acLangDe"), QStringLiteral("German"), QStringLiteral("german"),
                         QStringLiteral("KxMain"));
  acLangEn = new TAction(al, QStringLiteral("acLangEn"), QStringLiteral("English"), QStringLiteral("english"),
                         QStringLiteral("KxMain"));
  acAbout = new TAction(al, QStringLiteral("acAbout"), QStringLiteral("About"), QStringLiteral("about"),
                        QStringLiteral("KxMain"));
  acLog->OnExecute = [this] { acLogExecute(); };
  acLangDe->OnExecute = [] {
    if (ILang* x = xLangF()) x->SwitchLangP(wLangGerman);
  };
  acLangEn->OnExecute = [] {
    if (ILang* x = xLangF()) x->SwitchLangP(wLangEnglish);
  };
  acAbout->OnExecute = [this] { acAboutExecute(); };

  auto xLay = new QVBoxLayout(this);
  xLay->setContentsMargins(0, 0, 0, 0);
  xLay->setSpacing(0);
  mmn = new QMenuBar(this);
  mmn->setObjectName(QStringLiteral("mmn"));
  xLay->setMenuBar(mmn);
  pnlTopFr = new QWidget(this);
  pnlTopFr->setObjectName(QStringLiteral("pnlTopFr"));
  pnlTopFr->setFixedHeight(73);
  pnlTopFr->setAutoFillBackground(true);
  xTopLayout = new QHBoxLayout(pnlTopFr);
  xTopLayout->setContentsMargins(0, 0, 0, 0);
  xTopLayout->setSpacing(0);
  xLay->addWidget(pnlTopFr);
  xClientLayout = new QVBoxLayout;
  xClientLayout->setContentsMargins(0, 0, 0, 0);
  xLay->addLayout(xClientLayout, 1);

  // F10 opens the first menu, as in the desktops' own programs
  auto xMenuKey = new QShortcut(QKeySequence(Qt::Key_F10), this);
  connect(xMenuKey, &QShortcut::activated, this, Guarded(this, [this] {
            // With an empty menu bar, F10 does nothing.
            if (!mmn->actions().isEmpty()) mmn->setActiveAction(mmn->actions().constFirst());
          }));
  auto xCycle = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Tab), this);
  connect(xCycle, &QShortcut::activated, this, Guarded(this, [this] { FormKeyDown(Qt::Key_Tab, Qt::ControlModifier); }));
}

void TfmKxFmMain::FormCreate() {
  TfmKxFm::FormCreate();
  if (TfmKxRes* xRes = xKxResF()) al->SetImages(&xRes->iml32);
  acLog->SetImageIndex(-1);
  acLangDe->SetImageIndex(-1);
  acLangEn->SetImageIndex(-1);
  if (auto xApp = TApplication::Instance()) setWindowTitle(xApp->Title());
  // The language actions are hidden when the language service is only the dummy.
  if (dynamic_cast<TLangDummy*>(xLangF())) {
    acLangDe->setVisible(false);
    acLangEn->setVisible(false);
  }
}

void TfmKxFmMain::tmInitTimer() {
  TfmKxFm::tmInitTimer();  // returns only once the main loop runs
  // This runs once the main loop is running, so the activation reaches a window that is already
  // shown.
  activateWindow();
  if (fDebugMode) {
    setWindowTitle(windowTitle() + QStringLiteral(" DEBUG"));
    if (!fNoLogOnDebug) acLog->Execute();
  }
}

void TfmKxFmMain::SetFrameActive(TfrKx* xFr) {
  // Choosing the active frame again does nothing, so its ShowP hook does not run a second time.
  if (xFr == xFrFrameActive) return;
  if (TfrKx* xOld = xFrFrameActive) {
    // The anchor strip goes back into the old frame first, so that it is hidden together with that
    // frame and not left in the top panel.
    xOld->AnchorRestoreP();
    xOld->HideP();
    // HideP has made it invisible; a second hide would only repeat its hook
    if (xOld->isVisible()) xOld->setVisible(false);
  }
  xFrFrameActive = xFr;
  xFr->setParent(this);
  xClientLayout->addWidget(xFr);
  // Stretch 1 lets the anchor strip take the free width between tool bars placed on either side of
  // the slot.
  xTopLayout->insertWidget(iAnchorSlot, xFr->layAnchor, 1);
  xFr->layAnchor->setVisible(true);
  xFr->ShowP();
  // Showing and hiding frames changes which action keys listen, so the menu keys are reassigned.
  MenuKeysP();
}

void TfmKxFmMain::MenuKeysP() {
  // an action's own key listens while a widget of this window it is on is shown
  auto fListensF = [this](const QAction* a) {
    // Menus are excluded because a menu holding the action does not count as a place where its key
    // listens.
    for (QObject* o : a->associatedObjects())
      if (auto w = qobject_cast<QWidget*>(o); w && !qobject_cast<QMenu*>(w) && (w == this || w->isVisibleTo(this))) return true;
    return false;
  };
  for (const auto& [x, xAction] : std::as_const(xMenuEntries)) {
    // The entry takes the action's key only while the action's own key is silent; otherwise it
    // gets an empty sequence, so one key is never held twice.
    const QKeySequence xKeys = fListensF(xAction) ? QKeySequence() : xAction->shortcut();
    // Setting the key only when it differs avoids needless changed signals.
    if (x->shortcut() != xKeys) x->setShortcut(xKeys);
  }
}

void TfmKxFmMain::acLogExecute() {
  IKxLog* xSink = xLogF();
  if (!xSink) return;
  xSink->ShowP();
  if (auto xWin = dynamic_cast<QWidget*>(xSink); xWin && isMaximized()) {
    // Width and height are read before showNormal, which changes them.
    const int W = width(), H = height();
    // Example: a maximised 1920x1040 window puts the log at (0,0,400,1008) and itself at
    // (400,0,1520,1040).
    xWin->setGeometry(0, 0, 400, H - 32);
    showNormal();
    setGeometry(400, 0, W - 400, H);
  }
}

void TfmKxFmMain::acAboutExecute() {
  TfmKxInitGui* xBoot = xInitGuiF();
  // The dialog is made once and kept in fmAbout. The start-up's factory is used when one is set,
  // otherwise the default about dialog.
  if (!fmAbout) fmAbout = xBoot && xBoot->xAboutClass ? xBoot->xAboutClass(this) : TfmKxFm::Create<TfmKxDlgAbout>(this);
  fmAbout->ShowModal();
}

QAction* TfmKxFmMain::MenuItemAddP(QMenu* xMenu, TAction* xAction, const QString& sLabel, std::function<void()> fnBefore) {
  QAction* x = xMenu->addAction(QString());
  // The first two characters of the action name are dropped: "acAbout" becomes "mniAbout".
  x->setObjectName(QStringLiteral("mni") + xAction->objectName().mid(2));
  auto fnMirror = [x, xAction, sLabel] {
    const QString sKeys = xAction->shortcut().toString(QKeySequence::NativeText);
    // The tab puts the shortcut in the menu's key column, as in "Show A\tAlt+A".
    x->setText((sLabel.isEmpty() ? xAction->text() : sLabel) + (sKeys.isEmpty() ? QString() : u'\t' + sKeys));
    x->setEnabled(xAction->isEnabled());
    x->setCheckable(xAction->isCheckable());
    x->setChecked(xAction->isChecked());
    x->setVisible(xAction->isVisible());
    x->setIcon(xAction->icon());
  };
  fnMirror();
  // The entry is the context, so mirroring stops when the entry is destroyed.
  connect(xAction, &QAction::changed, x, fnMirror);
  xMenuEntries.append({x, xAction});
  MenuKeysP();
  // If fnBefore throws, trigger is skipped and the action does not run.
  connect(x, &QAction::triggered, x, Guarded(xMenu, [x, xAction, fnBefore, fnMirror] {
            fnMirror();  // a checkable entry is ticked by the action, not by the click
            if (fnBefore) fnBefore();
            xAction->trigger();  // as its button: toggled when checkable, then run
          }));
  return x;
}

void TfmKxFmMain::FormKeyDown(int iKey, Qt::KeyboardModifiers eShift) {
  if (iKey != Qt::Key_Tab || eShift != Qt::ControlModifier) return;
  auto xApp = TApplication::Instance();
  if (!xApp) return;
  // The order of the application's components sets the cycle order.
  const QList<QObject*> x = xApp->Components();
  int iStart = -1;
  for (int i = 0; i < x.size(); ++i)
    if (auto f = qobject_cast<TfmKxFm*>(x[i]); f && f->isActiveWindow()) {
      iStart = i;
      break;
    }
  if (iStart < 0) return;
  // The search wraps by modulo and starts after the active window. With three components and index
  // 1 active, it checks 2, then 0, then 1. If no other window is visible, the active window itself
  // is shown again.
  for (int k = iStart + 1; k < 9999; ++k) {
    auto f = qobject_cast<TfmKxFm*>(x[k % x.size()]);
    if (f && f->isVisible()) {
      f->show();
      f->raise();
      f->activateWindow();
      return;
    }
  }
}

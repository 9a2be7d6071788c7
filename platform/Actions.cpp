/*
 * Builds named commands on QAction that carry a hint, a category and an index into their list's
 * shared icon set. A triggered signal runs Execute inside Guarded, so an exception is reported
 * instead of leaving the slot. The list's OnExecute hook runs before the action's own handler.
 * Changing the list's images refreshes the icon of each action that is a direct child of the list.
 */
#include "Actions.h"
#include "Application.h"

TAction::TAction(TActionList* xList_, const QString& sName, const QString& sText, const QString& sHint_,
                 const QString& sCategory_)
    : QAction(sText, xList_), xList(xList_), sHint(sHint_), sCategory(sCategory_) {
  setObjectName(sName);
  // With text "Save" and hint "x" the tooltip reads "Save (x)"; an empty hint leaves only the
  // text.
  setToolTip(sHint.isEmpty() ? sText : sText + QStringLiteral(" (") + sHint + u')');
  setStatusTip(sHint);
  connect(this, &QAction::triggered, this, Guarded(this, [this](bool) { Execute(); }));
}

void TAction::Execute() {
  if (xList && xList->OnExecute) xList->OnExecute(this);
  if (OnExecute) OnExecute();
}

void TAction::SetHelpP(const QString& sWords, const QKeySequence& xShortcut) {
  if (!xShortcut.isEmpty()) setShortcut(xShortcut);
  setIconText(sWords);  // what a button shows and a screen reader reads; the log keeps the text
  // Reads the shortcut back from the action, so a shortcut set earlier also appears in brackets
  // when xShortcut is empty.
  const QString sKeys = shortcut().toString(QKeySequence::NativeText);
  setToolTip(sKeys.isEmpty() ? sWords : sWords + QStringLiteral(" (") + sKeys + u')');
}

void TAction::SetImageIndex(int i) {
  iImageIndex = i;
  UpdateIcon();
}

void TAction::UpdateIcon() {
  const QList<QIcon>* xImages = xList ? xList->Images() : nullptr;
  // A missing list or an out-of-range index clears only an icon the list supplied; fIconFromList
  // keeps an icon that was set directly.
  if (xImages && iImageIndex >= 0 && iImageIndex < xImages->size()) {
    setIcon(xImages->at(iImageIndex));
    fIconFromList = true;
  } else if (fIconFromList) {
    setIcon(QIcon());
    fIconFromList = false;
  }
}

TActionList::TActionList(QObject* xOwner, const QString& sName) : QObject(xOwner) { setObjectName(sName); }

void TActionList::SetImages(const QList<QIcon>* xImages_) {
  xImages = xImages_;
  for (TAction* a : Actions()) a->UpdateIcon();
}

QList<TAction*> TActionList::Actions() const { return findChildren<TAction*>(Qt::FindDirectChildrenOnly); }

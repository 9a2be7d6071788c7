#pragma once
// Actions and action lists: a command with text, hint, icon index, category
// and visibility. The list's execute hook runs before the action's handler;
// both run on the caller's stack, so an exception reaches the caller's guard.
#include <QAction>
#include <QIcon>
#include <QList>
#include <QObject>
#include <functional>

class TActionList;

class TAction : public QAction {
  Q_OBJECT
public:
  TAction(TActionList* xList, const QString& sName, const QString& sText, const QString& sHint = {},
          const QString& sCategory = {});
  std::function<void()> OnExecute;

  void Execute();
  // Tooltip and accessible name in words, with the shortcut (set here when
  // given) in brackets: "Show 1 year (Alt+3)". The action's text stays.
  void SetHelpP(const QString& sWords, const QKeySequence& xShortcut = {});
  int ImageIndex() const { return iImageIndex; }
  void SetImageIndex(int i);
  const QString& Category() const { return sCategory; }
  const QString& Hint() const { return sHint; }
  TActionList* ActionList() const { return xList; }
  void UpdateIcon();

private:
  TActionList* xList;
  QString sHint;
  QString sCategory;
  int iImageIndex = -1;
  bool fIconFromList = false;  // an icon set directly stays when the list changes
};

class TActionList : public QObject {
  Q_OBJECT
public:
  explicit TActionList(QObject* xOwner, const QString& sName = QStringLiteral("al"));
  std::function<void(TAction*)> OnExecute;
  void SetImages(const QList<QIcon>* xImages);
  const QList<QIcon>* Images() const { return xImages; }
  QList<TAction*> Actions() const;

private:
  const QList<QIcon>* xImages = nullptr;
};

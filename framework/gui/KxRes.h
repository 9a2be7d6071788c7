#pragma once
// The invisible resource holder: two icon lists that tool bars, menus and
// action lists refer to by index.
#include <QIcon>
#include <QList>
#include <QObject>
#include <QStyle>
#include <functional>

class TfmKxRes : public QObject {
  Q_OBJECT
public:
  explicit TfmKxRes(QObject* xOwner = nullptr);
  ~TfmKxRes() override;
  // Construction, then InitP (the derived resource form fills the lists there).
  template <class T>
  static T* Create(QObject* xOwner) {
    T* x = new T(xOwner);
    x->InitP();
    return x;
  }
  virtual void InitP() {}

  QList<QIcon> iml16;
  QList<QIcon> iml32;
};

// The process-wide resource form, or null before it exists.
TfmKxRes* xKxResF();

// An icon that is made when it is first drawn or measured: making one decodes
// or renders pictures (tenths of a millisecond each), and most icons of a
// window are not on screen when it opens.
QIcon IconLazyF(std::function<QIcon()> fnMake);
// The application style's standard icon, made on first use.
QIcon StandardIconF(QStyle::StandardPixmap e);

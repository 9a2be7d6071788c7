/*
 * Keeps a process-wide pointer to the resource form built most recently, and makes icons whose
 * real QIcon is built only when first painted, measured or asked for its sizes. Each lazy icon
 * wraps a callback, and a clone shares the callback and copies any icon already made.
 */
#include "KxRes.h"
#include <QApplication>
#include <QIconEngine>
#include <optional>

namespace {
TfmKxRes* xCurrent = nullptr;

class TLazyIconEngine : public QIconEngine {
public:
  explicit TLazyIconEngine(std::function<QIcon()> fn) : fnMake(std::move(fn)) {}
  void paint(QPainter* p, const QRect& r, QIcon::Mode m, QIcon::State s) override { IconF().paint(p, r, Qt::AlignCenter, m, s); }
  QSize actualSize(const QSize& sz, QIcon::Mode m, QIcon::State s) override { return IconF().actualSize(sz, m, s); }
  // sizes here are in device pixels; the caller sets the pixel ratio
  QPixmap pixmap(const QSize& sz, QIcon::Mode m, QIcon::State s) override { return IconF().pixmap(sz, 1.0, m, s); }
  QPixmap scaledPixmap(const QSize& sz, QIcon::Mode m, QIcon::State s, qreal) override { return pixmap(sz, m, s); }
  QList<QSize> availableSizes(QIcon::Mode m, QIcon::State s) override { return IconF().availableSizes(m, s); }
  // The icon counts as non-null without being built, so checking it does not force the callback to
  // run.
  bool isNull() override { return false; }
  QString key() const override { return QStringLiteral("TLazyIconEngine"); }
  QIconEngine* clone() const override {
    auto x = new TLazyIconEngine(fnMake);
    x->xIcon = xIcon;
    return x;
  }

private:
  const QIcon& IconF() {
    // The first drawing or measuring call runs the callback, and every later call reuses the
    // stored icon.
    if (!xIcon) xIcon = fnMake();
    return *xIcon;
  }
  std::function<QIcon()> fnMake;
  std::optional<QIcon> xIcon;
};
}  // namespace

QIcon IconLazyF(std::function<QIcon()> fnMake) {
  return QIcon(new TLazyIconEngine(std::move(fnMake)));
}

QIcon StandardIconF(QStyle::StandardPixmap e) {
  return IconLazyF([e] { return QApplication::style()->standardIcon(e); });
}

TfmKxRes::TfmKxRes(QObject* xOwner) : QObject(xOwner) {
  setObjectName(QStringLiteral("fmRes"));
  xCurrent = this;
}

TfmKxRes::~TfmKxRes() {
  // Only the current form clears the pointer, so destroying an older form leaves a newer one
  // reachable.
  if (xCurrent == this) xCurrent = nullptr;
}

TfmKxRes* xKxResF() { return xCurrent; }

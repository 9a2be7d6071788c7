#include "Resource.h"
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

TfmRes* fmRes = nullptr;

const QStringList& TfmRes::IconNames() {
  static const QStringList x = {"chart-show",    "chart-abs",     "chart-rel", "chart-range-25",  "chart-range-5", "chart-range-1",
                                "chart-range-2", "chart-range-6", "ok",        "rotate-exchange", "show-1.2"};
  return x;
}

static void ResourcesInitOnceP() { Q_INIT_RESOURCE(icons); }  // linked from a static library

static void ResourcesLoadP() {
  static const bool fDone = (ResourcesInitOnceP(), true);
  (void)fDone;
}

QIcon TfmRes::IconF(const QString& sName) {
  ResourcesLoadP();
  return IconLazyF([sName] {
    // rendered once from the SVG source at twice the tool bars' 32 pixels:
    // sharp on screens of up to two device pixels per pixel, and a fifth of
    // the memory that also keeping a 128-pixel copy took
    QSvgRenderer xSvg(QStringLiteral(":/icons/%1.svg").arg(sName));
    QPixmap xPix(64, 64);
    xPix.fill(Qt::transparent);
    QPainter xP(&xPix);
    xSvg.render(&xP);
    xP.end();
    return QIcon(xPix);
  });
}

void TfmRes::InitP() {
  for (const QString& sName : IconNames()) iml32 << IconF(sName);
}

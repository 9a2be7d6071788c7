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

static void ResourcesInitOnceP() { Q_INIT_RESOURCE(resources); }  // linked from a static library

static void ResourcesLoadP() {
  static const bool fDone = (ResourcesInitOnceP(), true);
  (void)fDone;
}

QIcon TfmRes::IconF(const QString& sName) {
  ResourcesLoadP();
  // rendered once from the SVG source, at the list's size and twice that for
  // high-density screens
  QSvgRenderer xSvg(QStringLiteral(":/icons/%1.svg").arg(sName));
  QIcon xIcon;
  for (int iSize : {64, 128}) {
    QPixmap xPix(iSize, iSize);
    xPix.fill(Qt::transparent);
    QPainter xP(&xPix);
    xSvg.render(&xP);
    xP.end();
    xIcon.addPixmap(xPix);
  }
  return xIcon;
}

void TfmRes::InitP() {
  for (const QString& sName : IconNames()) iml32 << IconF(sName);
}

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

static void ResourcesLoadP() { Q_INIT_RESOURCE(resources); }  // linked from a static library

void TfmRes::InitP() {
  ResourcesLoadP();
  // Rendered once from the SVG sources, at the list's size and twice that
  // for high-density screens.
  for (const QString& sName : IconNames()) {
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
    iml32 << xIcon;
  }
}

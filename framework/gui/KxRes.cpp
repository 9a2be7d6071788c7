#include "KxRes.h"

namespace {
TfmKxRes* xCurrent = nullptr;
}

TfmKxRes::TfmKxRes(QObject* xOwner) : QObject(xOwner) {
  setObjectName(QStringLiteral("fmRes"));
  xCurrent = this;
}

TfmKxRes::~TfmKxRes() {
  if (xCurrent == this) xCurrent = nullptr;
}

TfmKxRes* xKxResF() { return xCurrent; }

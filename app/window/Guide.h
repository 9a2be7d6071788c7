#pragma once
// The user guide in a window of its own (F1): the guide shipped inside the
// program, with its pictures; its table of contents jumps to the sections,
// addresses open in the desktop's browser.
#include "KxFm.h"
#include <QTextBrowser>

class TfmGuide : public TfmKxFm {
  Q_OBJECT
public:
  explicit TfmGuide(QWidget* xOwner);
  void FormCreate() override;
  // Shows the guide (one window, raised when it is open already).
  static TfmGuide* ShowF(QWidget* xOwner);
  // Scrolls to the heading a link of the contents names ("#the-quote-server").
  bool fSectionShowF(const QString& sAnchor);

  QTextBrowser* mmoGuide;
};

/*
 * Shows the user guide, a Markdown resource, in a single window whose pointer xOpen becomes null
 * once that window is destroyed. FormCreate loads the guide and scales down any picture wider than
 * the page. Link clicks are handled here instead of by the browser. Web and mail addresses go to
 * the desktop, and fragment links go to fSectionShowF, which finds the heading whose sAnchorOfF
 * form matches the fragment.
 */
#include "Guide.h"
#include <QDesktopServices>
#include <QPointer>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextFragment>
#include <QTextImageFormat>
#include <QVBoxLayout>

namespace {
QPointer<TfmGuide> xOpen;

// A heading as the contents' links name it: lower case, blanks as dashes,
// other marks left out ("Where the program keeps its files" ->
// "where-the-program-keeps-its-files").
QString sAnchorOfF(const QString& sHeading) {
  QString s;
  // Every space becomes its own dash, so two blanks in a row give "--"; existing dashes are kept
  // and any other mark is dropped.
  for (QChar c : sHeading.trimmed().toLower())
    if (c.isLetterOrNumber() || c == u'-') s += c;
    else if (c.isSpace()) s += u'-';
  return s;
}
}  // namespace

TfmGuide::TfmGuide(QWidget* xOwner) : TfmKxFm(xOwner) {
  setObjectName(QStringLiteral("fmGuide"));
  setWindowFlags(Qt::Window);
  auto xLay = new QVBoxLayout(this);
  xLay->setContentsMargins(0, 0, 0, 0);
  mmoGuide = new QTextBrowser(this);
  mmoGuide->setObjectName(QStringLiteral("mmoGuide"));
  mmoGuide->setAccessibleName(QStringLiteral("User guide"));
  // With automatic link following off, every click reaches the handler below, so the browser never
  // replaces the guide with another source.
  mmoGuide->setOpenLinks(false);
  xLay->addWidget(mmoGuide);
  connect(mmoGuide, &QTextBrowser::anchorClicked, this, Guarded(this, [this](const QUrl& x) {
            // http and https both start with "http"; links that are neither web, mail nor fragment
            // are ignored.
            if (x.scheme().startsWith(QStringLiteral("http")) || x.scheme() == QStringLiteral("mailto"))
              QDesktopServices::openUrl(x);
            else if (x.hasFragment())
              fSectionShowF(x.fragment());
          }));
  resize(820, 900);
}

void TfmGuide::FormCreate() {
  TfmKxFm::FormCreate();
  setWindowTitle(QStringLiteral("Quorvane user guide"));
  // its pictures are found beside it, in the program's resources
  mmoGuide->setSearchPaths({QStringLiteral(":/guide")});
  mmoGuide->setSource(QUrl(QStringLiteral("qrc:/guide/guide.md")), QTextDocument::MarkdownResource);
  // the pictures (screenshots of a whole window) no wider than the page
  constexpr int iPictureMax = 760;
  // Every fragment of every block is walked, because an image is stored as a character format on a
  // fragment.
  for (QTextBlock b = mmoGuide->document()->begin(); b.isValid(); b = b.next())
    for (auto it = b.begin(); !it.atEnd(); ++it) {
      const QTextFragment x = it.fragment();
      QTextImageFormat f = x.charFormat().toImageFormat();
      if (!f.isValid()) continue;
      const QImage xImage = mmoGuide->document()->resource(QTextDocument::ImageResource, QUrl(f.name())).value<QImage>();
      if (xImage.isNull() || xImage.width() <= iPictureMax) continue;
      f.setWidth(iPictureMax);
      // Height is scaled with integer arithmetic to keep the aspect ratio: 1520 x 1000 becomes 760
      // x 500.
      f.setHeight(xImage.height() * iPictureMax / xImage.width());
      // The fragment is selected and its format replaced, because changing the copy f alone does
      // not alter the document.
      QTextCursor c(mmoGuide->document());
      c.setPosition(x.position());
      c.setPosition(x.position() + x.length(), QTextCursor::KeepAnchor);
      c.setCharFormat(f);
    }
}

TfmGuide* TfmGuide::ShowF(QWidget* xOwner) {
  // A destroyed guide leaves xOpen null, so a new one is created; otherwise the existing window is
  // reused.
  if (!xOpen) xOpen = TfmKxFm::Create<TfmGuide>(xOwner);
  xOpen->show();
  xOpen->raise();
  xOpen->activateWindow();
  return xOpen;
}

bool TfmGuide::fSectionShowF(const QString& sAnchor) {
  for (QTextBlock b = mmoGuide->document()->begin(); b.isValid(); b = b.next())
    if (b.blockFormat().headingLevel() > 0 && sAnchorOfF(b.text()) == sAnchor) {
      QTextCursor c(b);
      mmoGuide->setTextCursor(c);
      // the heading at the top, not merely somewhere in view
      mmoGuide->verticalScrollBar()->setValue(mmoGuide->verticalScrollBar()->maximum());
      // After jumping to the bottom, scrolling back until the cursor is visible brings the heading
      // to the top edge.
      mmoGuide->ensureCursorVisible();
      return true;
    }
  // False when no heading matches, and the view is left where it was.
  return false;
}

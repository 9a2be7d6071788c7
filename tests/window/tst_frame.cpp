// The base frame and the icon resources.
#include "KxFr.h"
#include "Resource.h"
#include "TestBase.h"
#include <QLabel>

namespace {
class TfrProbe : public TfrKx {
public:
  using TfrKx::TfrKx;
  void InitP() override {
    // Checks whether al->Images() is already non-null before the base InitP runs; creationOrder
    // asserts this to show the image list exists before InitP.
    fImagesAtInit = al->Images() != nullptr;
    TfrKx::InitP();
    // The label goes into layAnchor after the base InitP, so creationOrder can expect layAnchor to
    // be visible to the frame only when this flag is set.
    if (fWithToolBar) new QLabel("bar", layAnchor);
    xCalls << "InitP";
  }
  void OnShowP() override { xCalls << "OnShowP"; }
  void OnHideP() override { xCalls << "OnHideP"; }
  // It is static so it can be set before Create builds the probe. Its value carries over between
  // tests, which is why visibilityHooks sets it back to false.
  inline static bool fWithToolBar = false;
  bool fImagesAtInit = false;
  QStringList xCalls;
};
}  // namespace

class TestFrame : public QObject {
  Q_OBJECT
private slots:
  // One resource object serves every test and is deleted in cleanupTestCase. The icons and
  // creationOrder tests compare against its iml32.
  void initTestCase() { fmRes = TfmKxRes::Create<TfmRes>(nullptr); }
  void cleanupTestCase() { delete fmRes; }

  void icons() {
    QCOMPARE(fmRes->iml32.size(), 11);
    QCOMPARE(fmRes->iml16.size(), 0);
    for (const QIcon& x : fmRes->iml32) {
      // Each icon is drawn at 64x64. The centre pixel (32,32) must have some alpha and the corner
      // pixel (0,0) none.
      const QImage xImg = x.pixmap(64, 64).toImage();
      QCOMPARE(xImg.size(), QSize(64, 64));
      QVERIFY(qAlpha(xImg.pixel(32, 32)) > 0);      // drawn
      QCOMPARE(qAlpha(xImg.pixel(0, 0)), 0);        // rounded corner stays clear
    }
    QCOMPARE(TfmRes::IconNames()[icoRange5Y], QString("chart-range-6"));
    for (const char* s : {"select-rates", "about"}) QVERIFY2(!TfmRes::IconF(s).pixmap(32, 32).isNull(), s);
    // icons are made when first drawn: then they look as if made at once, in
    // every mode, and so do copies
    const QIcon xStd = StandardIconF(QStyle::SP_ArrowUp);
    QVERIFY(!xStd.isNull());
    QCOMPARE(xStd.pixmap(16, 16).toImage(), QApplication::style()->standardIcon(QStyle::SP_ArrowUp).pixmap(16, 16).toImage());
    QIcon xAbout = TfmRes::IconF("about");
    QCOMPARE(xAbout.actualSize(QSize(32, 32)), QSize(32, 32));
    QVERIFY(xAbout.pixmap(32, 32, QIcon::Disabled).toImage() != xAbout.pixmap(32, 32).toImage());
    const QImage xBefore = xAbout.pixmap(32, 32).toImage();
    QIcon xCopy = xAbout;
    xCopy.addPixmap(QPixmap(8, 8));  // a change to the copy detaches it
    QCOMPARE(xAbout.pixmap(32, 32).toImage(), xBefore);
    QCOMPARE(xCopy.pixmap(32, 32).toImage(), xBefore);
  }

  void creationOrder_data() {
    QTest::addColumn<bool>("toolBar");
    QTest::newRow("empty anchor") << false;
    QTest::newRow("anchor with tool bar") << true;
  }
  void creationOrder() {
    QFETCH(bool, toolBar);
    // This runs once per data row: false for "empty anchor", true for "anchor with tool bar".
    TfrProbe::fWithToolBar = toolBar;
    QWidget xHost;
    auto xFr = TfrKx::Create<TfrProbe>(&xHost);
    QVERIFY(xFr->fImagesAtInit);  // the icon list is there before InitP
    QCOMPARE(xFr->al->Images(), &fmRes->iml32);
    QCOMPARE(xFr->layAnchor->isVisibleTo(xFr), toolBar);
    QCOMPARE(xFr->Owner(), &xHost);
    QVERIFY(!xFr->isVisibleTo(&xHost));  // shown by its host, not by itself
    QCOMPARE(xFr->xCalls, QStringList{"InitP"});  // no hide hook before it was ever shown
  }

  void visibilityHooks() {
    TfrProbe::fWithToolBar = false;
    QWidget xHost;
    auto xFr = TfrKx::Create<TfrProbe>(&xHost);
    xFr->xCalls.clear();
    xFr->ShowP();
    xFr->ShowP();  // already visible: the hook runs again
    xFr->HideP();
    // Hiding through setVisible(false) instead of HideP still adds the fourth OnHideP entry.
    xFr->setVisible(false);
    QCOMPARE(xFr->xCalls, (QStringList{"OnShowP", "OnShowP", "OnHideP", "OnHideP"}));
  }

  void actionsLoggedFirst() {
    TLogScope xLog;
    QWidget xHost;
    auto xFr = TfrKx::Create<TfrProbe>(&xHost);
    int iBefore = -1;
    auto a = new TAction(xFr->al, "acDone", "Done", "done");
    a->SetImageIndex(icoOk);
    QVERIFY(!a->icon().isNull());
    // This records how many log lines exist when the handler runs. A count of 1 means the "## Exec
    // [Done]" line was written before OnExecute ran.
    a->OnExecute = [&] { iBefore = static_cast<int>(xLog.xCapture.xLines.size()); };
    a->trigger();
    QCOMPARE(xLog.xCapture.Texts(), QStringList{"## Exec [Done]"});
    QCOMPARE(iBefore, 1);
  }

  void initTimerRelayoutsOnce() {
    struct TfrResize : TfrKx {
      using TfrKx::TfrKx;
      int iResizes = 0;
      void resizeEvent(QResizeEvent* e) override {
        ++iResizes;
        TfrKx::resizeEvent(e);
      }
    };
    QWidget xHost;
    auto xFr = TfrKx::Create<TfrResize>(&xHost);
    // iStart takes in any resizes from construction. After 80 ms, exactly one more must have come,
    // and tmInit must no longer be active, so the timer fired only once.
    const int iStart = xFr->iResizes;
    QTest::qWait(80);
    QCOMPARE(xFr->iResizes, iStart + 1);
    QVERIFY(!xFr->tmInit->isActive());
  }
};

QVN_TEST_MAIN(TestFrame)
#include "tst_frame.moc"

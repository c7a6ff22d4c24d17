// The clickable label: every button clicks, on the press, and the press
// stays with the label.
#include "MyQLabel.h"

#include <QSignalSpy>
#include <QtTest>

#include "AideTests.h"

// Counts the label's clicked() signals with a QSignalSpy while mouse events are sent to it, then
// checks that a parent widget gets none of its presses.
class TestMyQLabel : public QObject {
    Q_OBJECT

private slots:
    void everyButtonClicks_data()
    {
        QTest::addColumn<int>("bouton");
        QTest::newRow("left") << int(Qt::LeftButton);
        QTest::newRow("right") << int(Qt::RightButton);
        QTest::newRow("middle") << int(Qt::MiddleButton);
    }

    void everyButtonClicks()
    {
        QFETCH(int, bouton);
        MyQLabel label;
        QSignalSpy clics(&label, SIGNAL(clicked()));
        QTest::mousePress(&label, Qt::MouseButton(bouton));
        // The count is read between press and release, so a label that clicked on the release
        // would fail here. The second check rules out a further click.
        QCOMPARE(clics.count(), 1);
        QTest::mouseRelease(&label, Qt::MouseButton(bouton));
        QCOMPARE(clics.count(), 1);
    }

    void doubleClickClicksTwice()
    {
        MyQLabel label;
        QSignalSpy clics(&label, SIGNAL(clicked()));
        // What a double click delivers: press, release, double click, release.
        const QPoint p(5, 5);
        envoyerSouris(&label, QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton);
        envoyerSouris(&label, QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton);
        envoyerSouris(&label, QEvent::MouseButtonDblClick, p, Qt::LeftButton, Qt::LeftButton);
        envoyerSouris(&label, QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton);
        // The press gives one click and the double-click event the other; the two releases add
        // none.
        QCOMPARE(clics.count(), 2);
    }

    void parentNeverSeesThePress()
    {
        struct Parent : QWidget {
            int presses = 0;
            void mousePressEvent(QMouseEvent *) override { ++presses; }
        } parent;
        // The parent owns the label and deletes it when the test ends. A plain QWidget ignores a
        // press, which would then go on to the parent and raise its counter.
        auto *label = new MyQLabel(&parent);
        QTest::mousePress(label, Qt::LeftButton);
        QCOMPARE(parent.presses, 0);
    }
};

QTEST_MAIN(TestMyQLabel)
#include "tst_myqlabel.moc"

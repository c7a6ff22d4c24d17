// Qt's own texts in the player: the open dialog reads French whatever the
// desktop's language, and the player starts without the translations too.
#include "MainWindow.h"
#include "MyController.h"
#include "OpaqueListe.h"
#include "PlaySdkDouble.h"
#include "TextesInterface.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QTimer>
#include <QtTest>

class TestTextes : public QObject {
    Q_OBJECT

private slots:
    // click() on the add button does not return while the dialog is open. A timer started
    // beforehand therefore reads the texts from inside the dialog's own event loop and closes it,
    // and the comparisons follow once click() is back.
    void openDialogReadsFrench()
    {
        QVERIFY2(qgetenv("QT_QPA_PLATFORM") != "offscreen", "this test needs an X display");
        // On a French desktop the dialog could read French without the installed translations, and
        // the test would prove nothing.
        QVERIFY2(!QLocale::system().name().startsWith("fr"), "the desktop's language must not be French here");
        PlaySdkDouble::reset();
        MyController controller;

        QString titre;
        QStringList filtres;
        QString ouvrir, annuler, regarderDans;
        QTimer sonde;
        connect(&sonde, &QTimer::timeout, [&] {
            QWidget *modale = QApplication::activeModalWidget();
            if (!modale || !modale->isVisible())
                return;
            // Stopped before the window is touched, so the texts are read once. Another kind of
            // modal window is closed too: the strings then stay empty and the comparisons fail,
            // instead of click() waiting on.
            sonde.stop();
            if (auto *dialogue = qobject_cast<QFileDialog *>(modale)) {
                titre = dialogue->windowTitle();
                filtres = dialogue->nameFilters();
                auto *boutons = dialogue->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
                if (boutons) {
                    // The ampersand marks the shortcut letter, so "&Ouvrir" has to become "Ouvrir"
                    // before it is compared.
                    ouvrir = boutons->button(QDialogButtonBox::Open)->text().remove(QLatin1Char('&'));
                    annuler = boutons->button(QDialogButtonBox::Cancel)->text().remove(QLatin1Char('&'));
                }
                if (auto *label = dialogue->findChild<QLabel *>(QStringLiteral("lookInLabel")))
                    regarderDans = label->text();
            }
            modale->close();
        });
        sonde.start(50);
        // Returns once the dialog is closed: cancelled, it adds nothing.
        controller.opaqueListe->boutonAjouter->click();
        QCOMPARE(ouvrir, QStringLiteral("Ouvrir"));
        QCOMPARE(annuler, QStringLiteral("Annuler"));
        QCOMPARE(regarderDans, QStringLiteral("Voir dans :"));
        // The player's own texts stay as they are.
        QCOMPARE(titre, QStringLiteral("Open video"));
        QCOMPARE(filtres, QStringList{QStringLiteral("Image Files (*.k5)")});
        QCOMPARE(controller.opaqueListe->nombreVideos, 0);
    }

    void missingTranslationsStopNothing()
    {
        QTemporaryDir vide;
        QVERIFY(vide.isValid());
        // The folder is empty, so Installer() must answer false, and the controller built next
        // must still show its window and open a file.
        QVERIFY(!TextesInterface::Installer(*qApp, vide.path()));
        PlaySdkDouble::reset();
        MyController controller;
        controller.mainWindow->show();
        QVERIFY(QTest::qWaitForWindowExposed(controller.mainWindow));
        controller.opaqueListe->AjouterFichier(QStringLiteral("a.k5"), QStringLiteral("/v/a.k5"));
        QVERIFY(controller.fileOpen);
    }
};

int main(int argc, char **argv)
{
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
    // Without this attribute, asking one widget for its native window would make its siblings
    // native too.
    QApplication::setAttribute(Qt::AA_DontCreateNativeWidgetSiblings);
    QApplication app(argc, argv);
    // Missing translations only give a warning here, so the test that does not need them still
    // runs.
    if (!TextesInterface::Installer(app))
        qWarning("Qt's French translations were not found");
    TestTextes test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_textes.moc"

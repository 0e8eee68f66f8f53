// Qt's file dialogs behind the dialog service: window-modal, never a nested
// event loop, a dialog closed any way answers the service once, and Qt's own
// texts in the dialog speak the interface's language.

#include "shell/QtFileDialogBackend.h"
#include "config/ConfigRecord.h"
#include "support/ScratchRoot.h"
#include "support/Translations.h"
#include "kit/Theme.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace vellumo;
using namespace vellumo::test;

namespace {

class QtFileDialogs : public ScratchRootTest
{
protected:
    std::shared_ptr<const CapabilitySet> set =
        std::make_shared<const CapabilitySet>(CapabilitySet::production(ConfigRecord::defaults()));
    std::shared_ptr<FileAccessGrants> grants = std::make_shared<FileAccessGrants>();
    QTemporaryDir elsewhere;
};

QFileDialog* openFileDialog()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible())
            return d;
    return nullptr;
}

template <typename T>
bool waitFor(const QFuture<T>& future)
{
    return QTest::qWaitFor([&] { return future.isFinished(); }, 10000);
}

} // namespace

TEST_F(QtFileDialogs, DoNotBlockTheCallerAndAnswerTheDialogService)
{
    const QString file = elsewhere.path() + "/pick.vlmo";
    scratch.writeFile(file, "{}");
    DialogService real(set, grants, std::make_shared<QtFileDialogBackend>());

    OpenDialogOptions options;
    options.title = "Ouvrir";
    options.defaultPath = elsewhere.path();
    options.filters = {{"Vellumo", {"vlmo", "vlmdoc"}}};
    QFuture<QStringList> chosen = real.open(options);
    QFileDialog* dialog = openFileDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(chosen.isFinished());
    EXPECT_EQ(dialog->nameFilters(), QStringList{"Vellumo (*.vlmo *.vlmdoc)"});
    dialog->selectFile(file);
    QMetaObject::invokeMethod(dialog, "accept");
    ASSERT_TRUE(waitFor(chosen));
    EXPECT_EQ(chosen.result(), QStringList{file});
    EXPECT_TRUE(grants->allows(file));

    QFuture<QString> saved = real.save({});
    dialog = openFileDialog();
    ASSERT_NE(dialog, nullptr);
    dialog->reject();
    ASSERT_TRUE(waitFor(saved));
    EXPECT_TRUE(saved.result().isEmpty());

    // A dialog destroyed without an answer counts as cancelled.
    QFuture<QString> dropped = real.save({});
    dialog = openFileDialog();
    ASSERT_NE(dialog, nullptr);
    delete dialog;
    ASSERT_TRUE(waitFor(dropped));
    EXPECT_TRUE(dropped.result().isEmpty());
}

// Keeps a picture of each (build folder, tests/shell/screenshots/).
TEST_F(QtFileDialogs, SpeakTheInterfacesLanguage)
{
    const struct
    {
        const char* language;
        const char* cancel;
        const char* fileName;
    } rows[] = {
        {"fr", "Annuler", "Nom de fichier :"},
        {"de", "Abbrechen", "Dateiname:"},
        {"es", "Cancelar", "Nombre de fichero:"},
        {"it", "Annulla", "Nome del file:"},
        {"pt", "Cancelar", "Nome do arquivo:"},
        {"en", "Cancel", "File name:"},
    };
    const QString shots = QStringLiteral(VELLUMO_TEST_OUTPUT_DIR "/screenshots");
    QDir().mkpath(shots);
    for (const char* theme : {Theme::DARK, Theme::LIGHT}) {
        Theme::setTheme(QString::fromLatin1(theme));
        for (const auto& row : rows) {
            SCOPED_TRACE(std::string(theme) + " " + row.language);
            test::translations().changeLanguage(QString::fromLatin1(row.language));
            QFuture<QStringList> chosen = QtFileDialogBackend().open({});
            QFileDialog* dialog = openFileDialog();
            ASSERT_NE(dialog, nullptr);
            auto* buttons = dialog->findChild<QDialogButtonBox*>();
            ASSERT_NE(buttons, nullptr);
            ASSERT_NE(buttons->button(QDialogButtonBox::Cancel), nullptr);
            EXPECT_EQ(buttons->button(QDialogButtonBox::Cancel)->text().remove(QLatin1Char('&')),
                QString::fromUtf8(row.cancel));
            auto* label = dialog->findChild<QLabel*>(QStringLiteral("fileNameLabel"));
            ASSERT_NE(label, nullptr);
            EXPECT_EQ(label->text().remove(QLatin1Char('&')), QString::fromUtf8(row.fileName));
            QTest::qWait(50);
            dialog->grab().save(shots + QStringLiteral("/file-dialog-%1-%2.png").arg(QLatin1String(theme), QLatin1String(row.language)));
            dialog->reject();
            ASSERT_TRUE(waitFor(chosen));
        }
    }
    Theme::setTheme(QString::fromLatin1(Theme::DARK));
}

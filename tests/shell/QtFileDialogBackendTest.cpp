// Qt's file dialogs behind the dialog service: window-modal, never a nested
// event loop, a dialog closed any way answers the service once; Qt's own
// texts in the dialog speak the interface's language, its sizes and dates
// are written in it, and its columns fit what they show.

#include "shell/ProgramLocale.h"
#include "shell/QtFileDialogBackend.h"
#include "config/ConfigRecord.h"
#include "support/ScratchRoot.h"
#include "support/Translations.h"
#include "kit/Theme.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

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
    const ProgramLocale locale;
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

// In French the dialog lists a folder as "Dossier" (Qt 6 asks that word in a
// context the French translation lacks) and writes sizes and dates in
// French, not in the system's English; the size, type and date columns are
// as wide as their texts, and the names keep room for themselves. The program's locale follows the interface's
// language while it is followed, and comes back after.
TEST_F(QtFileDialogs, ListFilesInTheInterfacesLanguageWithWholeColumns)
{
    const QString folder = elsewhere.path();
    QDir(folder).mkdir(QStringLiteral("Mariage Léa et Hugo"));
    scratch.writeFile(folder + QStringLiteral("/fond-champetre-aquarelle.png"), QByteArray(123456, 'x'));
    scratch.writeFile(folder + QStringLiteral("/notes.txt"), QByteArray(1500, 'x'));
    const QLocale before;
    const struct
    {
        const char* language;
        QLocale::Language locale;
        const char* folderType;
    } rows[] = {
        {"fr", QLocale::French, "Dossier"},
        {"de", QLocale::German, "Verzeichnis"},
        {"es", QLocale::Spanish, "Carpeta"},
        {"it", QLocale::Italian, "Cartella"},
        {"pt", QLocale::Portuguese, "Pasta"},
        {"en", QLocale::English, "Folder"},
    };
    const QString shots = QStringLiteral(VELLUMO_TEST_OUTPUT_DIR "/screenshots");
    QDir().mkpath(shots);
    // Qt's dialog keeps its columns' widths from one opening to the next
    // (in Qt's own settings, here under the scratch root): narrow ones, as
    // an operator may have left them, must not cut a size or a type.
    const QString configs = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, scratch.path() + QStringLiteral("/config"));
    {
        QFuture<QStringList> chosen = QtFileDialogBackend().open({});
        QFileDialog* dialog = openFileDialog();
        ASSERT_NE(dialog, nullptr);
        auto* details = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
        ASSERT_NE(details, nullptr);
        for (int column = 1; column < details->header()->count(); ++column) {
            details->header()->setSectionResizeMode(column, QHeaderView::Interactive);
            details->header()->resizeSection(column, 24);
        }
        dialog->reject();
        ASSERT_TRUE(waitFor(chosen));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    {
        const ProgramLocale locale;
        for (const auto& row : rows) {
            SCOPED_TRACE(row.language);
            test::translations().changeLanguage(QString::fromLatin1(row.language));
            EXPECT_EQ(QLocale().language(), row.locale);
            OpenDialogOptions options;
            options.defaultPath = folder;
            QFuture<QStringList> chosen = QtFileDialogBackend().open(options);
            QFileDialog* dialog = openFileDialog();
            ASSERT_NE(dialog, nullptr);
            auto* details = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
            ASSERT_NE(details, nullptr);
            // The listing is read on Qt's own thread; the folder's type comes last.
            const auto cell = [details](const QString& name, int column) {
                QAbstractItemModel* model = details->model();
                for (int r = 0; r < model->rowCount(details->rootIndex()); ++r) {
                    const QModelIndex at = model->index(r, 0, details->rootIndex());
                    if (at.data().toString() == name)
                        return model->index(r, column, details->rootIndex()).data().toString();
                }
                return QString();
            };
            ASSERT_TRUE(QTest::qWaitFor(
                [&] { return !cell(QStringLiteral("Mariage Léa et Hugo"), 2).isEmpty() && !cell(QStringLiteral("notes.txt"), 3).isEmpty(); },
                10000));
            EXPECT_EQ(cell(QStringLiteral("Mariage Léa et Hugo"), 2).toStdString(), row.folderType);
            const QLocale interfaceLocale(QString::fromLatin1(row.language));
            const QFileInfo notes(folder + QStringLiteral("/notes.txt"));
            EXPECT_EQ(cell(QStringLiteral("notes.txt"), 1).toStdString(), interfaceLocale.formattedDataSize(notes.size()).toStdString());
            EXPECT_EQ(cell(QStringLiteral("notes.txt"), 3).toStdString(),
                interfaceLocale.toString(notes.lastModified(), QLocale::ShortFormat).toStdString());

            QTest::qWait(50);
            QCoreApplication::processEvents();
            QHeaderView* header = details->header();
            // The name takes the rest, enough for these names at the
            // dialog's first size.
            for (int column = 0; column < header->count(); ++column) {
                if (header->isSectionHidden(column))
                    continue;
                EXPECT_GE(header->sectionSize(column), static_cast<QAbstractItemView*>(details)->sizeHintForColumn(column)) << "column " << column;
                EXPECT_GE(header->sectionSize(column), header->sectionSizeHint(column)) << "column " << column;
            }
            auto* places = dialog->findChild<QListView*>(QStringLiteral("sidebar"));
            ASSERT_NE(places, nullptr);
            EXPECT_GE(places->viewport()->width(), static_cast<QAbstractItemView*>(places)->sizeHintForColumn(0));
            dialog->grab().save(shots + QStringLiteral("/file-dialog-listing-%1.png").arg(QLatin1String(row.language)));
            dialog->reject();
            ASSERT_TRUE(waitFor(chosen));
        }
    }
    EXPECT_EQ(QLocale(), before);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, configs);
}

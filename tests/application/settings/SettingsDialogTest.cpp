// The settings dialog over a real settings database (or none) and project
// services the test stands in for.

#include "support/Translations.h"
#include "database/LibraryThread.h"
#include "database/LocalDatabase.h"
#include "database/SettingKeys.h"
#include "database/Settings.h"
#include "kit/ConfirmModal.h"
#include "kit/KeyboardFocus.h"
#include "kit/OverlayHost.h"
#include "kit/Theme.h"
#include "application/settings/BoutonReglages.h"
#include "application/settings/DialogueReglages.h"
#include "application/settings/FenetreInfoTelemetrie.h"
#include "application/settings/ReglagesControles.h"
#include "application/settings/VoletApparence.h"
#include "application/settings/VoletConfidentialite.h"
#include "application/settings/VoletFichiers.h"
#include "live/LiveEngineSetting.h"
#include "core/Futures.h"
#include "platform/ShellService.h"
#include "support/KeyboardSupport.h"
#include "support/DialogChecks.h"
#include "support/LogCapture.h"
#include "support/WindowFixture.h"

#include <QCheckBox>
#include <QLabel>
#include <QScrollArea>
#include <QSignalSpy>

#include <optional>

using namespace vellumo;
using namespace vellumo::test;

namespace {

// Records each URL it is asked to open and reports success, starting nothing. The open-folder test
// compares opened with the folder's file URL.
struct RecordingLauncher : DesktopLauncher
{
    QList<QUrl> opened;
    bool openUrl(const QUrl& url) override
    {
        opened.append(url);
        return true;
    }
    bool startDetached(const QString&, const QStringList&) override { return true; }
};

// Builds a settings button over a LibraryThread on databasePath(). The folder services are lambdas
// over the fields below: a test sets the answers (chosen, count) and reads back what was asked
// (dialogOptions, counted, notified).
class SettingsDialogTest : public WindowFixture
{
protected:
    std::unique_ptr<LibraryThread> library;
    QObject owner;
    std::unique_ptr<Settings> settings;
    std::unique_ptr<LiveEngineSetting> live;
    std::shared_ptr<RecordingLauncher> launcher = std::make_shared<RecordingLauncher>();
    ReglagesServices services;
    BoutonReglages* button = nullptr;

    // What the folder picker returns; an empty list is treated as a cancelled picker.
    QStringList chosen;
    OpenDialogOptions dialogOptions;
    // The number of project files reported for any folder counted.
    int count = 0;
    QStringList counted;
    int notified = 0;

    // Virtual so that a subclass can supply a path that cannot be opened. It is read once in
    // SetUp, before the library exists.
    virtual QString databasePath() const { return LocalDatabase::defaultPath(); }

    void SetUp() override
    {
        WindowFixture::SetUp();
        // Built in dependency order: the library, then the settings on it, then the live setting
        // on the settings. TearDown releases them in reverse.
        library = std::make_unique<LibraryThread>(databasePath());
        settings = std::make_unique<Settings>(*library, &owner);
        live = std::make_unique<LiveEngineSetting>(*settings);
        services.settings = settings.get();
        services.moteurLive = live.get();
        services.getProjectsDir = [this] {
            // A projects folder that was never stored falls back to /defaut/projets.
            return settings->getSetting(SETTING_PROJECTS_DIRECTORY).then([](const std::optional<QString>& v) {
                return v.value_or(QStringLiteral("/defaut/projets"));
            });
        };
        services.compterFichiersProjet = [this](const QString& folder) {
            counted.append(folder);
            return readyFuture(count);
        };
        services.notifyProjectsDirChanged = [this] { ++notified; };
        services.choisirDossier = [this](const OpenDialogOptions& options) {
            dialogOptions = options;
            return readyFuture(chosen);
        };
        // Commands go through a real ShellService with production capabilities but with the
        // recording launcher. Opening a folder therefore ends up in launcher->opened and starts
        // nothing.
        services.executer = ReglagesServices::executerPar(std::make_shared<ShellService>(
            std::make_shared<const CapabilitySet>(CapabilitySet::production(ConfigRecord::defaults())), launcher));
        button = new BoutonReglages(services, page);
        page->layout()->addWidget(button);
    }

    void TearDown() override
    {
        // The button is deleted first, while the settings and library its services point to still
        // exist. The theme is reset because several tests change it.
        delete button;
        settle();
        Theme::setTheme(Theme::DARK);
        WindowFixture::TearDown();
        settings.reset();
        library.reset();
    }

    // An ASSERT inside a void helper only leaves the helper, so a write that takes longer than 10
    // s fails the test without stopping it.
    void store(const char* key, const QString& value) { ASSERT_TRUE(finish(settings->setSetting(key, value))); }
    std::optional<QString> stored(const char* key)
    {
        // A read that has not finished fails the expectation. result() then blocks until the value
        // arrives.
        auto read = settings->getSetting(key);
        EXPECT_TRUE(finish(read));
        return read.result();
    }
    template <typename T>
    static bool finish(const QFuture<T>& future)
    {
        // Spins the event loop for up to 10 s and is true once the future has finished.
        return QTest::qWaitFor([&] { return future.isFinished(); }, 10000);
    }

    // Clicks the button and settles. If a tab is given, it then clicks that tab's rail button; an
    // empty tab keeps whatever tab the dialog reopened on.
    DialogueReglages* open(const QString& tab = {})
    {
        QTest::mouseClick(button, Qt::LeftButton);
        settle();
        DialogueReglages* dialog = button->dialogue();
        EXPECT_NE(dialog, nullptr);
        if (dialog && !tab.isEmpty())
            QTest::mouseClick(dialog->ongletBouton(tab), Qt::LeftButton);
        return dialog;
    }
    VoletFichiers* openFiles()
    {
        // Waits for lu() so that checks see the stored values rather than what the panel showed
        // before its read.
        auto* files = qobject_cast<VoletFichiers*>(open("fichiers")->voletActif());
        EXPECT_NE(files, nullptr);
        EXPECT_TRUE(QTest::qWaitFor([&] { return files->lu(); }, 10000));
        return files;
    }
    // Only visible labels count. When zero projects will join, the count line is left out, leaving
    // two lines instead of three.
    static QStringList shownLines(ConfirmModal* modal)
    {
        QStringList lines;
        for (QLabel* label : modal->body()->findChildren<QLabel*>()) {
            if (label->isVisible())
                lines.append(label->text());
        }
        return lines;
    }
};

// A settings database that cannot be opened: its folder is a file.
class SettingsWithoutDatabaseTest : public SettingsDialogTest
{
protected:
    // Writes a plain file named not-a-folder and puts the database path under it, so the database
    // cannot be created. The base SetUp reaches this override because the object is fully built by
    // then.
    QString databasePath() const override
    {
        scratch.writeFile(scratch.path() + "/not-a-folder", "x");
        return scratch.path() + "/not-a-folder/kestrane.db";
    }
};

} // namespace

TEST_F(SettingsDialogTest, ReopenedDialogShowsTheLastTabAndClosesThreeWays)
{
    DialogueReglages* dialog = open();
    // A first opening shows the apparence tab, and the panel's property names the same tab.
    EXPECT_EQ(dialog->ongletActif(), "apparence");
    EXPECT_EQ(dialog->panneau()->property("data-volet-actif").toString(), "apparence");
    EXPECT_EQ(dialog->versionLabel()->text(), "Vellumo v" + Settings::getAppVersion());

    // A click on the title inside the panel must not close the dialog.
    QTest::mouseClick(dialog->titleLabel(), Qt::LeftButton);
    settle();
    EXPECT_EQ(button->dialogue(), dialog) << "a click inside the panel keeps it open";

    // Escape, the close button, and a click at (4, 4) of the window, outside the panel.
    const std::function<void(DialogueReglages*)> closes[] = {
        [](DialogueReglages* d) { QTest::keyClick(d, Qt::Key_Escape); },
        [](DialogueReglages* d) { QTest::mouseClick(d->closeButton(), Qt::LeftButton); },
        [this](DialogueReglages*) { clickAt(QPoint(4, 4)); },
    };
    int way = 0;
    for (const auto& close : closes) {
        // Each round opens on fichiers, closes one way, reopens without naming a tab and expects
        // fichiers to be remembered. Going back to apparence before fermer() makes the next
        // round's open("fichiers") a real change of tab.
        dialog = open("fichiers");
        close(dialog);
        settle();
        EXPECT_EQ(button->dialogue(), nullptr) << "way " << way;
        dialog = open();
        EXPECT_EQ(dialog->ongletActif(), "fichiers") << "way " << way;
        EXPECT_NE(qobject_cast<VoletFichiers*>(dialog->voletActif()), nullptr);
        QTest::mouseClick(dialog->ongletBouton("apparence"), Qt::LeftButton);
        button->fermer();
        settle();
        ++way;
    }
}

TEST_F(SettingsDialogTest, EveryTabLabelFitsTheRailInEveryLanguage)
{
    Theme::setTheme(QString::fromLatin1(Theme::DARK)); // the style sheet sets the tabs' font and padding
    DialogueReglages* dialog = open();
    for (const char* language : {"fr", "en", "es", "de", "it", "pt"}) {
        test::translations().changeLanguage(QString::fromLatin1(language));
        for (const QString& active : DialogueReglages::onglets()) {
            // The chosen tab is in bold, which widens it.
            QTest::mouseClick(dialog->ongletBouton(active), Qt::LeftButton);
            settle();
            for (const QString& id : DialogueReglages::onglets()) {
                // For example, a 120 px tab may hold text up to 104 px wide. Every tab is checked
                // with each tab in turn chosen.
                QPushButton* tab = dialog->ongletBouton(id);
                // The tabs' side padding is 8 px.
                EXPECT_GE(tab->width() - 16, tab->fontMetrics().horizontalAdvance(tab->text()))
                    << language << " " << tab->text().toStdString() << (id == active ? " (chosen)" : "");
            }
        }
        // Fitting the labels in any language must not widen the dialog past 720 px.
        EXPECT_LE(dialog->box()->width(), 720) << language;
    }
}

TEST_F(SettingsDialogTest, SegmentsPressOnlyTheExactStoredValue)
{
    // The stored interval 120 is none of the segments 60, 300 or 900, so no segment is pressed and
    // valeur() is empty. A recent-files count of 50 is pressed as is.
    store(SETTING_AUTO_SAVE, "true");
    store(SETTING_AUTO_SAVE_INTERVAL, "120");
    store(SETTING_RECENT_FILES_MAX, "50");
    VoletFichiers* files = openFiles();
    EXPECT_TRUE(files->sauvegarde()->isChecked());
    EXPECT_FALSE(files->intervalle()->valeur().has_value());
    for (const char* seconds : {"60", "300", "900"})
        EXPECT_FALSE(files->intervalle()->bouton(seconds)->isChecked()) << seconds;
    EXPECT_EQ(files->recents()->valeur(), QString("50"));

    // Clicking 300 stores "300" and presses that segment, whose label reads "5 min".
    QTest::mouseClick(files->intervalle()->bouton("300"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return files->intervalle()->valeur() == QString("300"); }, 10000));
    EXPECT_EQ(stored(SETTING_AUTO_SAVE_INTERVAL), QString("300"));
    EXPECT_TRUE(files->intervalle()->bouton("300")->isChecked());
    EXPECT_EQ(files->intervalle()->bouton("300")->text(), "5 min");

    // Unticking autosave stores the exact string "false".
    QTest::mouseClick(files->sauvegarde(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return stored(SETTING_AUTO_SAVE) == QString("false"); }, 10000));
    EXPECT_FALSE(files->sauvegarde()->isChecked());

    // Read rules checked one by one. Autosave is on only for the exact string "true", so "TRUE"
    // and "abc" read as off. A missing value presses the defaults 300 and 20. "900" presses an
    // interval but no recent count, "10" a recent count but no interval, and "300.0" neither.
    const struct
    {
        std::optional<QString> stored;
        std::optional<QString> interval;
        std::optional<QString> recents;
        bool autosave;
    } reads[] = {
        {std::nullopt, QString("300"), QString("20"), false},
        {QString("true"), QString("300"), QString("20"), true},
        {QString("TRUE"), QString("300"), QString("20"), false},
        {QString("abc"), QString("300"), QString("20"), false},
        {QString("900"), QString("900"), std::nullopt, false},
        {QString("10"), std::nullopt, QString("10"), false},
        {QString("300.0"), QString("300"), std::nullopt, false},
    };
    for (const auto& r : reads) {
        const std::string name = r.stored.value_or("(absent)").toStdString();
        EXPECT_EQ(VoletFichiers::intervallePresse(r.stored), r.interval) << name;
        EXPECT_EQ(VoletFichiers::recentsPresse(r.stored), r.recents) << name;
        EXPECT_EQ(VoletFichiers::sauvegardeActive(r.stored), r.autosave) << name;
    }
}

TEST_F(SettingsDialogTest, ChangingTheProjectsFolderAsksFirstAndCountsWhatJoins)
{
    store(SETTING_PROJECTS_DIRECTORY, "/ancien/projets");
    VoletFichiers* files = openFiles();
    EXPECT_EQ(files->cheminLabel()->text(), "/ancien/projets");

    // An empty choice reads as a cancelled picker: the options are still sent, but nothing is
    // counted and no confirmation appears.
    chosen.clear();
    QTest::mouseClick(files->changerBouton(), Qt::LeftButton);
    settle();
    // The picker asks for a folder, starts at the stored one and carries the French title.
    EXPECT_TRUE(dialogOptions.directory);
    EXPECT_EQ(dialogOptions.defaultPath, "/ancien/projets");
    EXPECT_EQ(dialogOptions.title, "Changer le dossier des projets");
    EXPECT_TRUE(counted.isEmpty()) << "nothing happens when the dialog is cancelled";
    EXPECT_EQ(files->confirmation(), nullptr);

    // With zero projects to join, the confirmation shows only the target line and the line about
    // keeping. Cancelling leaves the stored folder as it was and sends no notification.
    const QString cible = "Nouveau dossier : /nouveau/vide";
    const QString garde = I18n::t("reglages.fichiers.dossierChangerConservation");
    chosen = {"/nouveau/vide"};
    count = 0;
    QTest::mouseClick(files->changerBouton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return files->confirmation() != nullptr; }, 5000));
    EXPECT_EQ(shownLines(files->confirmation()), (QStringList{cible, garde}));
    QTest::mouseClick(files->confirmation()->cancelButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(stored(SETTING_PROJECTS_DIRECTORY), QString("/ancien/projets"));
    EXPECT_EQ(notified, 0);

    // With three projects, a count line appears between the other two. Confirming counts the
    // chosen folder, notifies once, stores the folder and updates the shown path.
    chosen = {"/nouveau/plein"};
    count = 3;
    QTest::mouseClick(files->changerBouton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return files->confirmation() != nullptr; }, 5000));
    EXPECT_EQ(shownLines(files->confirmation()),
        (QStringList{"Nouveau dossier : /nouveau/plein",
            "3 projets déjà présents dans ce nouveau dossier rejoindront votre bibliothèque.", garde}));
    EXPECT_EQ(counted.last(), "/nouveau/plein");
    QTest::mouseClick(files->confirmation()->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return notified == 1; }, 5000));
    EXPECT_EQ(stored(SETTING_PROJECTS_DIRECTORY), QString("/nouveau/plein"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return files->cheminLabel()->text() == "/nouveau/plein"; }, 5000));
}

TEST_F(SettingsDialogTest, OpenFolderReachesTheFileManagerAndLogsARefusal)
{
    // A folder name with a space must still reach the launcher as a proper file URL.
    const QString folder = scratch.path() + "/Mes projets";
    store(SETTING_PROJECTS_DIRECTORY, folder);
    VoletFichiers* files = openFiles();
    QTest::mouseClick(files->ouvrirBouton(), Qt::LeftButton);
    EXPECT_EQ(launcher->opened, QList<QUrl>{QUrl::fromLocalFile(folder)});

    // The service is replaced after the panel is built, and the next click uses the replacement.
    // The thrown message is logged once, and the dialog stays open.
    services.executer = [](const QString&, const QStringList&) { throw std::runtime_error("refusé"); };
    LogCapture log;
    QTest::mouseClick(files->ouvrirBouton(), Qt::LeftButton);
    EXPECT_EQ(log.count("[Vellumo:Reglages] Impossible d'ouvrir l'explorateur : refusé"), 1);
    EXPECT_NE(button->dialogue(), nullptr);
}

TEST_F(SettingsDialogTest, ThemeLanguageAndLivePublishingApplyAndStoreAtOnce)
{
    DialogueReglages* dialog = open();
    auto* looks = qobject_cast<VoletApparence*>(dialog->voletActif());
    ASSERT_NE(looks, nullptr);
    // The theme applies at once on the click; the database write only follows, so it is waited
    // for.
    EXPECT_EQ(looks->themes()->valeur(), QString("dark"));
    QTest::mouseClick(looks->themes()->bouton("light"), Qt::LeftButton);
    EXPECT_EQ(Theme::getTheme(), QString("light"));
    EXPECT_EQ(Theme::current(), "light");
    EXPECT_TRUE(QTest::qWaitFor([&] { return stored(SETTING_THEME) == QString("light"); }, 5000));

    QStringList order;
    for (const auto& [code, name] : VoletApparence::langues())
        order.append(code);
    // The languages are listed in this fixed order, starting with French.
    EXPECT_EQ(order, (QStringList{"fr", "en", "es", "de", "it", "pt"}));
    EXPECT_EQ(dialog->ongletBouton("fichiers")->text(), "Fichiers et sauvegarde");
    QTest::mouseClick(looks->languesChoix()->bouton("de"), Qt::LeftButton);
    // Choosing de swaps the rail and title texts for the raw German translations at once, and also
    // stores the language.
    EXPECT_EQ(dialog->ongletBouton("fichiers")->text(), *test::translations().rawText("de", "reglages.volets.fichiers"));
    EXPECT_EQ(dialog->titleLabel()->text(), *test::translations().rawText("de", "reglages.titre"));
    EXPECT_EQ(test::translations().storedLanguage(), QString("de"));
    EXPECT_TRUE(looks->languesChoix()->bouton("de")->isChecked());
    EXPECT_TRUE(QTest::qWaitFor([&] { return stored(SETTING_LANGUAGE) == QString("de"); }, 5000));

    // Live publishing starts on. Unticking it turns the engine setting off and stores "false"
    // under SETTING_USE_ORLANE.
    EXPECT_TRUE(looks->moteurLive()->isChecked());
    QTest::mouseClick(looks->moteurLive(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !live->moteurLiveActif(); }, 5000));
    EXPECT_FALSE(looks->moteurLive()->isChecked());
    EXPECT_EQ(stored(SETTING_USE_ORLANE), QString("false"));
}

TEST_F(SettingsDialogTest, PrivacyShowsTheStoredConsentAndWhatIsCollected)
{
    store(SETTING_TELEMETRY_ENABLED, "true");
    DialogueReglages* dialog = open("confidentialite");
    auto* privacy = qobject_cast<VoletConfidentialite*>(dialog->voletActif());
    ASSERT_NE(privacy, nullptr);
    // The stored consent arrives asynchronously, so the checkbox is waited for.
    EXPECT_TRUE(QTest::qWaitFor([&] { return privacy->statistiques()->isChecked(); }, 5000));

    // The note opens as a modal above the settings. Escape closes only the note, leaving the
    // settings dialog on top.
    QTest::mouseClick(privacy->enSavoirPlus(), Qt::LeftButton);
    settle();
    auto* info = qobject_cast<FenetreInfoTelemetrie*>(OverlayHost::of(page)->topModal());
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->titleLabel()->text(), "Ce qui est collecté si vous l'activez");
    QTest::keyClick(info, Qt::Key_Escape);
    settle();
    EXPECT_EQ(OverlayHost::of(page)->topModal(), dialog);
}

// Reached by the keyboard, the usage-statistics box, first of its panel,
// shows its focus ring whole: the panel's top edge cut the ring off.
TEST_F(SettingsDialogTest, ThePrivacyBoxShowsItsWholeFocusRing)
{
    const KeyboardFocus keys;
    for (const char* theme : {Theme::DARK, Theme::LIGHT}) {
        SCOPED_TRACE(theme);
        Theme::setTheme(QString::fromLatin1(theme));
        DialogueReglages* dialog = open("confidentialite");
        auto* privacy = qobject_cast<VoletConfidentialite*>(dialog->voletActif());
        ASSERT_NE(privacy, nullptr);
        // Focus is first put on the learn-more link with a mouse reason, so the first grab shows
        // no ring on the box. Tabbing to the box must change more than 0.9 of its ring band
        // between the two grabs.
        privacy->enSavoirPlus()->setFocus(Qt::MouseFocusReason);
        settle();
        QWidget* area = dialog->box();
        const QImage unfocused = area->grab().toImage();
        ASSERT_TRUE(tabTo(privacy->statistiques()));
        settle();
        EXPECT_GT(ringBandChange(unfocused, area->grab().toImage(), area, privacy->statistiques()), 0.9);
        button->fermer();
        settle();
    }
}

// Tab goes from the rail to the panel's own controls in every tab: the
// panel's scroll area is no stop of its own, which showed as a focus ring
// cut to its left edge (the panel's content moves into view with the focus).
TEST_F(SettingsDialogTest, TabNeverStopsOnThePanelsScrollArea)
{
    window->resize(1366, 728);
    const KeyboardFocus keys;
    for (const QString& tab : DialogueReglages::onglets()) {
        SCOPED_TRACE(tab.toStdString());
        DialogueReglages* dialog = open(tab);
        if (auto* files = qobject_cast<VoletFichiers*>(dialog->voletActif()))
            ASSERT_TRUE(QTest::qWaitFor([&] { return files->lu(); }, 10000));
        settle();
        auto* panel = dialog->findChild<QScrollArea*>(QStringLiteral("reglages-volet-panneau"));
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(panel->focusPolicy(), Qt::NoFocus);
        QList<QWidget*> stops;
        // Starting from the tab's rail button, Tab is pressed 30 times and each focused widget is
        // recorded. The scroll area must never be one of them, and at least one stop must fall
        // inside the active panel.
        dialog->ongletBouton(tab)->setFocus(Qt::MouseFocusReason);
        for (int i = 0; i < 30; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCoreApplication::processEvents();
            stops.append(QApplication::focusWidget());
        }
        EXPECT_FALSE(stops.contains(panel));
        bool reachedPanel = false;
        for (QWidget* stop : stops)
            reachedPanel = reachedPanel || dialog->voletActif()->isAncestorOf(stop);
        EXPECT_TRUE(reachedPanel);
        button->fermer();
        settle();
    }
}

// The panels start at one place, so that nothing jumps from tab to tab, and
// keep the room of a focus ring inside the panel's scrolled view on both
// sides: a control at the view's edge showed its ring cut off there.
TEST_F(SettingsDialogTest, EveryPanelStartsAtOnePlaceWithRoomForItsFocusRings)
{
    window->resize(1366, 728);
    // The room a focus ring takes outside its control.
    const int ring = FocusRing::GAP + FocusRing::WIDTH;
    std::optional<QPoint> firstStart;
    for (const QString& tab : DialogueReglages::onglets()) {
        SCOPED_TRACE(tab.toStdString());
        DialogueReglages* dialog = open(tab);
        if (auto* files = qobject_cast<VoletFichiers*>(dialog->voletActif()))
            ASSERT_TRUE(QTest::qWaitFor([&] { return files->lu(); }, 10000));
        settle();
        auto* panel = dialog->findChild<QScrollArea*>(QStringLiteral("reglages-volet-panneau"));
        ASSERT_NE(panel, nullptr);
        QWidget* view = panel->viewport();
        // start begins at the view's far corner and shrinks to the top-left of all visible parts.
        // With parts at (12, 20) and (30, 14), start becomes (12, 14).
        QPoint start(view->width(), view->height());
        for (QWidget* part : dialog->voletActif()->findChildren<QWidget*>()) {
            if (!part->isVisible())
                continue;
            const QRect r(part->mapTo(view, QPoint(0, 0)), part->size());
            start = QPoint(std::min(start.x(), r.left()), std::min(start.y(), r.top()));
            // Every visible part counts toward start, but only parts that take Tab focus need ring
            // room on the left and right.
            if (!(part->focusPolicy() & Qt::TabFocus))
                continue;
            EXPECT_GE(r.left(), ring) << part->objectName().toStdString();
            // right() is inclusive, so in a 400 px view with a 3 px ring the right edge may be at
            // most 396.
            EXPECT_LE(r.right(), view->width() - 1 - ring) << part->objectName().toStdString();
        }
        EXPECT_GE(start.y(), ring);
        // Mapped into the box, the first tab's start becomes the place that every other tab must
        // match.
        const QPoint inDialog = view->mapTo(dialog->box(), start);
        if (!firstStart)
            firstStart = inDialog;
        EXPECT_EQ(inDialog, *firstStart) << "starts at " << inDialog.x() << "," << inDialog.y();
        button->fermer();
        settle();
    }
}

TEST_F(SettingsWithoutDatabaseTest, PanelsShowTheDefaultsAndWhatWasReadBack)
{
    // With no database, the files panel shows the defaults: autosave off, interval 300 and recent
    // files 20.
    VoletFichiers* files = openFiles();
    EXPECT_FALSE(files->sauvegarde()->isChecked()) << "autosave is off for the open project too";
    EXPECT_EQ(files->intervalle()->valeur(), QString("300"));
    EXPECT_EQ(files->recents()->valeur(), QString("20"));

    // Each write is followed by a read-back signal. After both writes are dropped, the controls
    // show the values that were read back, not the clicks.
    QSignalSpy readBack(files, &VoletFichiers::reglageRelu);
    QTest::mouseClick(files->sauvegarde(), Qt::LeftButton);
    QTest::mouseClick(files->recents()->bouton("50"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return readBack.count() == 2; }, 5000));
    EXPECT_FALSE(files->sauvegarde()->isChecked()) << "the write was dropped";
    EXPECT_EQ(files->recents()->valeur(), QString("20"));

    QTest::mouseClick(button->dialogue()->ongletBouton("confidentialite"), Qt::LeftButton);
    auto* privacy = qobject_cast<VoletConfidentialite*>(button->dialogue()->voletActif());
    ASSERT_NE(privacy, nullptr);
    settle();
    // The consent box is unticked when nothing could be read.
    EXPECT_FALSE(privacy->statistiques()->isChecked());
}

// Open and left alone on each tab, and with the note on what is collected
// over it, the settings lay nothing out again, in a window small enough for
// the panels to scroll.
TEST_F(SettingsDialogTest, EachTabAndTheTelemetryNoteAreQuietWhileNothingChanges)
{
    window->resize(900, 500);
    DialogueReglages* dialog = open();
    for (const QString& tab : DialogueReglages::onglets()) {
        QTest::mouseClick(dialog->ongletBouton(tab), Qt::LeftButton);
        if (auto* files = qobject_cast<VoletFichiers*>(dialog->voletActif()))
            ASSERT_TRUE(QTest::qWaitFor([&] { return files->lu(); }, 10000));
        // A fresh watch for each tab, begun after the tab has loaded. idleFor() must count zero
        // for the watched name.
        RelayoutWatch watch;
        watch.watch(tab, dialog);
        EXPECT_EQ(watch.idleFor().value(tab), 0) << tab.toStdString();
    }
    auto* privacy = qobject_cast<VoletConfidentialite*>(dialog->voletActif());
    ASSERT_NE(privacy, nullptr);
    QTest::mouseClick(privacy->enSavoirPlus(), Qt::LeftButton);
    settle();
    auto* info = qobject_cast<FenetreInfoTelemetrie*>(OverlayHost::of(page)->topModal());
    ASSERT_NE(info, nullptr);
    RelayoutWatch watch;
    watch.watch(QStringLiteral("note"), info);
    EXPECT_EQ(watch.idleFor().value(QStringLiteral("note")), 0);
}

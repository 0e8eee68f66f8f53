// The generic-backgrounds builder: which types it offers, how the second
// colour follows the first, what it places, and late textures.

#include "support/Translations.h"
#include "library/ui/FondsGeneriquesPanel.h"
#include "controls/FillSwatch.h"
#include "controls/PastilleCouleur.h"
#include "kit/Theme.h"
#include "support/WindowFixture.h"

#include <QCheckBox>
#include <QLabel>
#include <QPromise>
#include <QSlider>
#include <QPushButton>
#include <QToolButton>

using namespace vellumo;
using namespace vellumo::test;

namespace {

const std::vector<TextureRecord> WITH_TEXTURES = {
    {"aq", Json{{"type", "texture"}, {"base", "fonds/fond_papier_aquarelle.jpg"}}},
    {"ln", Json{{"type", "texture"}, {"base", "fonds/boheme-sauvage_lin_1.jpg"}}},
};

class GenericPanelTest : public WindowFixture
{
protected:
    // Builds a panel on `page` with the given records and a 1200 by 1800 canvas. Its texture
    // loader never answers by itself: each call logs its path, tint and width and returns the
    // future of a fresh promise. The test then decides when, and in what order, each load arrives
    // through answer(). The apply callback keeps the last value and label placed.
    FondsGeneriquesPanel* make(std::vector<TextureRecord> records)
    {
        auto* panel = new FondsGeneriquesPanel(std::move(records), 1200, 1800, page);
        panel->setTextureLoader([this](const QString& path, const QString& tint, int width) {
            requests.push_back({path, tint, width});
            auto promise = std::make_shared<QPromise<QImage>>();
            promises.push_back(promise);
            // The promise is started before its future is returned, so the panel holds a load
            // still running until answer() finishes it.
            promise->start();
            return promise->future();
        });
        panel->setOnApply([this](const BackgroundValue& v, const QString& label) {
            applied = v;
            appliedLabel = label;
        });
        panel->setGeometry(10, 10, 700, 580);
        panel->show();
        return panel;
    }
    // Fulfils the i-th loader call, counted over every panel of the test, with an 8 by 8 image of
    // `colour`; settle() then lets the panel react to the finished future.
    void answer(size_t i, QColor colour)
    {
        QImage image(8, 8, QImage::Format_ARGB32_Premultiplied);
        image.fill(colour);
        promises[i]->addResult(image);
        promises[i]->finish();
        settle();
    }

    struct Request
    {
        QString path;
        QString tint;
        int width;
    };
    std::vector<Request> requests;
    // Shared ownership keeps each promise alive after its panel is deleted, so answer() can still
    // finish it.
    std::vector<std::shared_ptr<QPromise<QImage>>> promises;
    std::optional<BackgroundValue> applied;
    QString appliedLabel;
};

} // namespace

TEST_F(GenericPanelTest, MissingTexturesAreNotOffered)
{
    FondsGeneriquesPanel* bare = make({});
    // Without texture records only the five drawn types are offered; each record adds its type,
    // giving seven below.
    EXPECT_EQ(bare->offeredTypes().size(), 5u);
    EXPECT_EQ(bare->typeButton(GenericType::Lin), nullptr);
    EXPECT_FALSE(bare->placeButton()->isEnabled()) << "nothing chosen yet";

    FondsGeneriquesPanel* full = make(WITH_TEXTURES);
    EXPECT_EQ(full->offeredTypes().size(), 7u);
    // One thumbnail load per texture, in the type's colour at width 160.
    ASSERT_EQ(requests.size(), 2u);
    // The bare panel made no requests, so indices 0 and 1 both belong to the full panel; index 1
    // is the linen record, second in WITH_TEXTURES.
    EXPECT_EQ(requests[1].path, QStringLiteral("fonds/boheme-sauvage_lin_1.jpg"));
    EXPECT_EQ(requests[1].tint, QStringLiteral("#d9ccb3"));
    EXPECT_EQ(requests[1].width, 160);
}

TEST_F(GenericPanelTest, TheSecondColourFollowsUntilChosen)
{
    FondsGeneriquesPanel* panel = make({});
    QTest::mouseClick(panel->typeButton(GenericType::Rayures), Qt::LeftButton);
    EXPECT_EQ(panel->choice().colour, "#e3a892");
    EXPECT_EQ(panel->choice().second, lightenForSecondColour("#e3a892", 0.78));
    EXPECT_TRUE(panel->suggestionButtons()[0]->isChecked());
    // Suggestion 4 sets the first colour to #2e4a6b; the second colour, still following, is
    // lightened again from it with the stripes' factor 0.78.
    panel->suggestionButtons()[4]->click();
    EXPECT_EQ(panel->choice().second, lightenForSecondColour("#2e4a6b", 0.78));
    // A second colour picked by hand stops the following, so suggestion 1 below changes only the
    // first colour.
    panel->chooseSecondColour("#101010");
    panel->suggestionButtons()[1]->click();
    EXPECT_EQ(panel->choice().colour, "#879786");
    EXPECT_EQ(panel->choice().second, "#101010") << "a hand-picked second colour survives";
    // Choosing a type follows again, with that type's lightening.
    panel->chooseType(GenericType::Degrade);
    EXPECT_TRUE(panel->secondFollows());
    EXPECT_EQ(panel->choice().second, lightenForSecondColour("#879786", 0.55));
    EXPECT_EQ(panel->choice().options.angle, 135);
}

TEST_F(GenericPanelTest, PlacingHandsTheValueAndItsLabel)
{
    FondsGeneriquesPanel* panel = make({});
    panel->chooseType(GenericType::Carreaux);
    // The density slider's value is placed as "nb", and Carreaux lightens the second colour by
    // 0.82, unlike the stripes' 0.78.
    panel->densitySlider()->setValue(12);
    QTest::mouseClick(panel->placeButton(), Qt::LeftButton);
    ASSERT_TRUE(applied);
    EXPECT_EQ(appliedLabel, QStringLiteral("Fond Carreaux"));
    EXPECT_EQ(*applied->backgroundFond, (Json{{"type", "carreaux"}, {"from", "#e3a892"},
                                            {"to", lightenForSecondColour("#e3a892", 0.82)}, {"nb", 12}}));
    panel->chooseType(GenericType::Uni);
    panel->haloCheck()->click();
    // place() gives the same result as clicking the place button, which the Carreaux case above
    // clicks.
    panel->place();
    EXPECT_EQ(applied->backgroundFill, Json("solid"));
    EXPECT_EQ(appliedLabel, QStringLiteral("Fond Unie"));
}

TEST_F(GenericPanelTest, ALateTextureForAnOlderColourIsDropped)
{
    FondsGeneriquesPanel* panel = make(WITH_TEXTURES);
    // Choosing a texture type asks for a 512-wide preview in the current colour; it becomes
    // request 2, after the two thumbnails.
    panel->chooseType(GenericType::Aquarelle);
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[2].tint, QStringLiteral("#e3a892"));
    EXPECT_EQ(requests[2].width, 512);
    EXPECT_EQ(panel->previewSample().kind, FillSample::Kind::Colour) << "the plain colour until it loads";
    panel->chooseColour("#2a2a2a");
    ASSERT_EQ(requests.size(), 4u);
    // Request 2 was tinted #e3a892, which is no longer the chosen colour, so its red image must
    // leave the plain-colour preview as it is.
    answer(2, Qt::red);
    EXPECT_EQ(panel->previewSample().kind, FillSample::Kind::Colour);
    EXPECT_EQ(panel->previewSample().colour, "#2a2a2a");
    answer(3, Qt::blue);
    EXPECT_EQ(panel->previewSample().kind, FillSample::Kind::Image);
    panel->place();
    ASSERT_TRUE(applied);
    EXPECT_EQ(*applied->backgroundFond,
        (Json{{"type", "texture"}, {"base", "fonds/fond_papier_aquarelle.jpg"}, {"couleur", "#2a2a2a"}}));
    // The label placed is "Fond Lavis", not the type's name Aquarelle.
    EXPECT_EQ(appliedLabel, QStringLiteral("Fond Lavis"));
}

TEST_F(GenericPanelTest, AnswersAfterThePanelIsGoneAreDropped)
{
    FondsGeneriquesPanel* panel = make(WITH_TEXTURES);
    panel->chooseType(GenericType::Lin);
    delete panel;
    // Request 0 is a thumbnail and request 2 the linen preview; both finish after the panel is
    // gone and must neither reach the apply callback nor touch the deleted panel.
    answer(0, Qt::red);
    answer(2, Qt::red);
    EXPECT_FALSE(applied) << "a late texture places nothing";
    EXPECT_TRUE(appliedLabel.isEmpty());
}

// In a narrow panel, in every language, each type button shows its whole
// sample and label, and stays inside the panel.
TEST_F(GenericPanelTest, TypeLabelsAreWholeInANarrowPanel)
{
    Theme::setTheme(QString::fromLatin1(Theme::DARK)); // the program's styles
    for (const char* language : {"fr", "en", "es", "de", "it", "pt"}) {
        test::translations().changeLanguage(QString::fromLatin1(language));
        for (const auto& records : {std::vector<TextureRecord>{}, WITH_TEXTURES}) {
            FondsGeneriquesPanel* panel = make(records);
            // 430 pixels wide is narrower than the 700 that make() sets, so the type buttons'
            // labels must wrap.
            panel->setGeometry(10, 10, 430, 660);
            settle();
            const QRect inside = panel->rect();
            for (GenericType type : panel->offeredTypes()) {
                QToolButton* button = panel->typeButton(type);
                ASSERT_NE(button, nullptr);
                // The button sits inside nested layouts, so its top-left corner is mapped into the
                // panel's coordinates before it is compared with the panel's rect.
                const QRect at(button->mapTo(panel, QPoint(0, 0)), button->size());
                EXPECT_TRUE(inside.contains(at)) << language << " " << int(type);
                auto* label = button->findChild<QLabel*>();
                ASSERT_NE(label, nullptr);
                const QFontMetrics fm(label->font());
                // Each word is checked on its own because a label may wrap only at spaces: a word
                // wider than the label would be cut off.
                for (const QString& word : label->text().split(QLatin1Char(' '), Qt::SkipEmptyParts))
                    EXPECT_LE(fm.horizontalAdvance(word), label->contentsRect().width())
                        << language << " " << label->text().toStdString();
                // heightForWidth gives the height that the wrapped text needs at the label's
                // current width, so a shorter label would clip its last line.
                EXPECT_GE(label->height(), label->heightForWidth(label->width())) << language << " " << label->text().toStdString();
                EXPECT_TRUE(button->rect().contains(QRect(label->pos(), label->size()))) << language;
                auto* sample = button->findChild<FillSwatch*>();
                ASSERT_NE(sample, nullptr);
                EXPECT_EQ(sample->width(), 64) << language;
            }
            delete panel;
        }
    }
}

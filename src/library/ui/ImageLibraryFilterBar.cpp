// The image library dialog's filter block: the choices the listed elements
// offer, the colour chips and "clear the filters".

#include "library/ui/ImageLibraryModal.h"

#include "kit/FlowLayout.h"
#include "kit/I18n.h"
#include "library/CatalogVocabulary.h"
#include "library/LibraryTags.h"
#include "library/ui/CatalogueSync.h"
#include "library/ui/ImageLibraryParts.h"
#include "library/ui/LibraryFilterRules.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace vellumo {

namespace {

// A small round chip of a colour, hatched when the colour has none.
QIcon colourDot(const std::optional<QColor>& colour)
{
    // Draws the chip on a 14×14 transparent pixmap, so only the disc shows. The 12×12 ellipse
    // inset by one pixel keeps the 1-pixel rim inside the pixmap's edges.
    QPixmap pix(14, 14);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    // A mid grey rim shows a black dot on the dark theme and a white one
    // on the light theme.
    p.setPen(QPen(QColor(128, 128, 128, 170), 1));
    // An empty optional, meaning the tag maps to no colour, gets a grey diagonal hatch instead of
    // a solid fill.
    if (colour) {
        p.setBrush(*colour);
    } else {
        p.setBrush(QBrush(QColor(0x999999), Qt::BDiagPattern));
    }
    p.drawEllipse(QRectF(1, 1, 12, 12));
    return QIcon(pix);
}

} // namespace

// Rebuilds the whole filter block from the current state each time it is called, rather than
// updating the existing widgets. It returns at once if the holder layout does not exist yet.
void ImageLibraryModal::rebuildFilterBlock()
{
    if (!m_filterHolder)
        return;
    // Empties the holder by repeatedly taking its first item. Widgets go through deleteLater, so a
    // widget still inside one of its own signal handlers is not destroyed beneath it.
    while (QLayoutItem* item = m_filterHolder->takeAt(0)) {
        if (QWidget* w = item->widget())
            w->deleteLater();
        delete item;
    }
    // The block is hidden in the favourites view, on the generic backgrounds sub-tab and when the
    // catalogue's state is "empty". For example, view "catalog" with tab "fonds" and sub-tab
    // "generiques" hides it. "Collections home" means the collections tab with no collection
    // chosen.
    const bool catalog = m_state->view == QLatin1String("catalog");
    const bool collectionsHome = catalog && m_state->catalogTab == QLatin1String("collections") && m_chosenCollection.isEmpty();
    const bool genericFonds = catalog && m_state->catalogTab == QLatin1String("fonds") && m_fondsSubTab == QLatin1String("generiques");
    const bool show = m_state->view != QLatin1String("favorites") && !genericFonds
        && !(catalog && m_state->catalogState == QLatin1String("empty"));
    m_filterBlock->setVisible(show);
    if (!show)
        return;
    const LibraryFilterState& f = m_state->filters;
    const QString language = I18n::currentLanguage();
    // Without a loaded vocabulary, a tag is shown as its raw value.
    auto label = [this, &language](const QString& tag) { return m_sync->vocabulary() ? m_sync->vocabulary()->tagLabel(tag, language) : tag; };

    // Facets of what the view lists.
    const LibraryFacets facets = facetsOf(*m_state, m_sync->catalog(), m_sync->userElements());
    const QSet<QString>& motifs = facets.motifs;
    const QSet<QString>& colours = facets.colours;
    const QSet<QString>& materials = facets.materials;
    const QSet<QString>& occasions = facets.occasions;
    const QSet<QString>& orientations = facets.orientations;
    // QSet has no stable order, so options are sorted to keep them in the same order across
    // rebuilds.
    auto sorted = [](const QSet<QString>& s) {
        QStringList l(s.begin(), s.end());
        l.sort();
        return l;
    };

    // The selects wrap onto more lines rather than widen the dialog: how
    // many there are and how wide they are follow the catalogue's facets,
    // its collection names and the language.
    auto* row = new QWidget(m_filterBlock);
    row->setObjectName(QStringLiteral("image-library-filter-row"));
    auto* rowLayout = new FlowLayout(row, 8);
    // Each select starts with a placeholder whose data is empty, meaning "no filter". If the
    // current value is not among the options, findData gives -1 and the placeholder shows, while
    // the state itself is left unchanged.
    auto combo = [this, row, rowLayout](const QString& name, const QString& placeholderKey,
                     const std::vector<std::pair<QString, QString>>& options, const QString& current,
                     std::function<void(LibraryFilterState&, const QString&)> apply) {
        auto* box = new QComboBox(row);
        box->setObjectName(name);
        box->addItem(I18n::t(placeholderKey), QString());
        for (const auto& [value, text] : options)
            box->addItem(text, value);
        const int at = box->findData(current);
        box->setCurrentIndex(at < 0 ? 0 : at);
        // activated fires only on the user's choice, not on the setCurrentIndex above. The new
        // state is applied through a queued call, so the rebuild that deletes this box runs after
        // the handler has returned.
        connect(box, &QComboBox::activated, this, [this, box, apply](int index) {
            LibraryFilterState next = m_state->filters;
            apply(next, box->itemData(index).toString());
            QMetaObject::invokeMethod(this, [this, next] { setFilters(next); }, Qt::QueuedConnection);
        });
        rowLayout->addWidget(box);
        return box;
    };
    // The type select appears in the user view and inside a chosen collection, but not on the
    // collections home. The logo kind is offered only in the user view.
    const bool typeSelect = isUserView() || (catalog && m_state->catalogTab == QLatin1String("collections"));
    if (typeSelect && !collectionsHome) {
        std::vector<std::pair<QString, QString>> types = {
            {QString::fromLatin1(ELEMENT_KIND_ORNAMENT), I18n::t(QStringLiteral("imageLibrary.typeOrnament"))},
            {QString::fromLatin1(ELEMENT_KIND_BACKGROUND), I18n::t(QStringLiteral("imageLibrary.typeBackground"))}};
        if (isUserView())
            types.push_back({QString::fromLatin1(ELEMENT_KIND_LOGO), I18n::t(QStringLiteral("imageLibrary.typeLogo"))});
        combo(QStringLiteral("image-library-filter-type"), QStringLiteral("imageLibrary.filterType"), types, f.type,
            [](LibraryFilterState& s, const QString& v) {
                s.type = v;
                // Orientation is offered only for backgrounds, so choosing another type, or the
                // empty placeholder, clears any orientation filter still set.
                if (v != QLatin1String(ELEMENT_KIND_BACKGROUND))
                    s.orientation.clear();
            });
    }
    // Occasions that belong to no vocabulary category come first, sorted, with plain labels.
    // Categorised ones follow in vocabulary order, labelled "Category › occasion". An occasion
    // listed under two categories appears twice, and without a vocabulary every occasion falls in
    // the first group.
    if (!occasions.isEmpty()) {
        std::vector<std::pair<QString, QString>> options;
        QSet<QString> categorised;
        if (m_sync->vocabulary())
            for (const OccasionCategory& c : m_sync->vocabulary()->occasionCategories())
                for (const QString& o : c.occasions)
                    categorised.insert(o);
        for (const QString& o : sorted(occasions))
            if (!categorised.contains(o))
                options.push_back({o, label(o)});
        if (m_sync->vocabulary())
            for (const OccasionCategory& c : m_sync->vocabulary()->occasionCategories())
                for (const QString& o : c.occasions)
                    if (occasions.contains(o))
                        options.push_back({o, categoryLabel(c, language) + QStringLiteral(" › ") + label(o)});
        combo(QStringLiteral("image-library-filter-occasion"), QStringLiteral("imageLibrary.filterOccasion"), options,
            f.occasion, [](LibraryFilterState& s, const QString& v) { s.occasion = v; });
    }
    if (!collectionsHome) {
        // Orientation is offered on the catalogue's backgrounds tab, or wherever the type filter
        // is "background", and only if some listed element has one.
        if ((m_state->catalogTab == QLatin1String("fonds") && catalog) || f.type == QLatin1String(ELEMENT_KIND_BACKGROUND)) {
            if (!orientations.isEmpty()) {
                std::vector<std::pair<QString, QString>> options;
                for (const QString& o : sorted(orientations)) {
                    QString key;
                    if (o == QLatin1String("square"))
                        key = QStringLiteral("imageLibrary.orientationSquare");
                    else if (o == QLatin1String("landscape"))
                        key = QStringLiteral("imageLibrary.orientationLandscape");
                    else if (o == QLatin1String("portrait"))
                        key = QStringLiteral("imageLibrary.orientationPortrait");
                    else if (o == QLatin1String("screen-landscape"))
                        key = QStringLiteral("imageLibrary.orientationScreenLandscape");
                    else if (o == QLatin1String("screen-portrait"))
                        key = QStringLiteral("imageLibrary.orientationScreenPortrait");
                    // An orientation with no known key is shown under its raw value.
                    options.push_back({o, key.isEmpty() ? o : I18n::t(key)});
                }
                combo(QStringLiteral("image-library-filter-orientation"), QStringLiteral("imageLibrary.filterOrientation"),
                    options, f.orientation, [](LibraryFilterState& s, const QString& v) { s.orientation = v; });
            }
        }
        if (catalog || isUserView()) {
            // The usage select is built by hand because its placeholder carries "tous" rather than
            // an empty value. A usage value that is not found falls back to index 0 through
            // std::max. The select stays disabled until usage data (m_used) is available.
            auto* usage = new QComboBox(row);
            usage->setObjectName(QStringLiteral("image-library-filter-usage"));
            usage->addItem(I18n::t(QStringLiteral("imageLibrary.filterUsage")), QStringLiteral("tous"));
            usage->addItem(I18n::t(QStringLiteral("imageLibrary.filterUsageUsed")), QStringLiteral("utilises"));
            usage->addItem(I18n::t(QStringLiteral("imageLibrary.filterUsageNever")), QStringLiteral("jamais"));
            usage->setCurrentIndex(std::max(0, usage->findData(f.usage)));
            usage->setEnabled(m_used.has_value());
            connect(usage, &QComboBox::activated, this, [this, usage](int index) {
                LibraryFilterState next = m_state->filters;
                next.usage = usage->itemData(index).toString();
                QMetaObject::invokeMethod(this, [this, next] { setFilters(next); }, Qt::QueuedConnection);
            });
            rowLayout->addWidget(usage);
        }
        // The collection select is skipped once a collection is chosen. Its options keep the order
        // of the synced collection list.
        if (catalog && m_chosenCollection.isEmpty()) {
            std::vector<std::pair<QString, QString>> options;
            for (const LibraryCollection& c : m_sync->collections())
                options.push_back({c.id, c.name});
            combo(QStringLiteral("image-library-filter-collection"), QStringLiteral("imageLibrary.filterCollection"),
                options, f.collection, [](LibraryFilterState& s, const QString& v) { s.collection = v; });
        }
        // The catalogue offers "include mine"; the user view offers "untagged" instead. No other
        // view gets either checkbox.
        if (catalog) {
            auto* mine = new QCheckBox(row);
            mine->setObjectName(QStringLiteral("image-library-include-mine"));
            I18n::bindText(mine, Tr(QStringLiteral("imageLibrary.includeMine")));
            mine->setChecked(f.includeMine);
            connect(mine, &QCheckBox::clicked, this, [this](bool on) {
                LibraryFilterState next = m_state->filters;
                next.includeMine = on;
                QMetaObject::invokeMethod(this, [this, next] { setFilters(next); }, Qt::QueuedConnection);
            });
            rowLayout->addWidget(mine);
        } else if (isUserView()) {
            auto* untagged = new QCheckBox(row);
            untagged->setObjectName(QStringLiteral("image-library-untagged"));
            I18n::bindText(untagged, Tr(QStringLiteral("imageLibrary.filterUntagged")));
            untagged->setChecked(f.untagged);
            connect(untagged, &QCheckBox::clicked, this, [this](bool on) {
                LibraryFilterState next = m_state->filters;
                next.untagged = on;
                QMetaObject::invokeMethod(this, [this, next] { setFilters(next); }, Qt::QueuedConnection);
            });
            rowLayout->addWidget(untagged);
        }
        // Builds a select's options as the sorted tags paired with their vocabulary labels.
        auto options = [&label, &sorted](const QSet<QString>& set) {
            std::vector<std::pair<QString, QString>> out;
            for (const QString& v : sorted(set))
                out.push_back({v, label(v)});
            return out;
        };
        if (!materials.isEmpty())
            combo(QStringLiteral("image-library-filter-material"), QStringLiteral("imageLibrary.filterMaterial"),
                options(materials), f.material, [](LibraryFilterState& s, const QString& v) { s.material = v; });
        if (!motifs.isEmpty())
            combo(QStringLiteral("image-library-filter-motif"), QStringLiteral("imageLibrary.filterMotif"), options(motifs),
                f.motif, [](LibraryFilterState& s, const QString& v) { s.motif = v; });
    }
    // Clear appears only when a filter counted by anySet is active. It resets to a default state
    // but carries includeMine over, so clearing does not change which sources are listed.
    if (f.anySet(isUserView())) {
        auto* clear = flatButton(QStringLiteral("image-library-clear-filters"), Tr(QStringLiteral("imageLibrary.clearFilters")), row);
        connect(clear, &QPushButton::clicked, this, [this] {
            LibraryFilterState next;
            next.includeMine = m_state->filters.includeMine;
            QMetaObject::invokeMethod(this, [this, next] { setFilters(next); }, Qt::QueuedConnection);
        });
        rowLayout->addWidget(clear);
    }
    m_filterHolder->addWidget(row);

    // Colour chips sit in their own wrapping row below the selects and are hidden on the
    // collections home. Each chip is checked when its tag is in the colour filter list, which can
    // hold several colours.
    if (!colours.isEmpty() && !collectionsHome) {
        auto* chips = new QWidget(m_filterBlock);
        chips->setObjectName(QStringLiteral("image-library-colours"));
        auto* chipsLayout = new FlowLayout(chips, 6);
        for (const QString& c : sorted(colours)) {
            auto* chip = new QPushButton(colourDot(colourOfTag(c)), label(c), chips);
            chip->setObjectName(QStringLiteral("image-library-colour-chip"));
            // The tag is kept as a "colour" property on the chip, separate from its translated
            // label.
            chip->setProperty("colour", c);
            chip->setCheckable(true);
            chip->setChecked(f.colours.contains(c));
            // A click toggles this tag in the list, removing it if present and appending it
            // otherwise. The change is then queued like the selects' changes.
            connect(chip, &QPushButton::clicked, this, [this, c] {
                LibraryFilterState next = m_state->filters;
                if (next.colours.contains(c))
                    next.colours.removeAll(c);
                else
                    next.colours << c;
                QMetaObject::invokeMethod(this, [this, next] { setFilters(next); }, Qt::QueuedConnection);
            });
            chipsLayout->addWidget(chip);
        }
        m_filterHolder->addWidget(chips);
    }
}

} // namespace vellumo

#include "application/settings/DialogueReglages.h"

#include "database/Settings.h"
#include "kit/FocusRing.h"
#include "kit/I18n.h"
#include "application/settings/ReglagesServices.h"
#include "application/settings/VoletApparence.h"
#include "application/settings/VoletConfidentialite.h"
#include "application/settings/VoletFichiers.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

namespace vellumo {

namespace {

// The box's 560 px less its header and footer.
constexpr int PANEL_HEIGHT = 420;
// The tab rail's width, and the side padding of its tabs (settings.qss).
constexpr int RAIL_WIDTH = 180;
constexpr int TAB_PADDING = 8;
// Round a panel's content: a focus ring's width and its gap to the control.
constexpr int FOCUS_ROOM = FocusRing::GAP + FocusRing::WIDTH;

ModalFrame::Options options()
{
    ModalFrame::Options o = ModalFrame::Options::named(QStringLiteral("reglages"), layers::Z_MODAL, 720);
    o.maxHeight = 560;
    o.closeButton = Tr("reglages.fermer");
    return o;
}

} // namespace

const QStringList& DialogueReglages::onglets()
{
    static const QStringList ids
        = {QStringLiteral("apparence"), QStringLiteral("fichiers"), QStringLiteral("confidentialite")};
    return ids;
}

DialogueReglages::DialogueReglages(const ReglagesServices& services, const QString& onglet,
    std::function<void(QString)> onOnglet, std::function<void()> onFermer, QWidget* parent)
    : ModalFrame(options(), parent)
    , m_services(services)
    , m_onOnglet(std::move(onOnglet))
    , m_onFermer(std::move(onFermer))
{
    setAccessibleDescription(QStringLiteral("dialog"));
    setTitle(Tr("reglages.titre"));
    titleLabel()->setObjectName(QStringLiteral("reglages-titre"));

    // The rail and the panel keep one height whatever the panel holds: the
    // panel scrolls inside it, so the box stays put between tabs.
    auto* area = new QWidget(body());
    area->setMinimumHeight(PANEL_HEIGHT);
    auto* row = new QHBoxLayout(area);
    row->setContentsMargins(0, 0, 0, 0);
    // With the panels' room for a focus ring (see choisirOnglet), 16 px
    // between the rail and the panel's content.
    row->setSpacing(16 - FOCUS_ROOM);
    auto* rail = new QWidget(area);
    rail->setObjectName(QStringLiteral("reglages-rail"));
    rail->setAccessibleDescription(QStringLiteral("tablist"));
    rail->setFixedWidth(RAIL_WIDTH);
    auto* tabs = new QVBoxLayout(rail);
    tabs->setContentsMargins(0, 0, 0, 0);
    tabs->setSpacing(2);
    for (const QString& id : onglets()) {
        auto* tab = new QPushButton(rail);
        tab->setObjectName(QStringLiteral("reglages-onglet-") + id);
        tab->setProperty("class", QStringLiteral("reglages-onglet"));
        tab->setAccessibleDescription(QStringLiteral("tab"));
        tab->setCursor(Qt::PointingHandCursor);
        tab->setCheckable(true);
        I18n::bindText(tab, Tr(QStringLiteral("reglages.volets.") + id));
        connect(tab, &QPushButton::clicked, this, [this, id] { choisirOnglet(id); });
        tabs->addWidget(tab);
        m_boutons.insert(id, tab);
    }
    tabs->addStretch(1);
    row->addWidget(rail);
    // 180 px unless a label needs more: "Fichiers et sauvegarde" in bold
    // does not fit with the fonts of every system, nor do some languages.
    I18n::bind(rail, [this, rail] {
        int widest = RAIL_WIDTH;
        for (QPushButton* tab : std::as_const(m_boutons)) {
            tab->ensurePolished();
            QFont bold = tab->font();
            bold.setWeight(QFont::DemiBold);
            QFont regular = tab->font();
            regular.setWeight(QFont::Normal);
            const int text = std::max(QFontMetrics(bold).horizontalAdvance(tab->text()),
                QFontMetrics(regular).horizontalAdvance(tab->text()));
            widest = std::max(widest, text + 2 * TAB_PADDING + 2);
        }
        rail->setFixedWidth(widest);
    });

    m_panneau = new QScrollArea(area);
    m_panneau->setObjectName(QStringLiteral("reglages-volet-panneau"));
    m_panneau->setAccessibleDescription(QStringLiteral("tabpanel"));
    m_panneau->setWidgetResizable(true);
    m_panneau->setFrameShape(QFrame::NoFrame);
    m_panneau->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The panel scrolls inside the box instead of making the box grow.
    m_panneau->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);
    // No Tab stop of its own: Tab goes from the rail to the panel's controls,
    // and the scroll area brings each one into view as it takes the focus.
    m_panneau->setFocusPolicy(Qt::NoFocus);
    row->addWidget(m_panneau, 1);
    bodyLayout()->addWidget(area, 1);

    m_version = new QLabel(this);
    m_version->setObjectName(QStringLiteral("reglages-version"));
    m_version->setTextFormat(Qt::PlainText);
    const QString version = Settings::getAppVersion();
    m_version->setVisible(!version.isEmpty());
    I18n::bindText(m_version, Tr("settings.version", {{QStringLiteral("version"), version}}));
    footerLayout()->addWidget(m_version, 0, Qt::AlignRight);

    choisirOnglet(onglets().contains(onglet) ? onglet : onglets().first());
}

void DialogueReglages::choisirOnglet(const QString& id)
{
    if (!onglets().contains(id))
        return;
    if (id == m_actif) {
        m_boutons.value(id)->setChecked(true);
        return;
    }
    m_actif = id;
    for (auto it = m_boutons.cbegin(); it != m_boutons.cend(); ++it) {
        const bool active = it.key() == id;
        it.value()->setChecked(active);
        it.value()->setProperty("actif", active);
        it.value()->style()->unpolish(it.value());
        it.value()->style()->polish(it.value());
    }
    QWidget* volet = nullptr;
    if (id == QLatin1String("apparence"))
        volet = new VoletApparence(m_services, m_panneau);
    else if (id == QLatin1String("fichiers"))
        volet = new VoletFichiers(m_services, m_panneau);
    else
        volet = new VoletConfidentialite(m_services, m_panneau);
    // Every panel keeps the room of a focus ring inside the scrolled view,
    // which cuts whatever is drawn past its edges, and so starts at one place
    // whatever the tab.
    if (QLayout* column = volet->layout())
        column->setContentsMargins(FOCUS_ROOM, FOCUS_ROOM, FOCUS_ROOM, 0);
    delete m_panneau->takeWidget();
    m_panneau->setWidget(volet);
    m_volet = volet;
    m_panneau->setProperty("data-volet-actif", id);
    if (m_onOnglet)
        m_onOnglet(id);
}

void DialogueReglages::cancelRequested()
{
    if (m_onFermer)
        m_onFermer();
}

} // namespace vellumo

#include "moc_DialogueReglages.cpp"

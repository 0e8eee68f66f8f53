#include "home/HomeHeader.h"

#include "kit/I18n.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace vellumo {

namespace {

// The subtitle's narrowest, on two or three lines.
constexpr int SUBTITLE_MIN_WIDTH = 180;

} // namespace

QPushButton* homeButton(const char* objectName, Tr text, QWidget* parent, const char* variant)
{
    auto* b = new QPushButton(parent);
    b->setObjectName(QString::fromLatin1(objectName));
    b->setProperty("variant", QString::fromLatin1(variant));
    b->setCursor(Qt::PointingHandCursor);
    I18n::bindText(b, std::move(text));
    return b;
}

void wireHomeButton(QPushButton* button, const std::function<void()>& action)
{
    button->setEnabled(bool(action));
    QObject::connect(button, &QAbstractButton::clicked, button, [action] {
        if (action)
            action();
    });
}

HomeHeader::HomeHeader(const HomeActions& actions, QWidget* parent)
    : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    // The page's spacing, which the row took when it was one of its layouts.
    row->setSpacing(16);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    auto* title = new QLabel(this);
    title->setObjectName(QStringLiteral("home-title"));
    I18n::bindText(title, Tr(QStringLiteral("home.title")));
    auto* subtitle = new QLabel(this);
    subtitle->setObjectName(QStringLiteral("home-subtitle"));
    I18n::bindText(subtitle, Tr(QStringLiteral("home.subtitle")));
    // On two lines rather than push the buttons out of a narrow window; on
    // one wherever there is room for it.
    subtitle->setWordWrap(true);
    subtitle->setMinimumWidth(SUBTITLE_MIN_WIDTH);
    QSizePolicy roomy = subtitle->sizePolicy();
    roomy.setHorizontalPolicy(QSizePolicy::Expanding);
    subtitle->setSizePolicy(roomy);
    titles->addWidget(title);
    titles->addWidget(subtitle);
    // The titles take the room the buttons leave, so the subtitle wraps
    // only when the row is really short of it: a stretch beside them would
    // take half that room and wrap it on a laptop's screen.
    row->addLayout(titles, 1);

    // First of the buttons, right after the room the titles leave: hidden
    // (an empty library, the trash, selection mode) it takes that room back,
    // and the buttons after it neither slide under the pointer nor leave a
    // hole where it stood.
    m_select = homeButton("home-select", Tr(QStringLiteral("home.select")), this);
    connect(m_select, &QPushButton::clicked, this, &HomeHeader::selectClicked);
    row->addWidget(m_select);

    const auto tool = [this](const char* name, const QString& icon, const char* label,
                          const std::function<void()>& action) {
        auto* b = new QToolButton(this);
        b->setObjectName(QString::fromLatin1(name));
        b->setText(icon);
        b->setCursor(Qt::PointingHandCursor);
        I18n::bindToolTip(b, Tr(QString::fromLatin1(label)));
        I18n::bindAccessibleName(b, Tr(QString::fromLatin1(label)));
        b->setEnabled(bool(action));
        connect(b, &QToolButton::clicked, this, [action] {
            if (action)
                action();
        });
        return b;
    };
    row->addWidget(tool("home-fonts", QStringLiteral("🔤"), "reglages.outils.polices", actions.openFonts));
    row->addWidget(tool("home-image-library", QStringLiteral("🖼️"), "reglages.outils.bibliotheque", actions.openImageLibrary));
    row->addWidget(tool("home-shortcuts", QStringLiteral("⌨️"), "reglages.outils.raccourcis", actions.openShortcuts));

    m_trash = new QToolButton(this);
    m_trash->setObjectName(QStringLiteral("home-trash"));
    m_trash->setText(QStringLiteral("🗑️"));
    m_trash->setCheckable(true);
    m_trash->setCursor(Qt::PointingHandCursor);
    I18n::bindToolTip(m_trash, Tr(QStringLiteral("trash.title")));
    I18n::bindAccessibleName(m_trash, Tr(QStringLiteral("trash.title")));
    m_trash->setEnabled(bool(actions.makeTrashView));
    connect(m_trash, &QToolButton::clicked, this, &HomeHeader::trashClicked);
    // The count stands over the button's top right corner, past its edges:
    // a child of the header, not of the button, which would cut it.
    m_trashBadge = new QLabel(this);
    m_trashBadge->setObjectName(QStringLiteral("home-trash-count"));
    m_trashBadge->setAlignment(Qt::AlignCenter);
    m_trashBadge->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_trashBadge->hide();
    m_trash->installEventFilter(this);
    row->addWidget(m_trash);

    row->addWidget(tool("home-settings", QStringLiteral("⚙️"), "reglages.ouvrir", actions.openSettings));

    m_import = homeButton("home-import", Tr(QStringLiteral("home.importProject")), this);
    connect(m_import, &QPushButton::clicked, this, &HomeHeader::importClicked);
    row->addWidget(m_import);

    m_newProject = homeButton("home-new-project", Tr(QStringLiteral("home.newProject")), this, "primary");
    wireHomeButton(m_newProject, actions.newProject);
    row->addWidget(m_newProject);
}

void HomeHeader::refresh(int trashCount, bool trashShown, bool selectShown)
{
    m_trash->setChecked(trashShown);
    m_trash->setProperty("empty", trashCount == 0);
    m_trashBadge->setText(QString::number(trashCount));
    m_trashBadge->setVisible(trashCount > 0);
    placeTrashBadge();
    m_select->setVisible(selectShown);
}

void HomeHeader::placeTrashBadge()
{
    // As far past the corner as a notification badge sits, yet inside the
    // header, which would cut it.
    constexpr int OVERHANG = 6;
    m_trashBadge->ensurePolished();
    const QSize hint = m_trashBadge->sizeHint();
    const QSize size(std::max(hint.width(), hint.height()), hint.height());
    const QRect button = m_trash->geometry();
    const int x = std::min(button.right() + OVERHANG - size.width() + 1, width() - size.width());
    const int y = std::max(0, button.top() - OVERHANG);
    m_trashBadge->setGeometry(QRect(QPoint(x, y), size));
    m_trashBadge->raise();
}

bool HomeHeader::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_trash && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
        placeTrashBadge();
    return QWidget::eventFilter(watched, event);
}

} // namespace vellumo

#include "moc_HomeHeader.cpp"

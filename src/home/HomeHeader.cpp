#include "home/HomeHeader.h"

#include "kit/I18n.h"

#include <QEvent>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace vellumo {

namespace {

// The subtitle's narrowest, on two or three lines.
constexpr int SUBTITLE_MIN_WIDTH = 180;

// The header's row: the titles, then the buttons against the right edge.
// Where the row is too short for both, the titles take a row of their own
// and the buttons wrap under them, still against the right edge: home then
// needs no wider a window than its widest button or its titles' least.
class HomeHeaderRow : public QLayout
{
public:
    static constexpr int ROW_GAP = 12; // between the titles and the buttons' rows

    explicit HomeHeaderRow(QWidget* parent)
        : QLayout(parent)
    {
        setContentsMargins(0, 0, 0, 0);
    }
    ~HomeHeaderRow() override
    {
        while (QLayoutItem* item = takeAt(0))
            delete item;
    }

    void addItem(QLayoutItem* item) override { m_items.append(item); }
    int count() const override { return int(m_items.size()); }
    QLayoutItem* itemAt(int index) const override { return m_items.value(index); }
    QLayoutItem* takeAt(int index) override
    {
        return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
    }
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return arrange(QRect(0, 0, width, 0), false); }
    QSize minimumSize() const override
    {
        QSize size;
        for (const QLayoutItem* item : m_items)
            if (!item->isEmpty())
                size = size.expandedTo(item->minimumSize());
        return size;
    }
    QSize sizeHint() const override
    {
        const Buttons b = buttons();
        const QSize titles = m_items.isEmpty() ? QSize() : m_items.first()->sizeHint();
        return {titles.width() + (b.items.isEmpty() ? 0 : spacing() + b.width), std::max(titles.height(), b.height)};
    }
    void setGeometry(const QRect& rect) override
    {
        QLayout::setGeometry(rect);
        arrange(rect, true);
    }

private:
    struct Buttons
    {
        QList<QLayoutItem*> items; // those shown
        int width = 0;             // on one row
        int height = 0;
    };

    Buttons buttons() const
    {
        Buttons b;
        for (int i = 1; i < m_items.size(); ++i) {
            QLayoutItem* item = m_items[i];
            if (item->isEmpty())
                continue;
            const QSize hint = item->sizeHint();
            b.width += (b.items.isEmpty() ? 0 : spacing()) + hint.width();
            b.height = std::max(b.height, hint.height());
            b.items.append(item);
        }
        return b;
    }

    static int heightOf(const QLayoutItem* item, int width)
    {
        return item->hasHeightForWidth() ? item->heightForWidth(width) : item->sizeHint().height();
    }

    // Lays the items out in `rect` when `apply`; answers the height taken.
    int arrange(const QRect& rect, bool apply) const
    {
        if (m_items.isEmpty())
            return 0;
        QLayoutItem* titles = m_items.first();
        const Buttons b = buttons();
        const int gap = spacing();
        const int left = rect.x();
        const int right = rect.x() + rect.width();
        const int needed = titles->minimumSize().width() + (b.items.isEmpty() ? 0 : gap + b.width);
        if (rect.width() >= needed) {
            // One row: the titles take what the buttons leave.
            const int titlesWidth = rect.width() - (b.items.isEmpty() ? 0 : gap + b.width);
            const int height = std::max(heightOf(titles, titlesWidth), b.height);
            if (apply) {
                titles->setGeometry(QRect(left, rect.y(), titlesWidth, height));
                int x = right - b.width;
                for (QLayoutItem* item : b.items) {
                    const int width = item->sizeHint().width();
                    item->setGeometry(QRect(x, rect.y(), width, height));
                    x += width + gap;
                }
            }
            return height;
        }
        const int titlesHeight = heightOf(titles, rect.width());
        if (apply)
            titles->setGeometry(QRect(left, rect.y(), rect.width(), titlesHeight));
        int y = rect.y() + titlesHeight;
        // The buttons in order, as many to a row as fit, each row against
        // the right edge.
        for (int first = 0; first < b.items.size();) {
            int width = b.items[first]->sizeHint().width();
            int height = b.items[first]->sizeHint().height();
            int last = first + 1;
            while (last < b.items.size() && width + gap + b.items[last]->sizeHint().width() <= rect.width()) {
                width += gap + b.items[last]->sizeHint().width();
                height = std::max(height, b.items[last]->sizeHint().height());
                ++last;
            }
            y += ROW_GAP;
            if (apply) {
                int x = std::max(left, right - width);
                for (int i = first; i < last; ++i) {
                    const int w = b.items[i]->sizeHint().width();
                    b.items[i]->setGeometry(QRect(x, y, w, height));
                    x += w + gap;
                }
            }
            y += height;
            first = last;
        }
        return y - rect.y();
    }

    QList<QLayoutItem*> m_items; // the titles first, then the buttons
};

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
    auto* row = new HomeHeaderRow(this);
    // The page's spacing, which the row took when it was one of its layouts.
    row->setSpacing(16);
    auto* titleBlock = new QWidget(this);
    titleBlock->setObjectName(QStringLiteral("home-titles"));
    auto* titles = new QVBoxLayout(titleBlock);
    titles->setContentsMargins(0, 0, 0, 0);
    titles->setSpacing(2);
    auto* title = new QLabel(titleBlock);
    title->setObjectName(QStringLiteral("home-title"));
    I18n::bindText(title, Tr(QStringLiteral("home.title")));
    auto* subtitle = new QLabel(titleBlock);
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
    // only when the row is really short of it; shorter still, the buttons
    // go under the titles.
    row->addWidget(titleBlock);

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

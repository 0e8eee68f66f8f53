/*
 * Builds two screens: a home screen with icon, title, tagline and a "new project" button, and an
 * editor screen with a top bar (home button, document name and size, previews toggle) above a
 * stage. The stage is the factory's widget when it yields one; otherwise CanvasPreview draws the
 * document's canvas background scaled to fit. Both the preview and the bar's labels follow the
 * TemplateModel through templateChanged. The previews button and PreviewVisibilityModel are kept
 * in step in both directions.
 */
#include "frame/root/StandInScreens.h"

#include "editor/state/TemplateModel.h"
#include "frame/base/I18n.h"
#include "frame/root/AppIcon.h"
#include "frame/root/PreviewVisibilityModel.h"
#include "render/Renderer.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <cmath>

namespace vellumo {

namespace {

// The document's canvas, scaled to fit and centred: its size and its
// background, as the stage will show them.
class CanvasPreview : public QWidget
{
public:
    CanvasPreview(TemplateModel& document, QWidget* parent)
        : QWidget(parent)
        , m_document(document)
    {
        setObjectName(QStringLiteral("canvasPreview"));
        setMinimumSize(200, 200);
        // qOverload selects the argument-less update() slot, so each template change schedules a
        // repaint.
        connect(&document, &TemplateModel::templateChanged, this, qOverload<>(&QWidget::update));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const Canvas& canvas = m_document.currentTemplate().canvas;
        const double width = canvas.width();
        const double height = canvas.height();
        // The negated tests also reject NaN; a zero or negative canvas side draws nothing.
        if (!(width > 0) || !(height > 0))
            return;
        // 32 px of margin on each side. Example: a 600x400 widget gives a 536x336 room; a
        // 1080x1080 canvas gets scale min(0.496, 0.311) = 0.311 and is shown 336x336, centred.
        const QRectF room = QRectF(rect()).adjusted(32, 32, -32, -32);
        const double scale = std::min(room.width() / width, room.height() / height);
        // A widget 64 px or less on a side leaves an empty or negative room, and so a scale that
        // is not positive.
        if (!(scale > 0))
            return;
        const QSizeF shown(width * scale, height * scale);
        const QRectF sheet(room.center() - QPointF(shown.width() / 2, shown.height() / 2), shown);

        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The shadow is the sheet shifted 4 px down in translucent black, painted before the sheet
        // so only its lower edge shows.
        painter.fillRect(sheet.translated(0, 4), QColor(0, 0, 0, 60));
        painter.save();
        painter.setClipRect(sheet);
        // Translate, then scale, so paintCanvasBackground works in canvas units over the rect (0,
        // 0, width, height).
        painter.translate(sheet.topLeft());
        painter.scale(scale, scale);
        paintCanvasBackground(painter, canvas, QRectF(0, 0, width, height));
        // restore drops the clip and the transform that were set after save.
        painter.restore();
    }

private:
    TemplateModel& m_document;
};

QPushButton* button(const QString& name, const char* variant, QWidget* parent)
{
    auto* b = new QPushButton(parent);
    b->setObjectName(name);
    b->setProperty("variant", variant);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

} // namespace

HomeStandIn::HomeStandIn(std::function<void()> newProject, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("HomeStandIn"));
    setAttribute(Qt::WA_StyledBackground);

    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("homeIcon"));
    icon->setPixmap(appIcon().pixmap(72, 72));
    icon->setAlignment(Qt::AlignCenter);

    auto* title = new QLabel(QStringLiteral("Vellumo"), this);
    title->setObjectName(QStringLiteral("homeTitle"));
    title->setAlignment(Qt::AlignCenter);

    auto* tagline = new QLabel(this);
    tagline->setObjectName(QStringLiteral("homeTagline"));
    tagline->setAlignment(Qt::AlignCenter);
    tagline->setWordWrap(true);
    I18n::bindText(tagline, Tr(QStringLiteral("appRoot.home.tagline")));

    m_newProject = button(QStringLiteral("newProjectButton"), "primary", this);
    I18n::bindText(m_newProject, Tr(QStringLiteral("appRoot.home.newProject")));
    // The callback is moved into the lambda; an empty function makes the click do nothing.
    connect(m_newProject, &QPushButton::clicked, this, [newProject = std::move(newProject)] {
        if (newProject)
            newProject();
    });

    auto* column = new QVBoxLayout(this);
    column->addStretch(2);
    column->addWidget(icon);
    column->addSpacing(12);
    column->addWidget(title);
    column->addWidget(tagline);
    column->addSpacing(28);
    column->addWidget(m_newProject, 0, Qt::AlignHCenter);
    column->addStretch(3);
}

EditorStandIn::EditorStandIn(TemplateModel& document, std::function<void()> goHome,
    PreviewVisibilityModel& previews, const StageFactory& stage, QWidget* parent)
    : QWidget(parent)
    , m_document(document)
{
    setObjectName(QStringLiteral("EditorStandIn"));
    setAttribute(Qt::WA_StyledBackground);

    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("editorBar"));
    bar->setAttribute(Qt::WA_StyledBackground);

    m_home = button(QStringLiteral("homeButton"), "ghost", bar);
    I18n::bindText(m_home, Tr(QStringLiteral("appRoot.editor.home")));
    connect(m_home, &QPushButton::clicked, this, [goHome = std::move(goHome)] {
        if (goHome)
            goHome();
    });

    m_name = new QLabel(bar);
    m_name->setObjectName(QStringLiteral("documentName"));
    // Plain text, so a name containing markup is shown as typed.
    m_name->setTextFormat(Qt::PlainText);
    m_size = new QLabel(bar);
    m_size->setObjectName(QStringLiteral("documentSize"));

    m_previews = button(QStringLiteral("previewsButton"), "ghost", bar);
    m_previews->setCheckable(true);
    // The button starts from the model's state; after that it is changed only through the model's
    // signal.
    m_previews->setChecked(previews.showPreviews());
    I18n::bindText(m_previews, Tr(QStringLiteral("appRoot.editor.previews")));
    // The click toggles the model instead of pushing the button's state. The model's
    // showPreviewsChanged then sets the button.
    connect(m_previews, &QPushButton::clicked, &previews, [&previews] { previews.togglePreviews(); });
    connect(&previews, &PreviewVisibilityModel::showPreviewsChanged, m_previews, [this](bool show) {
        // Blocks the button's signals while the mirroring setChecked runs.
        const QSignalBlocker blocker(m_previews);
        m_previews->setChecked(show);
    });

    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 8, 12, 8);
    row->addWidget(m_home);
    row->addSpacing(12);
    row->addWidget(m_name);
    row->addSpacing(8);
    row->addWidget(m_size);
    row->addStretch(1);
    row->addWidget(m_previews);

    // An empty factory, or one that returns null, falls back to CanvasPreview.
    m_stage = stage ? stage(this) : nullptr;
    if (!m_stage)
        m_stage = new CanvasPreview(document, this);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(bar);
    column->addWidget(m_stage, 1);

    connect(&document, &TemplateModel::templateChanged, this, &EditorStandIn::refresh);
    // refresh runs on each template change and through I18n::bind, since the size line is
    // translated text.
    I18n::bind(this, [this] { refresh(); });
}

void EditorStandIn::refresh()
{
    const Template& current = m_document.currentTemplate();
    m_name->setText(QString::fromStdString(current.name));
    // Sizes are rounded, so a width of 1080.4 shows as 1080 and 1080.5 as 1081.
    m_size->setText(I18n::t(QStringLiteral("appRoot.editor.canvasSize"),
        {{QStringLiteral("width"), QString::number(std::lround(current.canvas.width()))},
            {QStringLiteral("height"), QString::number(std::lround(current.canvas.height()))}}));
}

} // namespace vellumo

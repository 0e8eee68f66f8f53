#include "editor/canvas/StageTextEditor.h"

#include "imaging/QtColor.h"

#include <QKeyEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace vellumo {

namespace {

bool hasCommandModifier(const QKeyEvent* event)
{
    return event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier);
}

} // namespace

StageTextEditor::StageTextEditor(const Element& text, const FontFamilyResolver& families, QWidget* parent)
    : QPlainTextEdit(parent), m_id(text.id()), m_original(QString::fromStdString(text.stringOr("content", ""))),
      m_families(families)
{
    setObjectName(QStringLiteral("canvasTextEditor"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // Pop-up menus are overlays in this program, never windows of their own.
    setContextMenuPolicy(Qt::NoContextMenu);
    setPlainText(m_original);
    selectAll();
}

void StageTextEditor::place(const Element& text, const StageTransform& view, const QColor& defaultColour)
{
    const QRectF box = view.toScreen(QRectF(text.x(), text.y(), text.width(), text.height()));
    setGeometry(box.toAlignedRect());

    const TextStyle style = TextStyle::of(text);
    const QStringList families = m_families ? m_families(style.fontFamily) : defaultQtFamilies(style.fontFamily);
    const QtTextFace face(families, style.bold, style.italic);
    QFont font = face.font(std::max(1.0, style.drawSize() * view.zoom));
    if (style.letterSpacing != 0)
        font.setLetterSpacing(QFont::AbsoluteSpacing, style.letterSpacing * view.zoom);
    font.setUnderline(style.underline);
    font.setStrikeOut(style.lineThrough);
    setFont(font);

    const auto stored = text.string("color");
    const QColor colour = stored ? cssToQColor(*stored, defaultColour) : defaultColour;
    const QColor background = cssToQColor(text.stringOr("backgroundColor", "transparent"), Qt::transparent);
    QPalette p = palette();
    p.setColor(QPalette::Text, colour);
    p.setColor(QPalette::Base, background);
    p.setColor(QPalette::Window, background);
    setPalette(p);
    setStyleSheet(QStringLiteral("QPlainTextEdit#canvasTextEditor { background: %1; color: %2; border: none; padding: 0px; }")
                      .arg(background.name(QColor::HexArgb), colour.name(QColor::HexArgb)));

    const double border = std::max(0.0, text.borderWidth());
    document()->setDocumentMargin((TEXT_INSET + border) * view.zoom);
    QTextOption option = document()->defaultTextOption();
    option.setAlignment(style.textAlign == QLatin1String("left")    ? Qt::AlignLeft
                        : style.textAlign == QLatin1String("right") ? Qt::AlignRight
                                                                    : Qt::AlignHCenter);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    document()->setDefaultTextOption(option);
}

bool StageTextEditor::event(QEvent* event)
{
    // Claim Ctrl and Escape presses before any shortcut of the window sees them.
    if (event->type() == QEvent::ShortcutOverride) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (hasCommandModifier(key) || key->key() == Qt::Key_Escape) {
            event->accept();
            return true;
        }
    }
    return QPlainTextEdit::event(event);
}

void StageTextEditor::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        finish(false);
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
    if (hasCommandModifier(event))
        event->accept();
}

void StageTextEditor::focusOutEvent(QFocusEvent* event)
{
    QPlainTextEdit::focusOutEvent(event);
    finish(true);
}

void StageTextEditor::finish(bool keep)
{
    if (m_finished)
        return;
    m_finished = true;
    const QString text = toPlainText();
    if (keep && text != m_original)
        emit committed(text);
    else
        emit closed();
}

} // namespace vellumo

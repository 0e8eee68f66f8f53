#pragma once

// Finds the texts a screen still shows in the language it left. After a
// switch from `before` to `after`, every text shown under a widget (labels,
// buttons, placeholders, list entries, tabs, window titles) is compared with
// the translation resources: a text that reads as one of `before`'s texts,
// and as none of `after`'s, was left behind. Texts that are the same in both
// languages, and placeholders alone, tell nothing and are not looked for.
// Header only; a test folder using it links vellumo_kit.

#include "support/Translations.h"
#include "kit/I18n.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTabBar>
#include <QWidget>

#include <vector>

namespace vellumo::test {

class StaleTexts
{
public:
    StaleTexts(const QString& before, const QString& after)
        : m_before(patterns(before, after))
        , m_after(patterns(after, QString()))
    {
    }

    // Widgets whose words are the same in every language by design (a
    // literal that happens to read as some other text of `before`).
    StaleTexts& ignoring(QStringList objectNames)
    {
        m_ignored = std::move(objectNames);
        return *this;
    }

    // "objectName (class): text" for each text left in `before`.
    QStringList under(const QWidget* root) const
    {
        QStringList found;
        const auto look = [&](const QWidget* widget, const QString& text) {
            for (const QString& piece : pieces(text)) {
                if (matchesAny(m_before, piece) && !matchesAny(m_after, piece)) {
                    found << QStringLiteral("%1 (%2): %3")
                                 .arg(widget->objectName(), QString::fromLatin1(widget->metaObject()->className()), text);
                    return;
                }
            }
        };
        QList<const QWidget*> widgets{root};
        for (const QWidget* child : root->findChildren<const QWidget*>())
            widgets << child;
        for (const QWidget* widget : widgets) {
            if (!widget->isVisible() || m_ignored.contains(widget->objectName()))
                continue;
            if (widget->isWindow() || widget == root)
                look(widget, widget->windowTitle());
            if (const auto* label = qobject_cast<const QLabel*>(widget))
                look(widget, label->text());
            else if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
                look(widget, button->text());
            else if (const auto* edit = qobject_cast<const QLineEdit*>(widget))
                look(widget, edit->placeholderText());
            else if (const auto* box = qobject_cast<const QComboBox*>(widget)) {
                for (int i = 0; i < box->count(); ++i)
                    look(widget, box->itemText(i));
            } else if (const auto* tabs = qobject_cast<const QTabBar*>(widget)) {
                for (int i = 0; i < tabs->count(); ++i)
                    look(widget, tabs->tabText(i));
            } else if (const auto* group = qobject_cast<const QGroupBox*>(widget))
                look(widget, group->title());
        }
        return found;
    }

private:
    // One language's texts as whole-text patterns; with `other`, only those
    // whose key reads differently there.
    static std::vector<QRegularExpression> patterns(const QString& language, const QString& other)
    {
        I18n& i18n = test::translations();
        std::vector<QRegularExpression> out;
        static const QRegularExpression placeholder(QStringLiteral("\\\\\\{\\\\\\{[A-Za-z0-9_]+\\\\\\}\\\\\\}"));
        static const QRegularExpression placeholders(QStringLiteral("\\{\\{[A-Za-z0-9_]+\\}\\}"));
        for (const QString& key : i18n.keys(language)) {
            const std::optional<QString> text = i18n.rawText(language, key);
            if (!text)
                continue;
            if (!other.isEmpty() && i18n.rawText(other, key) == text)
                continue;
            // Too little of its own to be told from anything else.
            QString words = *text;
            words.remove(placeholders);
            if (words.trimmed().size() < 3)
                continue;
            QString pattern = QRegularExpression::escape(text->trimmed());
            pattern.replace(placeholder, QStringLiteral(".+?"));
            out.emplace_back(QRegularExpression::anchoredPattern(pattern));
        }
        return out;
    }

    static bool matchesAny(const std::vector<QRegularExpression>& patterns, const QString& text)
    {
        for (const QRegularExpression& pattern : patterns)
            if (pattern.match(text).hasMatch())
                return true;
        return false;
    }

    // The text, and the parts a screen composes it of: lines, pieces between
    // " · " and " — ", without a leading symbol or a trailing count.
    static QStringList pieces(QString text)
    {
        static const QRegularExpression tags(QStringLiteral("<[^>]+>"));
        static const QRegularExpression separators(QStringLiteral("\\n| · | — | ▸ "));
        static const QRegularExpression lead(QStringLiteral("^[^\\p{L}\\p{N}«\"(]+"));
        static const QRegularExpression count(QStringLiteral("\\s*\\(\\d+\\)$"));
        if (Qt::mightBeRichText(text))
            text.remove(tags);
        text.replace(QStringLiteral("&&"), QStringLiteral("&"));
        QStringList out{text.trimmed()};
        for (QString piece : text.split(separators, Qt::SkipEmptyParts)) {
            out << piece.trimmed();
            piece.remove(lead);
            piece.remove(count);
            out << piece.trimmed();
        }
        out.removeAll(QString());
        out.removeDuplicates();
        return out;
    }

    std::vector<QRegularExpression> m_before;
    std::vector<QRegularExpression> m_after;
    QStringList m_ignored;
};

} // namespace vellumo::test

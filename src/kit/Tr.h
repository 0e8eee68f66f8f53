#pragma once

#include <QString>
#include <QVariantHash>

#include <functional>
#include <memory>

namespace vellumo {

// Values filled into a text's {{name}} placeholders; "count" also chooses
// between the _one and _other forms of a key.
using TrParams = QVariantHash;

// A text resolved when it is shown, so that a widget holding it can show it
// again in another language. Most are translation keys; some are plain
// texts that come from the user or a peer.
//
// Cite a key as Tr or I18n::t with the key written as one string literal
// right after the parenthesis: the resource check finds the keys the code
// uses that way. A key built at run time is written as its literal prefix
// followed by "+" (the status label: the literal status-dot prefix + the
// status); the check then only asks that some key starts with that prefix.
class Tr
{
public:
    Tr() = default;
    explicit Tr(QString key, TrParams params = {});

    static Tr plain(QString text);
    static Tr computed(std::function<QString()> make);

    // The text in the current language.
    QString text() const;
    bool isNull() const { return m_kind == Kind::None; }
    // The key of a translated text, empty otherwise.
    QString key() const { return m_kind == Kind::Key ? m_text : QString(); }

private:
    enum class Kind { None, Key, Plain, Computed };
    Kind m_kind = Kind::None;
    QString m_text;
    TrParams m_params;
    std::shared_ptr<const std::function<QString()>> m_make;
};

} // namespace vellumo

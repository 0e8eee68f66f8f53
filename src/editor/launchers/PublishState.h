#pragma once

// Whether the editor offers publishing, and whether a link asks it to
// publish now. The live side answers (the "use_orlane" setting and the
// links' pending request); the page root hands the answer to the toolbar, so
// that the editor reads it without knowing the live engine.

#include <QObject>
#include <QString>

#include <optional>

namespace vellumo {

class PublishState : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Live publishing is switched on.
    virtual bool publishingEnabled() const = 0;
    // The name of the event a link asks to publish to, while that request waits.
    virtual std::optional<QString> pendingPublishEvent() const = 0;

signals:
    // Either answer above may have changed.
    void changed();
};

} // namespace vellumo

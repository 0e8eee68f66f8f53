#pragma once

// Receives the links that reach the running program and turns them into
// pending requests of the DeepLinkModel, tracing every step in the
// DeepLinkLog. Links arrive three ways: the URLs the program was started
// with (read once, at mount), the shell's hand-over of a later launch
// (connect NativeShell::deepLinkReceived to onDeepLinkReceived) and the
// deep-link service's new URLs (mount connects them).
//
// A later launch announces its link through both the shell and the service,
// so a URL equal to the last one handled through those two and arriving
// less than DUPLICATE_WINDOW_MS after it is dropped; a dropped arrival does
// not renew the time. The start-up URL is handled without that filter.
//
//   auto* listener = new DeepLinkListener(model, log, root);
//   connect(&shell, &NativeShell::deepLinkReceived, listener, &DeepLinkListener::onDeepLinkReceived);
//   listener->mount(shell.deepLinks());

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace vellumo {

class DeepLinkLog;
class DeepLinkModel;
class DeepLinkService;

class DeepLinkListener : public QObject
{
    Q_OBJECT

public:
    static constexpr qint64 DUPLICATE_WINDOW_MS = 2000;
    // Monotonic milliseconds.
    using Clock = std::function<qint64()>;

    // `model` must outlive the listener.
    DeepLinkListener(DeepLinkModel& model, std::shared_ptr<DeepLinkLog> log, QObject* parent = nullptr,
        Clock clock = {});

    // Once per page life: reads the start-up URLs of `service` and handles
    // the first, then listens to its new URLs. Without a service the
    // listener stays deaf.
    void mount(DeepLinkService* service);

public slots:
    // The shell's hand-over of a later launch: one URL.
    void onDeepLinkReceived(const QString& url);
    // The deep-link service's new URLs; the first is handled.
    void onNewUrls(const QStringList& urls);

private:
    void log(const QString& message) const;
    void filter(const QString& url);
    void handle(const QString& url);

    DeepLinkModel& m_model;
    std::shared_ptr<DeepLinkLog> m_log;
    Clock m_clock;
    bool m_mounted = false;
    bool m_listening = false;
    std::optional<QString> m_lastUrl;
    qint64 m_lastTime = 0;
};

} // namespace vellumo

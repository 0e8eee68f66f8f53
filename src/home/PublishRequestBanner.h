#pragma once

// The two notices above the home screen's list: the banner of a publish
// request (the event it came for, closed by the user) and the alert of an
// open link whose project is not found. Both show what PublishRequestFlow
// says and hand it the user's clicks.

#include <QFrame>

class QLabel;

namespace vellumo {

class PublishRequestFlow;

class PublishRequestBanner : public QFrame
{
    Q_OBJECT

public:
    explicit PublishRequestBanner(PublishRequestFlow& flow, QWidget* parent = nullptr);

    // Shown with the request, titled with its event.
    void refresh();

private:
    void refreshTitle();

    PublishRequestFlow& m_flow;
    QLabel* m_title = nullptr;
};

class ProjectNotFoundAlert : public QFrame
{
    Q_OBJECT

public:
    explicit ProjectNotFoundAlert(PublishRequestFlow& flow, QWidget* parent = nullptr);
};

} // namespace vellumo

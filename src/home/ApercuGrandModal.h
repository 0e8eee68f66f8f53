#pragma once

// The large preview of a library project on the home screen: the stored
// thumbnail at once, replaced by a sharp render of the layout when it is
// ready; on failure the thumbnail stays, with an alert under it.

#include "document/Template.h"
#include "kit/ModalFrame.h"
#include "render/Renderer.h"

#include <QFuture>
#include <QImage>

#include <functional>

class QLabel;
class QPushButton;

namespace vellumo {

struct ApercuGrandProps
{
    QString nom;
    // The stored thumbnail; null when the project has none.
    QImage miniature;
    // Gives the layout to render.
    std::function<QFuture<Template>()> charger;
    std::function<void()> onOuvrir;
    std::function<void()> onFermer;
    // The render (the program's LayoutRenderer::renderToCanvas); without it
    // the sharp picture fails and the thumbnail stays.
    std::function<QFuture<QImage>(const Template&, const RenderOptions&)> render;
};

class ApercuGrandImage;

class ApercuGrandModal : public ModalFrame
{
    Q_OBJECT
public:
    enum class Etat { Preparation, Pret, Echec };

    static constexpr int MAX_WIDTH = 1400;
    static constexpr double WIDTH_SHARE = 0.86;
    // Window height the image may not take (title, alert, buttons, margins).
    static constexpr int HEIGHT_RESERVE = 280;

    // The box is WIDTH_SHARE of `windowWidth`, at most MAX_WIDTH.
    explicit ApercuGrandModal(ApercuGrandProps props, QWidget* parent = nullptr, int windowWidth = 0);

    // Opens the preview over `owner`'s window; it goes when `owner` goes.
    // Both buttons, Escape and a click outside close it before calling back.
    static ApercuGrandModal* open(QWidget* owner, ApercuGrandProps props);

    Etat etat() const { return m_etat; }
    // The picture shown: the render when ready, else the thumbnail.
    QImage shownImage() const;
    bool isBusy() const;
    QLabel* statusLabel() const { return m_status; }
    QLabel* alertLabel() const { return m_alert; }
    QPushButton* openButton() const { return m_ouvrir; }
    QPushButton* closeButton() const { return m_fermer; }

protected:
    void cancelRequested() override;
    void showEvent(QShowEvent* event) override;

private:
    void start();
    void finish(std::function<void()> then);
    void setEtat(Etat etat);

    ApercuGrandProps m_props;
    ApercuGrandImage* m_image = nullptr;
    QLabel* m_status = nullptr;
    QLabel* m_alert = nullptr;
    QPushButton* m_ouvrir = nullptr;
    QPushButton* m_fermer = nullptr;
    Etat m_etat = Etat::Preparation;
    bool m_started = false;
    bool m_closed = false;
};

} // namespace vellumo

#pragma once

// "Aperçu à partager": the layout rendered with placeholder photo zones, to
// copy to the clipboard or save as a PNG. The editor opens it on the
// document under edit (a missing font is then drawn with a substitute);
// the home screen on a project of the library (a missing font stops the
// render and says which).

#include "document/Template.h"
#include "kit/ModalFrame.h"
#include "render/PngExport.h"
#include "render/Renderer.h"

#include <QByteArray>
#include <QImage>

#include <functional>

class QLabel;
class QPushButton;

namespace vellumo {

struct SharePreviewProps
{
    Template document;
    // The saved file is named after it ("<name>-apercu.png").
    QString projectName;
    std::function<void()> onClose;
    bool depuisEditeur = false;
    // Where "Enregistrer en PNG" writes; without it saving fails.
    PngSaver savePng;
    // The render (the program's LayoutRenderer::renderToBlob); without it
    // the render fails.
    std::function<QFuture<QByteArray>(const Template&, const RenderOptions&)> render;
    // The clipboard; copyPngToClipboard when absent.
    std::function<bool(const QImage&, const QByteArray&)> copy;
};

class SharePreviewModal : public ModalFrame
{
    Q_OBJECT
public:
    static constexpr int MAX_WIDTH = 640;
    // The least height of the picture, and its height while it is being made
    // for a canvas without a size.
    static constexpr int MIN_IMAGE_HEIGHT = 120;

    explicit SharePreviewModal(SharePreviewProps props, QWidget* parent = nullptr);

    // Opens the preview over `owner`'s window; it goes when `owner` goes.
    static SharePreviewModal* open(QWidget* owner, SharePreviewProps props);

    // The name the save dialog proposes.
    static QString defaultFileName(const QString& projectName);

    bool hasImage() const { return !m_png.isEmpty(); }
    const QByteArray& png() const { return m_png; }
    QString statusText() const;
    QLabel* imageLabel() const { return m_image; }
    QPushButton* saveButton() const { return m_save; }
    QPushButton* copyButton() const { return m_copy; }
    QPushButton* cancelButton() const { return m_cancel; }

protected:
    void cancelRequested() override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Rendered
    {
        QByteArray png;
        QImage image;
        // The image at the size it is shown.
        QImage scaled;
    };
    void startRender();
    void rendered(Rendered result);
    void renderFailed(std::exception_ptr error);
    void copyImage();
    void saveImage();
    void close();
    QSize imageBox() const;
    void reserveRoom();
    void showImage(QImage scaled);
    void setStatus(Tr text);

    SharePreviewProps m_props;
    QLabel* m_image = nullptr;
    QLabel* m_status = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_save = nullptr;
    QPushButton* m_copy = nullptr;
    QByteArray m_png;
    QImage m_decoded;
    bool m_started = false;
    bool m_closed = false;
    bool m_saving = false;
};

} // namespace vellumo

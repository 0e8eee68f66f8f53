#pragma once

// The picture of one collection item in the galleries: its stored
// thumbnail (read through the collections' cache, decoded off the interface
// thread) and, when a size is given, the sharp preview that replaces it
// once rendered. In the large display a corner label says when only the
// thumbnail can be had or while the sharp one is on its way.
//
//   auto* picture = new CollectionCardPreview(collections, previews, i18n, card, parent);
//   picture->setTaille(galleryPreviewSize(window()));   // detail and enlarged views only
//   picture->setGrand(true);

#include "library/TemplateCollectionItems.h"
#include "newproject/ui/GalleryPreviews.h"

#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <optional>

class QLabel;

namespace vellumo {

class GalleryPreviewBinding;
class I18n;
class TemplateCollections;

// What a collection picture shows (objectName of the shown part, and the
// `data-apercu` property of an image).
enum class CollectionPictureState { Loading, Unavailable, Thumbnail, Sharp };

class CollectionPicture : public QWidget
{
    Q_OBJECT

public:
    CollectionPicture(TemplateCollections& collections, GalleryPreviews& previews, I18n& i18n,
        QWidget* parent = nullptr);

    // The item shown: its collection, thumbnail file, name for the
    // alternative text, and its sharp-preview source (none when declined).
    void setItem(const QString& slug, const QString& thumbnail, const QString& name,
        const std::optional<PreviewSource>& source);
    // 0: thumbnail only.
    void setTaille(int size);
    void setGrand(bool grand);

    CollectionPictureState state() const;
    // The corner label's key ("" when none).
    QString cornerKey() const;
    const QImage& shownImage() const { return m_shown; }

    QSize sizeHint() const override;

signals:
    void stateChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    // "[NewProjectGallery] Collection preview unavailable" or the digital one.
    virtual const char* unavailableLog() const;

private:
    void loadThumbnail();
    void onPreviewChanged();
    void refresh();
    // Keeps `scaled` (made off the interface thread for the size the
    // picture had then) as the drawing of `image`.
    void keepScaled(const QImage& image, const QImage& scaled);

    TemplateCollections& m_collections;
    GalleryPreviews& m_previews;
    I18n& m_i18n;
    GalleryPreviewBinding* m_binding;
    QString m_slug;
    QString m_thumbnailFile;
    QString m_name;
    std::optional<PreviewSource> m_source;
    int m_taille = 0;
    bool m_grand = false;
    bool m_loggedDecline = false;
    int m_generation = 0;
    QImage m_thumbnail;
    bool m_thumbnailFailed = false;
    QString m_sharpSrc;
    QImage m_sharp;
    QImage m_shown;
    // m_shown at the size it was last painted: a gallery repaints dozens
    // of pictures, and scaling each one smoothly at every paint is slow.
    QPixmap m_scaled;
    qint64 m_scaledFrom = 0;
};

// A print item of a collection.
class CollectionCardPreview : public CollectionPicture
{
    Q_OBJECT

public:
    CollectionCardPreview(TemplateCollections& collections, GalleryPreviews& previews, I18n& i18n,
        const CollectionTemplateItem& card, QWidget* parent = nullptr);
};

// A variant of a screen or video collection: a video member (a print item
// whose entry is a video layout) or a screen or video format.
class DigitalVariantPreview : public CollectionPicture
{
    Q_OBJECT

public:
    DigitalVariantPreview(TemplateCollections& collections, GalleryPreviews& previews, I18n& i18n,
        const CollectionTemplateItem& member, QWidget* parent = nullptr);
    DigitalVariantPreview(TemplateCollections& collections, GalleryPreviews& previews, I18n& i18n,
        const CollectionFormatItem& format, QWidget* parent = nullptr);

protected:
    const char* unavailableLog() const override;
};

} // namespace vellumo

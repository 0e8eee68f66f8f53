/*
 * Builds the two picture makers a GalleryEnvironment holds: one makes a preview widget for a
 * collection item and the other for a digital variant. Each maker then sizes the new widget from
 * the options through the shared helper. The lambdas capture the collections, previews and i18n by
 * reference, and each call makes a new widget.
 */
#include "newproject/gallery/GalleryPictureMakers.h"

#include "kit/I18n.h"
#include "newproject/ui/CollectionCardPreview.h"

namespace vellumo {

namespace {

void size(CollectionPicture* picture, const GalleryPictureOptions& options)
{
    // Only a sharp picture is given a size, worked out from the window and pixel ratio. A
    // thumbnail keeps its own size, but still takes the grand flag.
    if (options.sharp) {
        picture->setTaille(
            galleryPreviewSize(options.window.width(), options.window.height(), options.devicePixelRatio));
    }
    picture->setGrand(options.grand);
}

} // namespace

GalleryPictures galleryPictures(TemplateCollections& collections, GalleryPreviews& previews, I18n& i18n)
{
    GalleryPictures pictures;
    pictures.card = [&collections, &previews, &i18n](const CollectionTemplateItem& card, const GalleryPictureOptions& options) {
        auto* picture = new CollectionCardPreview(collections, previews, i18n, card);
        size(picture, options);
        return static_cast<QWidget*>(picture);
    };
    pictures.variant = [&collections, &previews, &i18n](const DigitalVariant& variant, const GalleryPictureOptions& options) {
        // A variant with a member previews that member. Otherwise it previews its format, which is
        // then dereferenced and so must be set.
        auto* picture = variant.member
            ? new DigitalVariantPreview(collections, previews, i18n, *variant.member)
            : new DigitalVariantPreview(collections, previews, i18n, *variant.format);
        size(picture, options);
        return static_cast<QWidget*>(picture);
    };
    return pictures;
}

} // namespace vellumo

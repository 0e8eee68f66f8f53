#pragma once

// The pictures of collection items the dialog shows: the collections'
// thumbnails, and their sharp previews in the detail and the enlarged view.

#include "newproject/gallery/GalleryPage.h"

namespace vellumo {

class I18n;

class GalleryPreviews;

// Both must outlive the dialogs that use the makers.
GalleryPictures galleryPictures(TemplateCollections& collections, GalleryPreviews& previews, I18n& i18n);

} // namespace vellumo

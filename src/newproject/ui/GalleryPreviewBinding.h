#pragma once

// useGalleryPreview: what one picture shows of a sharp preview. Each change
// of source or size cancels the previous request and starts one for the new
// key; destroying the binding cancels too. src() is the result for the
// current key once it arrived, else the smallest stored preview of the same
// source at least as large, else empty; enCours() is true while src() is
// empty and the current request has not failed. A failure is logged and
// the picture keeps its thumbnail.

#include "newproject/ui/GalleryPreviews.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

namespace vellumo {

class GalleryPreviewBinding : public QObject
{
    Q_OBJECT

public:
    explicit GalleryPreviewBinding(GalleryPreviews& previews, QObject* parent = nullptr);
    ~GalleryPreviewBinding() override;

    // No source or no size (0): nothing is asked.
    void setRequest(const std::optional<PreviewSource>& source, int size);

    QString src() const;
    bool enCours() const;
    bool failed() const { return m_failed; }

signals:
    void changed();

private:
    void cancel();

    GalleryPreviews& m_previews;
    std::optional<PreviewSource> m_source;
    int m_size = 0;
    QString m_key;
    QString m_result;
    bool m_failed = false;
    std::optional<AbortController> m_controller;
};

} // namespace vellumo

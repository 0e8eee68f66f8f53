#pragma once

// Piece images and thumbnails fetched from the catalogue server into the
// mirror on demand, and the 256-pixel thumbnails generated locally for
// pieces without a remote one. Lives on the interface thread; files are
// written on the worker pool, rows on the library thread.

#include "library/LibraryElement.h"

#include <QFuture>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

#include <memory>
#include <stdexcept>

namespace vellumo {

class CatalogueContext;
template <class T>
class SharedPromise;
class ElementsRepository;

// A failed piece download, with the URL of the request that failed (the
// piece's file path when no request was made).
class PieceDownloadError : public std::runtime_error
{
public:
    PieceDownloadError(QString url, const QString& message);
    const QString& url() const { return m_url; }

private:
    QString m_url;
};

class PieceDownloads : public QObject
{
    Q_OBJECT

public:
    PieceDownloads(CatalogueContext& context, ElementsRepository& elements, QObject* parent = nullptr);

    // The piece's image into the mirror (a 2xx answer that is an image,
    // within the piece time limit), its size recorded, the row marked
    // downloaded, then its generated thumbnail (made afresh when its content
    // changed). Fails with PieceDownloadError. Requests for a piece already
    // downloading (its thumbnail queued while it is placed) share that
    // download: the piece is fetched, written and decoded once.
    QFuture<void> downloadPiece(LibraryElement element);
    // The piece's remote thumbnail into the mirror, unless it is there and
    // the piece is unchanged; a piece without one, or whose thumbnail cannot
    // be had, is downloaded whole instead.
    QFuture<void> downloadPieceThumbnail(LibraryElement element);
    // A mirror file as a data URL.
    QFuture<QString> readCatalogueFileAsDataUrl(QString relativePath, QString mediaType = QStringLiteral("image/png"));
    // For a downloaded catalogue piece without a thumbnail path: writes its
    // generated thumbnail (unless one exists) and records its path. Never
    // fails: false when nothing was recorded.
    QFuture<bool> generateCatalogThumbnail(LibraryElement element);
    // Discards the generated thumbnail; a record pointing at it forgets it.
    QFuture<void> purgeCatalogThumbnail(LibraryElement element);

    CatalogueContext& context() const { return m_context; }

private:
    QFuture<void> fetchPiece(LibraryElement element);
    QFuture<void> afterDownload(LibraryElement record, bool changed);

    CatalogueContext& m_context;
    ElementsRepository& m_elements;
    QSet<QString> m_thumbnailsInProgress;
    QHash<QString, std::shared_ptr<SharedPromise<void>>> m_downloading; // by piece id
};

} // namespace vellumo

#pragma once

// What picking an element in the image library does: a generated background
// hands its fill to the editor; an image is read from the library's mirror
// (a remembered placement first, a catalogue piece downloaded first when it
// is not yet), prepared, and handed to the editor with its placement index.
// A catalogue piece whose mirror file is gone or damaged is fetched once
// more before the library is declared offline; one too large to decode is
// refused as such. The dialog owns the flow and
// shows its progress from the signals; nothing here touches a widget.

#include "controls/BackgroundValue.h"
#include "library/LibraryElement.h"
#include "library/ui/ImageLibraryTypes.h"

#include <QObject>
#include <QSize>

#include <memory>
#include <optional>

namespace vellumo {

struct ImagePlacement;

// The fill a generated background gives the editor; none for a type the
// editor cannot draw.
std::optional<BackgroundValue> backgroundFillOf(const LibraryElement& element);

// The editor's request for a prepared image.
PlaceImageRequest placementRequest(const LibraryElement& element, const ImagePlacement& placement, int index);

class PlacementFlow : public QObject
{
    Q_OBJECT
public:
    PlacementFlow(ImageLibraryServices services, ImageLibraryProps props, std::shared_ptr<ImageLibraryState> state,
        QObject* parent = nullptr);

    void pick(const LibraryElement& element);

    // Placements are numbered in the order they were asked for, imports included.
    int takePlacementIndex() { return m_counter++; }
    int placementCounter() const { return m_counter; }
    bool isFetching() const { return m_fetching; }

signals:
    // A download began: an earlier failure no longer stands.
    void fetchStarted();
    // The fetching state changed without a placement.
    void fetchingChanged();
    // The element went to the editor (an image, or a background's fill).
    void placed(const LibraryElement& element);
    // Its full resolution could not be had: the catalogue is offline.
    void wentOffline();
    // The picture states more pixels than may be decoded (`size`): nothing
    // was placed, and fetching it again would not help.
    void imageTooLarge(QSize size);

private:
    void placeImage(const LibraryElement& element);
    void readPlacement(const LibraryElement& element, int index, bool retried);
    void fetchAgain(const LibraryElement& element, int index);
    void finishPlacement(const LibraryElement& element, const ImagePlacement& placement, int index);
    void failOffline(const QString& error);

    ImageLibraryServices m_services;
    ImageLibraryProps m_props;
    std::shared_ptr<ImageLibraryState> m_state;
    int m_counter = 0;
    bool m_fetching = false;
};

} // namespace vellumo

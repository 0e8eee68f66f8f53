#pragma once

// An import of image files into the image library, one file after another:
// each file is checked (not empty, not too large), read and prepared off the
// interface thread. Opened from the editor, the prepared images are handed
// to it together at the end (and kept in the user's library when asked);
// opened for managing the library, each image is stored in it. The report
// names the files that failed, and says of a picture too large to decode
// that it is too large. The dialog owns the flow and shows its
// progress and report; nothing here touches a widget.

#include "library/ui/ImageLibraryTypes.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace vellumo {

struct ImportRun;

class ImportFlow : public QObject
{
    Q_OBJECT
public:
    // `nextPlacementIndex` numbers the images handed to the editor.
    ImportFlow(ImageLibraryServices services, ImageLibraryProps props, std::shared_ptr<ImageLibraryState> state,
        std::function<int()> nextPlacementIndex, QObject* parent = nullptr);

    // Starts an import; nothing while one runs.
    void importFiles(const QStringList& paths);

    bool isRunning() const { return m_progress.has_value(); }
    // Files done and files in all, while it runs.
    const std::optional<std::pair<int, int>>& progress() const { return m_progress; }
    // The last import's report, and whether some file failed.
    const QString& report() const { return m_report; }
    bool failed() const { return m_failed; }
    void clearReport(bool andFailure);

signals:
    void progressed();
    // The import ended; `handedOver` when every image went to the editor.
    void finished(bool handedOver);

private:
    void importNext(int index, std::shared_ptr<ImportRun> run);
    void finish(std::shared_ptr<ImportRun> run);

    ImageLibraryServices m_services;
    ImageLibraryProps m_props;
    std::shared_ptr<ImageLibraryState> m_state;
    std::function<int()> m_nextPlacementIndex;
    std::optional<std::pair<int, int>> m_progress;
    QString m_report;
    bool m_failed = false;
};

} // namespace vellumo

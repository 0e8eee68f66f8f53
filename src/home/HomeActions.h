#pragma once

// What the home screen asks of the rest of the program, handed in by the
// page root. Each action the screen offers goes through one of these; a
// missing one leaves its control shown but disabled.

#include "document/ProjectFile.h"
#include "projects/ProjectEntry.h"

#include <QDateTime>
#include <QFuture>
#include <QStringList>

#include <functional>

class QWidget;

namespace vellumo {

struct HomeActions
{
    // The open project: opens a library file as the document under edit.
    std::function<QFuture<void>(const QString& path)> openProjectFromPath;
    // Asks the editor to open the publish dialog once the project is loaded.
    std::function<void(bool)> setOpenPublishOnLoad;
    std::function<void()> navigateToEditor;
    // The new-project dialog.
    std::function<void()> newProject;
    // The native open dialog of the import (several files).
    std::function<QFuture<QStringList>()> chooseImportFiles;
    // Renders and stores the thumbnail of a project just imported.
    std::function<QFuture<void>(const ProjectFile& file, const QString& path)> refreshThumbnail;
    // Export as PNG and the share preview of a library project.
    std::function<void(const ProjectEntry& project)> exportPng;
    std::function<void(const ProjectEntry& project)> exportPreview;
    // The large preview of a card (thumbnail first, full render after).
    std::function<void(const ProjectEntry& project)> openLargePreview;
    // Runs the shell's "explorer" program with its arguments.
    std::function<void(const QString& program, const QStringList& arguments)> runShell;
    // The trash, shown in place of the cards: the page root makes its view
    // over `parent`, to be told each count of the trashed projects and the
    // closing of the emptied trash.
    std::function<QWidget*(QWidget* parent, std::function<void(int count)> onTrashChange,
        std::function<void()> onEmpty)>
        makeTrashView;
    // The header's tools.
    std::function<void()> openFonts;
    std::function<void()> openImageLibrary;
    std::function<void()> openShortcuts;
    std::function<void()> openSettings;
    // A line of the links' trace.
    std::function<void(const QString&)> logDeepLink;
    // The clock of the cards' ages (the system's when empty).
    std::function<QDateTime()> now;
};

} // namespace vellumo

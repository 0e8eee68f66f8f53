/*
 * Gives tests an UpdateModel whose check offers 0.25.0 to a running 0.24.14, with the caller's
 * `minimum` as the floor. A floor of "0.24.14" makes the offer optional and "0.25.0" makes it
 * required. Starting the install hands the model's event listener and a newly started promise to
 * the fixture. The test then sends download events and ends the download by hand. Every model made
 * here shares these two fields, so only the install started last can be driven.
 */
#pragma once

// A window with update models whose check finds 0.25.0 over 0.24.14 and
// whose download the test drives through `listener` and `download`.

#include "application/update/UpdateModel.h"
#include "core/Futures.h"
#include "support/WindowFixture.h"

#include <QPromise>

#include <functional>
#include <memory>

namespace vellumo::test {

class UpdateModelFixture : public WindowFixture
{
protected:
    // Set each time a model starts its install; calling it delivers Started and Progress events as
    // a real download would.
    std::function<void(const UpdateDownloadEvent&)> listener;
    // Replaced by a new started promise on every install start, so a retry gets its own future;
    // finishing it or setting an exception ends that download.
    std::unique_ptr<QPromise<void>> download;

    // Runs the check and settles events before returning, so the status the views read is already
    // decided.
    std::unique_ptr<UpdateModel> model(const QString& minimum, bool installable = true)
    {
        MiseAJour update;
        update.version = "0.25.0";
        update.installable = installable;
        update.telechargerEtInstaller = [this](std::function<void(const UpdateDownloadEvent&)> heard) {
            listener = std::move(heard);
            download = std::make_unique<QPromise<void>>();
            download->start();
            return download->future();
        };
        UpdateModel::Services services;
        services.verifier = [update] { return readyFuture(ResultatVerification{update, "ok"}); };
        services.lireMinimum = [minimum] { return readyFuture(ResultatMinimum{minimum, "ok"}); };
        services.versionCourante = "0.24.14";
        services.redemarrer = [] {};
        services.signalerVerification = [](const QString&) {};
        auto made = std::make_unique<UpdateModel>(std::move(services));
        made->verifier();
        settle();
        return made;
    }
};

} // namespace vellumo::test

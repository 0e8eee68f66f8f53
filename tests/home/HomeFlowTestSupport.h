#pragma once

// The home screen's flows over a real project library, without the page:
// the library model lists the project service's projects.

#include "ProjectsUiTestSupport.h"

#include "home/HomeLibraryModel.h"

#include <QTest>

namespace vellumo::test {

class HomeFlowTest : public ProjectsUiTest
{
protected:
    HomeLibraryModel::Sources librarySources()
    {
        HomeLibraryModel::Sources s;
        s.listProjects = [this] { return projets.listerProjets(); };
        s.listTrash = [this] { return projets.listerCorbeille(); };
        s.listPublishedEvents = [this] { return projets.listerEvenementsPublies(); };
        return s;
    }

    // Lists the library again and waits until `done` holds.
    void listAgain(const std::function<bool()>& done = {})
    {
        model.refresh();
        ASSERT_TRUE(QTest::qWaitFor([&] { return model.loaded() && !model.reindexing() && (!done || done()); }, 10000));
    }

    const ProjectEntry* stored(const QString& id)
    {
        storedList = wait(projets.listerProjets());
        for (const ProjectEntry& e : storedList)
            if (e.id == id)
                return &e;
        return nullptr;
    }

    HomeLibraryModel model {librarySources(),
        {[](const QString&) { return std::optional<QString>(); }, [](const QString&, const QString&) {}}};
    std::vector<ProjectEntry> storedList;
};

} // namespace vellumo::test
